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

#include <memory>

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
    QPointer<QWinWidget> wrapper = hostWidget(window);
    orvo::host::PS_RenderDriver preview(record, call.effect(), true);
    int accepted = 0;
    {
        MainDialog dialog(wrapper, call, preview, style);
        fx::Effect& effect = call.effect();
        dialog.setWindowTitle(QString::fromLatin1(effect.ops->title(&effect)));
        if (const QList<QScreen*> screens = QGuiApplication::screens(); !screens.isEmpty()) {
            const QRect screen = screens.first()->geometry();
            dialog.move((screen.width() - dialog.width()) / 2, (screen.height() - dialog.height()) / 2);
        }
        accepted = dialog.exec() == QDialog::Accepted ? 1 : 0;
    }
    delete wrapper.data();
    preview.driver().end();
    return accepted;
}

void installDialog(const DialogStyle& style)
{
    gStyle = style;
    orvo::host::setDialogRunner(runInstalled);
    orvo::host::setAboutRunner(aboutInstalled);
}

} // namespace orvo::dialog
