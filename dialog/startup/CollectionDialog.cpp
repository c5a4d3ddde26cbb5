// The collection's module shows the dialog with blob presets and full refreshes after an edit.
#include "dialog/DialogRun.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    orvo::dialog::installDialog({.presets = fx::PresetFlavour::Collection});
    return true;
}();

} // namespace
