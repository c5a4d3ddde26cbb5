#pragma once

// The host window as the parent of the toolkit's dialogs. The host owns its window and its event
// loop; the dialogs are made children of this wrapper, which keeps the host window disabled while
// one of them shows modally and gives the host its focus back when it hides.
//
// On this platform the host window handle is a native window id, or 0 when the host has no window
// (the dialog is then free-standing). A handle that names one of this process's own widgets is
// driven through that widget (disabled, re-enabled, refocused); any other window is wrapped as a
// foreign window, which becomes the dialogs' transient parent so the window manager keeps them
// above it and blocks it while they are modal.

#include <QPointer>
#include <QWidget>

class QWindow;

class QWinWidget : public QWidget {
    Q_OBJECT

public:
    explicit QWinWidget(WId hostWindow, QWidget* parent = nullptr, const char* name = nullptr,
                        Qt::WindowFlags flags = {});
    ~QWinWidget() override;

    WId hostWindow() const { return host_; }
    // True while this wrapper holds the host window disabled.
    bool hostDisabled() const { return hostDisabled_; }

    // Saves the focus window first (once), then shows the wrapper.
    void show();

protected:
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFocus();
    void restoreFocus();
    void setHostEnabled(bool on);
    void activateHost();
    void raiseHost();
    QWindow* hostWindowHandle() const;

    WId host_;
    QPointer<QWidget> focus_;            // the widget that had the focus before the dialog appeared
    bool focusSaved_ = false;            // focus_ holds the saved focus (null: the host window)
    bool hostDisabled_ = false;
    QPointer<QWidget> hostWidget_;       // the host window when it is one of this process's widgets
    QWindow* foreign_ = nullptr;         // otherwise the host window wrapped as a foreign window
};

namespace orvo::dialog {

// Creates the application object when needed, then a wrapper for the host window handle (0 for
// none). Null when the wrapper cannot be allocated; the dialog then has no parent.
QWinWidget* hostWidget(WId hostWindow);

} // namespace orvo::dialog
