#pragma once

// The dialog-manager suites of the orvo program, on Qt widgets: modal dialogs of buttons, edits,
// sliders, popup lists, static texts and custom-drawn user items, the file choosers, the alert and
// the color picker; and the display that draws a plug-in's pixel maps into a user item.

#include "platform/AdmSuites.h"

#include <functional>
#include <string>

namespace orvo::adm {

// The suite table for a name and version, or null.
const void* qtSuite(const std::string& name, int32_t version);

// displayPixels into a user item's drawing port (the port the Drawer suite hands out while the
// item draws); other contexts are refused with kFpBadParametersErr.
int16_t qtDisplay(const FpPixelMap* source, const FpRect32* sourceRect, int32_t destinationRow,
                  int32_t destinationColumn, void* port);

// Installs the two as the window system of every host session (see app/core/HostSession.h).
void installQtWindowSystem();

// Called with each modal dialog once it is shown (its top-level widget), for tests that act in it.
void setModalWatcher(std::function<void(void* widget)> watcher);

} // namespace orvo::adm
