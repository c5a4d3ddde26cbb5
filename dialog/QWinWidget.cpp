/*
 * Wraps a host window handle so the toolkit's dialogs can use it as their parent. The constructor
 * resolves the handle to a widget of this process or else to a foreign window. childEvent installs
 * the wrapper as event filter on each child that is a window or modal; eventFilter reacts to those
 * children showing (save focus, hide the wrapper, set the transient parent, disable the host for a
 * modal one), hiding (re-enable, restore focus), closing and being activated. hostDisabled_ and
 * the saved focus are shared by these steps, and the destructor re-enables a host still held
 * disabled.
 */
#include "dialog/QWinWidget.h"

#include "dialog/Application.h"

#include <QApplication>
#include <QChildEvent>
#include <QWindow>

#include <new>

QWinWidget::QWinWidget(WId hostWindow, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), host_(hostWindow)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (!host_)
        return;
    // A handle naming one of this process's own widgets is driven through that widget; only
    // otherwise is a foreign window created, which the destructor deletes.
    hostWidget_ = QWidget::find(host_);
    if (!hostWidget_)
        foreign_ = QWindow::fromWinId(host_);
}

QWinWidget::~QWinWidget()
{
    if (hostDisabled_)
        setHostEnabled(true);
    delete foreign_;
}

QWindow* QWinWidget::hostWindowHandle() const
{
    if (hostWidget_)
        return hostWidget_->window()->windowHandle();
    return foreign_;
}

void QWinWidget::setHostEnabled(bool on)
{
    // A foreign window cannot be disabled from here: the window manager blocks it while a modal
    // dialog that is its transient child shows. The flag is kept all the same.
    if (hostWidget_)
        hostWidget_->setEnabled(on);
    hostDisabled_ = !on;
}

void QWinWidget::activateHost()
{
    if (hostWidget_)
        hostWidget_->window()->activateWindow();
    else if (foreign_)
        foreign_->requestActivate();
}

void QWinWidget::raiseHost()
{
    if (hostWidget_)
        hostWidget_->window()->raise();
    else if (foreign_)
        foreign_->raise();
}

void QWinWidget::saveFocus()
{
    // Focus is saved only once; later shows keep the first saved widget. With no focus widget the
    // host widget is kept, and a null one makes restoreFocus activate the host instead.
    if (focusSaved_)
        return;
    focus_ = QApplication::focusWidget();
    if (!focus_)
        focus_ = hostWidget_;
    focusSaved_ = true;
}

void QWinWidget::restoreFocus()
{
    if (focus_) {
        focus_->window()->activateWindow();
        focus_->setFocus(Qt::OtherFocusReason);
    } else {
        activateHost();
    }
}

void QWinWidget::show()
{
    saveFocus();
    QWidget::show();
}

void QWinWidget::childEvent(QChildEvent* event)
{
    QObject* child = event->child();
    auto* widget = child && child->isWidgetType() ? static_cast<QWidget*>(child) : nullptr;
    const bool inserted = event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished;
    // Any other child event, such as a child being removed, re-enables a host that this wrapper
    // still holds disabled.
    if (inserted && widget && (widget->isWindow() || widget->isModal())) {
        widget->installEventFilter(this);
    } else if (hostDisabled_) {
        setHostEnabled(true);
    }
    QWidget::childEvent(event);
}

bool QWinWidget::eventFilter(QObject* watched, QEvent* event)
{
    auto* child = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    if (child) {
        switch (event->type()) {
        case QEvent::Show:
            if (child->isWindow()) {
                saveFocus();
                // The wrapper itself is hidden so that only the child window shows.
                hide();
                // Transient for the host window; without one, free-standing (not for this hidden
                // wrapper).
                if (QWindow* own = child->windowHandle())
                    own->setTransientParent(hostWindowHandle());
                if (child->isModal() && !hostDisabled_)
                    setHostEnabled(false);
            }
            break;
        case QEvent::Hide:
            if (hostDisabled_)
                setHostEnabled(true);
            restoreFocus();
            break;
        case QEvent::Close:
            activateHost();
            // A child that deletes itself on close takes the wrapper with it, deferred to the
            // event loop.
            if (child->testAttribute(Qt::WA_DeleteOnClose))
                deleteLater();
            break;
        case QEvent::WindowActivate:
            if (child->isModal())
                raiseHost();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace orvo::dialog {

QWinWidget* hostWidget(WId hostWindow)
{
    // The application object has to exist before any widget is created; a failed allocation
    // returns null instead of throwing.
    application();
    return new (std::nothrow) QWinWidget(hostWindow);
}

} // namespace orvo::dialog
