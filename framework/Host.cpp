/*
 * Keeps the module's single Host pointer and builds paths beside the plug-in file, taking a
 * folder's spelling from the directory's real entries so a lowercase request finds a capitalised
 * folder.
 */
#include "framework/Host.h"

#include <filesystem>
#include <system_error>

namespace fx {

namespace {

Host* installed = nullptr;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

} // namespace

Host* host()
{
    return installed;
}

void setHost(Host* h)
{
    installed = h;
}

std::string entryIgnoringCase(const std::string& directory, const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // An empty name, or one that exists as spelled, needs no scan; an error from exists falls
    // through to the scan.
    if (name.empty() || fs::exists(fs::path(directory) / name, error))
        return name;
    std::string best;
    fs::directory_iterator it(directory, error);
    // increment(error) ends the loop on a read error instead of throwing.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string entry = it->path().filename().string();
        // Among several case variants the byte-smallest wins, so the result does not depend on
        // directory order.
        if (equalIgnoringCase(entry, name) && (best.empty() || entry < best))
            best = entry;
    }
    return best.empty() ? name : best;
}

std::string pathBesidePlugin(const std::string& pluginFile, const char* folder, const char* file)
{
    const std::size_t slash = pluginFile.find_last_of('/');
    std::string out = slash == std::string::npos ? std::string(".") : pluginFile.substr(0, slash);
    // A plug-in at the root, such as "/x", leaves out empty, so the directory searched is "/".
    const std::string directory = out.empty() ? std::string("/") : out;
    out += '/';
    out += entryIgnoringCase(directory, folder ? folder : "");
    out += '/';
    if (file)
        out += file;
    return out;
}

} // namespace fx
