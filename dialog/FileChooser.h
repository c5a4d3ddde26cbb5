#pragma once

// The toolkit's file dialogs as the dialog uses them: named, with a caption, a start folder and a
// filter; the chosen path, or an empty string when the user cancels.

#include <QString>

class QWidget;

namespace orvo::dialog {

enum class FileChoice { Open, Save };

QString chooseFile(QWidget* parent, FileChoice choice, const char* name, const QString& caption,
                   const QString& folder, const QString& filter);

} // namespace orvo::dialog
