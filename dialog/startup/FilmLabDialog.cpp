// The film lab's module shows the dialog with its text presets and, after an edit, refreshes only
// the enabled states of the controls.
#include "dialog/DialogRun.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    orvo::dialog::installDialog({.presets = fx::PresetFlavour::FilmLab, .refreshValuesOnChange = false});
    return true;
}();

} // namespace
