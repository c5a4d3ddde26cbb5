#include "dialog/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

namespace orvo::dialog {

namespace {

// The filters are written as the host platform's file dialogs take them, "Name (*.a;*.b)"; the
// toolkit separates the patterns inside the brackets with spaces.
QString toolkitFilter(const QString& filter)
{
    QString out = filter;
    int depth = 0;
    for (QChar& c : out) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            depth = depth > 0 ? depth - 1 : 0;
        else if (c == u';' && depth > 0)
            c = u' ';
    }
    return out;
}

} // namespace

QString chooseFile(QWidget* parent, FileChoice choice, const char* name, const QString& caption,
                   const QString& folder, const QString& filter)
{
    QFileDialog dialog(parent, caption, folder, toolkitFilter(filter));
    dialog.setObjectName(QString::fromLatin1(name));
    if (choice == FileChoice::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace orvo::dialog
