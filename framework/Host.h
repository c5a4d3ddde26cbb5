#pragma once

#include <string>

namespace fx {

// The one service the host offers effects and engines: where the folders beside the plug-in file
// are ("Textures", "Vignettes", "Presets").
class Host {
public:
    virtual ~Host() = default;
    // The plug-in's folder joined with folder, ending in a path separator, then file when it is not
    // null. product names the product asking; this host does not use it.
    virtual std::string resolvePath(const char* product, const char* folder, const char* file) = 0;
};

// The module's host object, or null where no host bridge is linked (tests of engines and effects).
Host* host();
void setHost(Host* host);

// "<directory>/<folder>/" followed by file when it is not null, where directory is pluginFile up to
// its last '/' ("." when it has none). Folder names are matched without regard to case, so that the
// folder the dialog lists as "textures" is the "Textures" the loader opens: the folder is spelled
// as the entry of the directory that matches it (entryIgnoringCase).
std::string pathBesidePlugin(const std::string& pluginFile, const char* folder, const char* file);

// The name of an entry of directory that equals name without regard to ASCII case: name itself when
// it exists as spelled or when nothing matches, otherwise the first match in byte order.
std::string entryIgnoringCase(const std::string& directory, const std::string& name);

} // namespace fx
