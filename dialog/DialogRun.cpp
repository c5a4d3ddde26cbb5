#include "dialog/DialogRun.h"

#include "dialog/AboutDialog.h"
#include "dialog/Application.h"
#include "dialog/QWinWidget.h"
#include "framework/Effect.h"
#include "host/FilterCall.h"
#include "host/PSRenderInfo.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>


namespace orvo::dialog {

namespace {

DialogStyle gStyle;

// In a process that can reach no display the filter runs with the values it has, as under a host
// that cannot show dialogs (orvo refuses --dialog without a display before it gets here).
int runInstalled(orvo::host::FilterCall& call)
{
    if (!displayAvailable())
        return 1;
    return runMainDialog(call, gStyle);
}

void aboutInstalled(orvo::host::FilterCall& call)
{
    if (displayAvailable())
        showAbout(call);
}

} // namespace

int runMainDialog(orvo::host::FilterCall& call, const DialogStyle& style)
{
    FilterRecord& record = call.record();
    const WId window = record.platformData ? static_cast<WId>(record.platformData->hostWindow) : 0;
    // The wrapper goes after the dialog, and the preview's render run ends, on every way out.
    struct Run {
        QPointer<QWinWidget> wrapper;
        orvo::host::PS_RenderDriver preview;
        ~Run()
        {
            delete wrapper.data();
            preview.driver().end();
        }
    } run{hostWidget(window), {record, call.effect(), true}};

    MainDialog dialog(run.wrapper, call, run.preview, style);
    fx::Effect& effect = call.effect();
    dialog.setWindowTitle(QString::fromLatin1(effect.ops->title(&effect)));
    if (const QList<QScreen*> screens = QGuiApplication::screens(); !screens.isEmpty()) {
        const QRect screen = screens.first()->geometry();
        dialog.move((screen.width() - dialog.width()) / 2, (screen.height() - dialog.height()) / 2);
    }
    // A host that asks the filter to stop (its abort procedure) cancels the dialog as well.
    QTimer abortPoll;
    if (record.abortProc) {
        QObject::connect(&abortPoll, &QTimer::timeout, &dialog, [&dialog, &record] {
            if (record.abortProc())
                dialog.reject();
        });
        abortPoll.start(100);
    }
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

void installDialog(const DialogStyle& style)
{
    gStyle = style;
    orvo::host::setDialogRunner(runInstalled);
    orvo::host::setAboutRunner(aboutInstalled);
}

} // namespace orvo::dialog
