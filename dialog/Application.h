#pragma once

// The toolkit's one application object in the host's process.

class QApplication;

namespace orvo::dialog {

// True when a dialog can be shown: an application object already runs, or the environment names a
// window system (DISPLAY, WAYLAND_DISPLAY) or a toolkit platform (QT_QPA_PLATFORM, for example
// "offscreen" for a headless run).
bool displayAvailable();

// What a run without a display is told.
inline constexpr const char* NoDisplayMessage =
    "no display: set DISPLAY, or QT_QPA_PLATFORM=offscreen for a headless run";

// The process-wide application object. An application the host already runs is used as it is;
// otherwise one is created on first need with the argument vector {"Photoshop Host"} and lives
// until the process ends (it is not destroyed by an exit handler, which would run after the
// toolkit's own globals are gone; modules that carry the dialog are never unloaded). Throws std::runtime_error with NoDisplayMessage when there is no display.
QApplication* application();

} // namespace orvo::dialog
