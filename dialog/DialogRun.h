#pragma once

// The dialog as the bridge runs it: at Start (when the dialog is to be shown) and for the About
// selector. A module installs both at load with its style (installDialog); until then the bridge
// accepts unchanged values and shows no About box.

#include "dialog/MainDialog.h"

namespace orvo::host { class FilterCall; }

namespace orvo::dialog {

// Wraps the host window, builds MainDialog over a preview render of the call's document, captions
// it with the effect's title, centres it on the first screen and runs it modally. 1 when the user
// accepts, 0 when they cancel. Throws std::runtime_error without a display.
int runMainDialog(orvo::host::FilterCall& call, const DialogStyle& style);

// Installs runMainDialog with style and showAbout as the bridge's dialog and About runners. In a
// process without a display (displayAvailable) the installed runners accept the values unchanged
// and show no About box.
void installDialog(const DialogStyle& style);

} // namespace orvo::dialog
