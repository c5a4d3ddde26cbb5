/*
 * Builds and runs the modal About box. The text is the effect's product title and three-part
 * version, then the fixed product notice. showAbout parents the dialog to a wrapper around the
 * host's native window, runs it, then deletes the wrapper once the dialog itself is gone.
 */
#include "dialog/AboutDialog.h"

#include "dialog/QWinWidget.h"
#include "framework/Effect.h"
#include "host/FilterCall.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setModal(true);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    edit_ = new QTextEdit(this);
    edit_->setObjectName(QStringLiteral("edit"));
    edit_->setReadOnly(true);
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(100);
    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // The box has a fixed size; longer text scrolls inside the read-only field.
    setFixedSize(300, 200);
}

void AboutDialog::setText(const QString& text)
{
    edit_->setPlainText(text);
}

namespace orvo::dialog {

QString aboutText(orvo::host::FilterCall& call)
{
    fx::Effect& effect = call.effect();
    int major = 0, minor = 0, patch = 0;
    // The version parts start at 0, so any part the effect does not fill in shows as 0.
    effect.ops->version(&effect, &major, &minor, &patch);
    return QStringLiteral("%1 v%2.%3.%4\n%5")
        .arg(QString::fromLatin1(effect.ops->productTitle(&effect)))
        .arg(major)
        .arg(minor)
        .arg(patch)
        .arg(QString::fromLatin1(ProductNotice));
}

void showAbout(orvo::host::FilterCall& call)
{
    const FilterRecord& record = call.record();
    // Without platform data the window handle is 0.
    const WId window = record.platformData ? static_cast<WId>(record.platformData->hostWindow) : 0;
    QPointer<QWinWidget> wrapper = hostWidget(window);
    {
        AboutDialog about(wrapper);
        fx::Effect& effect = call.effect();
        about.setWindowTitle(QStringLiteral("About %1").arg(QString::fromLatin1(effect.ops->productTitle(&effect))));
        about.setText(aboutText(call));
        about.exec();
    }
    // The QPointer reads null if the wrapper has already gone, and deleting null does nothing.
    delete wrapper.data();
}

} // namespace orvo::dialog
