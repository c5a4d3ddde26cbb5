#include "app/gimp/FilterProcedures.h"

#include "app/core/ResourceDecoder.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace orvo::gimp {

namespace fs = std::filesystem;

// Works on single bytes: each byte of a multi-byte UTF-8 character is not alphanumeric in the C
// locale and becomes a hyphen of its own.
std::string hyphenated(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '-';
    }
    return out;
}

std::string imageTypesFor(const std::string& enableExpression, uint32_t modes)
{
    bool rgb = false, grey = false;
    const std::vector<std::string> named = enabledModes(enableExpression);
    // When the enable expression names modes, they alone decide and the mode word is ignored. Only
    // when it names none does the word count: for example, 0x50 gives "RGB*, GRAY*".
    if (!named.empty()) {
        for (const std::string& m : named) {
            rgb = rgb || m == "RGBMode" || m == "RGB48Mode";
            grey = grey || m == "GrayScaleMode" || m == "Gray16Mode";
        }
    } else {
        // The mode word's first byte: 0x40 grey scale, 0x10 RGB.
        rgb = (modes & 0x10u) != 0;
        grey = (modes & 0x40u) != 0;
    }
    if (rgb && grey)
        return "RGB*, GRAY*";
    return rgb ? "RGB*" : grey ? "GRAY*" : "";
}

namespace {

struct Resources {
    std::string types;
    std::string description; // the scripting dictionary's suite description ("Beamwork")
};

// The resources of every filter of the catalogue's modules, by module and entry point.
std::map<std::pair<fs::path, std::string>, Resources> readResources(const cli::Catalogue& catalogue)
{
    std::map<std::pair<fs::path, std::string>, Resources> out;
    // Collects each module once, so that a module holding several filters has its resources read a
    // single time.
    std::set<fs::path> modules;
    for (const cli::CatalogueFilter& f : catalogue.filters())
        modules.insert(f.module);
    for (const fs::path& module : modules) {
        std::vector<FilterResources> all;
        try {
            all = readFilterResources(module);
        } catch (const std::exception&) {
            continue; // the catalogue read it a moment ago; a module replaced since then is skipped
        }
        for (const FilterResources& r : all) {
            // Keyed by module and entry point, because different modules may reuse an entry name.
            Resources& e = out[{module, r.entryName}];
            e.types = imageTypesFor(r.pipl.enableExpression, r.pipl.modes.value_or(0));
            if (r.aete && !r.aete->suites.empty())
                e.description = r.aete->suites.front().description;
        }
    }
    return out;
}

} // namespace

std::vector<FilterProcedure> filterProcedures(const cli::Catalogue& catalogue)
{
    const auto resources = readResources(catalogue);
    // Counts filters per module; the renaming rule below applies only to modules that hold more
    // than one filter.
    std::map<fs::path, int> filtersOfModule;
    for (const cli::CatalogueFilter& f : catalogue.filters())
        ++filtersOfModule[f.module];

    std::vector<FilterProcedure> out;
    for (const cli::CatalogueFilter& f : catalogue.filters()) {
        const auto it = resources.find({f.module, f.entryName});
        // Filters with no readable resources or no admitted image type are dropped here, so
        // resources.at below always finds its key.
        if (it == resources.end() || it->second.types.empty())
            continue;
        FilterProcedure p;
        p.name = "orvo-" + hyphenated(f.suffix());
        p.menuLabel = f.menuName;
        p.menuPath = "<Image>/Filters/" + f.category;
        p.imageTypes = it->second.types;
        p.filter = f;
        out.push_back(std::move(p));
    }

    // Names shared by filters of different modules.
    std::map<std::string, std::set<fs::path>> modulesOfName;
    for (const FilterProcedure& p : out)
        modulesOfName[p.name].insert(p.filter.module);
    // Only filters whose name is shared across different modules are renamed, and only when the
    // module holds several filters and has a description. A single-filter module keeps its name.
    for (FilterProcedure& p : out) {
        const std::string& description = resources.at({p.filter.module, p.filter.entryName}).description;
        if (modulesOfName[p.name].size() > 1 && filtersOfModule[p.filter.module] > 1 && !description.empty())
            p.name = "orvo-" + hyphenated(description);
    }
    std::set<std::string> taken;
    for (FilterProcedure& p : out) {
        // The first filter to hold a name keeps it, in catalogue order; each later holder gets "-"
        // and its module file's stem appended.
        if (!taken.insert(p.name).second) {
            p.name += '-';
            p.name += hyphenated(p.filter.module.stem().string());
            taken.insert(p.name);
        }
    }
    return out;
}

std::vector<fs::path> moduleFolders(const fs::path& pluginFolder)
{
    // Catalogue::searchFolders gives the folders of ORVO_PLUGIN_PATH and "plugins" beside this program.
    std::vector<fs::path> folders = cli::Catalogue::searchFolders("");
    const fs::path beside = pluginFolder / "plugins";
    // Removes the "plugins" folder so that it appears only once, at the end after the plug-in's
    // own folder, and the search order stays fixed.
    std::erase(folders, beside);
    folders.push_back(pluginFolder);
    folders.push_back(beside);
    return folders;
}

} // namespace orvo::gimp
