#pragma once

// The image editor's view of the modules' filters: one procedure per filter, named, placed in the
// Filters menu and typed from the modules' resources alone (no module code runs). Nothing here
// knows the editor's API; the editor layer (GimpLayer.cpp) registers what this lists.

#include "app/cli/Catalogue.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::gimp {

struct FilterProcedure {
    std::string name;       // "orvo-grain"
    std::string menuLabel;  // "Orvo Grain..."
    std::string menuPath;   // "<Image>/Filters/Tessmark Orvo v5"
    std::string imageTypes; // "RGB*", "RGB*, GRAY*"
    cli::CatalogueFilter filter;
};

// Lower case, every character that is not a letter or a digit as a hyphen: "Warm/Cool" -> "warm-cool".
std::string hyphenated(std::string_view text);

// The image types a filter's resources admit: its enable expression when it names image modes
// (RGBMode, RGB48Mode -> "RGB*"; GrayScaleMode, Gray16Mode -> "GRAY*"), else its mode word.
// Empty when it admits neither RGB nor grey.
std::string imageTypesFor(const std::string& enableExpression, uint32_t modes);

// Every filter of the catalogue as a procedure, in catalogue order. A filter is named "orvo-" and
// its export suffix hyphenated ("orvo-grain"). When filters of different modules share that name,
// a filter of a module holding several filters takes the name of its scripting description
// instead (the collection's Light, "Beamwork", beside the lighting module's "orvo-light"); a name
// still taken gets the module's name appended. Filters whose resources admit no RGB or grey image
// are left out.
std::vector<FilterProcedure> filterProcedures(const cli::Catalogue& catalogue);

// The folders the modules are searched in: those of ORVO_PLUGIN_PATH, the plug-in's own folder
// (the installed layout: the modules beside the plug-in) and its "plugins" folder.
std::vector<std::filesystem::path> moduleFolders(const std::filesystem::path& pluginFolder);

} // namespace orvo::gimp
