// The film lab's module shows the dialog with its text presets.
#include "dialog/DialogRun.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    orvo::dialog::installDialog({.presets = fx::PresetFlavour::FilmLab});
    return true;
}();

} // namespace
