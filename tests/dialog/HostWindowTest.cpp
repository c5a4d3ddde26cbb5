// The host-window wrapper and the About box.

#include "DialogTestSupport.h"

#include "dialog/AboutDialog.h"
#include "dialog/DialogRun.h"
#include "dialog/QWinWidget.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace dialogtest;

// A host window of this process with two fields, the first one focused.
struct HostWindow {
    // app() runs in the first member initialiser, so the QApplication exists before the QWidget
    // member is constructed.
    QApplication* application = app();
    QWidget window;
    QLineEdit* first;
    QLineEdit* second;
    HostWindow()
    {
        // The fields are children of window, which owns and deletes them.
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        second->move(0, 40);
        window.resize(200, 100);
        window.show();
        // The window is activated and the first field focused, so the test can check that focus
        // comes back to it after the dialog.
        window.activateWindow();
        first->setFocus();
        // Pending events are processed so that showing, activation and focus take effect before
        // the first assertion.
        QApplication::processEvents();
    }
};

TEST(QWinWidget, DisablesTheHostWhileAModalChildShowsAndGivesItsFocusBack)
{
    HostWindow host;
    ASSERT_EQ(QApplication::focusWidget(), host.first);
    // QPointer goes null if the wrapper is deleted. The next test relies on that.
    QPointer<QWinWidget> wrapper = orvo::dialog::hostWidget(host.window.winId());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->hostWindow(), host.window.winId());
    // The dialog is a child of the wrapper and is deleted with it at the end of the test.
    auto* dialog = new QDialog(wrapper);
    bool disabledWhileShown = false, stillDisabledAfterNested = false;
    QWindow* transientParent = nullptr;
    whenModal([&](QWidget* modal) {
        disabledWhileShown = !host.window.isEnabled() && wrapper->hostDisabled();
        transientParent = modal->windowHandle()->transientParent();
        // A second modal dialog from inside the first (a colour or file dialog) does not give the
        // host back early.
        QDialog nested(modal);
        // The nested dialog accepts itself from inside its own event loop. After it returns, the
        // host must still be disabled, since the outer dialog is still open.
        QTimer::singleShot(0, &nested, &QDialog::accept);
        nested.exec();
        stillDisabledAfterNested = !host.window.isEnabled() && wrapper->hostDisabled();
        static_cast<QDialog*>(modal)->accept();
    });
    // exec blocks, and the queued callback runs inside its event loop.
    dialog->exec();
    // One more pass of events lets the wrapper react to the dialog closing before the host's state
    // is checked.
    QApplication::processEvents();
    EXPECT_TRUE(disabledWhileShown);
    EXPECT_TRUE(stillDisabledAfterNested);
    EXPECT_EQ(transientParent, host.window.windowHandle());
    EXPECT_TRUE(host.window.isEnabled());
    EXPECT_FALSE(wrapper->hostDisabled());
    EXPECT_TRUE(wrapper->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), host.first);
    // The dialog was parented to the wrapper, so this delete also disposes of the dialog.
    delete wrapper.data();
}

TEST(QWinWidget, AChildThatDeletesItselfOnCloseTakesTheWrapperAlong)
{
    HostWindow host;
    QPointer<QWinWidget> wrapper = orvo::dialog::hostWidget(host.window.winId());
    QPointer<QDialog> dialog = new QDialog(wrapper);
    // Closing posts a deferred delete of the dialog. Its removal is expected to delete the wrapper
    // too.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->close();
    // Deleting one object can post the deletion of another, so deferred deletes are flushed for up
    // to 100 rounds, stopping once the wrapper is gone.
    for (int i = 0; i < 100 && !wrapper.isNull(); ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    EXPECT_TRUE(wrapper.isNull());
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(host.window.isEnabled());
}

TEST(QWinWidget, WithoutAHostWindowTheDialogIsFreeStanding)
{
    app();
    // A window id of 0 means there is no host window.
    QPointer<QWinWidget> wrapper = orvo::dialog::hostWidget(0);
    ASSERT_NE(wrapper, nullptr);
    {
        // The inner scope destroys the stack dialog before the wrapper is deleted. Deleting its
        // parent first would try to delete the stack object.
        QDialog dialog(wrapper);
        // The pointer starts as a non-null value that is never dereferenced, so a null afterwards
        // shows the callback ran and found no transient parent.
        QWindow* transientParent = reinterpret_cast<QWindow*>(1);
        whenModal([&](QWidget* modal) {
            transientParent = modal->windowHandle()->transientParent();
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(transientParent, nullptr);
    }
    delete wrapper.data();
}

TEST(AboutDialog, ShowsTheProductTitleVersionAndNotice)
{
    const fx::ParamRow rows[] = {fx::input("input", "Input")};
    Harness h(chartDocument(8, 8), EffectPtr(new TableEffect(rows)));
    // The About text is the title line followed by the product notice.
    EXPECT_EQ(orvo::dialog::aboutText(h.call).toStdString(),
              std::string("QEV Orvo v5 v5.0.0\n") + orvo::dialog::ProductNotice);
    QString title, className, editName, text;
    bool readOnly = false;
    QSize size;
    whenModal([&](QWidget* modal) {
        className = modal->metaObject()->className();
        title = modal->windowTitle();
        size = modal->size();
        // The text edit is found by its object name "edit".
        auto* edit = modal->findChild<QTextEdit*>(QStringLiteral("edit"));
        ASSERT_NE(edit, nullptr);
        editName = edit->objectName();
        readOnly = edit->isReadOnly();
        text = edit->toPlainText();
        auto* ok = modal->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "&OK");
        EXPECT_TRUE(ok->isDefault());
        ok->click();
    });
    // showAbout blocks until the queued callback clicks OK.
    orvo::dialog::showAbout(h.call);
    EXPECT_EQ(className, "AboutDialog");
    EXPECT_EQ(title, "About QEV Orvo v5");
    EXPECT_EQ(size, QSize(300, 200));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(text, orvo::dialog::aboutText(h.call));
}

TEST(AboutDialog, TheAboutSelectorShowsItOnlyForTheEntryPointThatAsks)
{
    // The test clears both runners at its end.
    orvo::dialog::installDialog({});
    const fx::ParamRow rows[] = {fx::input("input", "Input")};
    Harness h(chartDocument(8, 8), EffectPtr(new TableEffect(rows)));
    // result starts at 1, so a 0 afterwards shows that the dispatch wrote it.
    int16_t result = 1;
    intptr_t data = 0;
    // The last argument is false, so this call does not ask for About, and dispatch must return
    // without opening a window.
    orvo::host::FilterCall silent(*h.effect, h.session.record(), &data, &result, "g", false);
    silent.dispatch(kFpSelectorAbout);  // would block if it showed anything
    EXPECT_EQ(result, 0);
    bool shown = false;
    whenModal([&](QWidget* modal) {
        shown = std::string(modal->metaObject()->className()) == "AboutDialog";
        static_cast<QDialog*>(modal)->accept();
    });
    // This call passes true and is expected to show the About box.
    orvo::host::FilterCall about(*h.effect, h.session.record(), &data, &result, "g", true);
    about.dispatch(kFpSelectorAbout);
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, 0);
    orvo::host::setDialogRunner(nullptr);
    orvo::host::setAboutRunner(nullptr);
}

} // namespace
