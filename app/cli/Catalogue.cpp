/*
 * Finds filter plug-in modules (.so files) in an ordered list of folders, reads each one's filter
 * resources into CatalogueFilter records, and turns names typed by a user into one of them, with
 * suggestions when a name is unknown or ambiguous. Modules are loaded lazily and cached per path;
 * two extension exports of a loaded module, found through dlsym, describe a filter's parameters as
 * text and edit a parameter blob. Both exports follow a query-then-fill protocol: a call without a
 * buffer returns the size, and a second call must return the same size.
 */
#include "app/cli/Catalogue.h"

#include "framework/ParameterBlob.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <unistd.h>

namespace orvo::cli {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compared without case, spaces and punctuation: "Orvo Warm/Cool" ~ "orvo warmcool".
std::string squeeze(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edit distance (insertions, deletions, substitutions) kept in one rolling row: "blurr" to "blur"
// is 1, and an empty string to "abc" is 3.
size_t distance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous row's value at j-1 before row[j-1] was overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

fs::path executableFolder()
{
    std::error_code ec;
    // Resolves the running executable through /proc; any error gives an empty path and so no
    // folder beside it.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// Maps the negative codes of the extension exports to messages; unknown codes read as a generic
// failure.
const char* extensionError(int32_t code)
{
    switch (code) {
    case kOrvoExtUnknownFilter: return "the module does not know this filter";
    case kOrvoExtUnavailable: return "the filter's effect is not built into its module yet";
    case kOrvoExtForeignBlob: return "the parameters are not for this filter";
    case kOrvoExtBadIndex: return "no such parameter";
    case kOrvoExtBadValue: return "the value does not fit the parameter";
    default: return "the module failed";
    }
}

} // namespace

std::string CatalogueFilter::suffix() const
{
    // Strips the entry prefix when present; sizeof minus one is the prefix literal's length
    // without its terminator.
    return entryName.rfind(FP_ENTRY_PREFIX, 0) == 0 ? entryName.substr(sizeof(FP_ENTRY_PREFIX) - 1) : entryName;
}

std::string CatalogueFilter::moduleName() const { return module.stem().string(); }

std::string CatalogueFilter::qualifiedName() const { return moduleName() + ":" + suffix(); }

std::string CatalogueFilter::plainMenuName() const
{
    // Trailing dots are dropped: "Blur..." becomes "Blur".
    std::string s = menuName;
    while (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::vector<fs::path> Catalogue::searchFolders(const std::string& pluginsOption)
{
    // The order sets precedence: the --plugins folder, then ORVO_PLUGIN_PATH entries left to
    // right, then plugins beside the executable.
    std::vector<fs::path> folders;
    if (!pluginsOption.empty())
        folders.emplace_back(pluginsOption);
    if (const char* env = std::getenv("ORVO_PLUGIN_PATH")) {
        std::string list(env);
        size_t start = 0;
        // Splits on colons and skips empty pieces: "a::b:" gives a and b.
        while (start <= list.size()) {
            const size_t colon = list.find(':', start);
            const std::string item = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!item.empty())
                folders.emplace_back(item);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    const fs::path beside = executableFolder();
    if (!beside.empty())
        folders.push_back(beside / "plugins");
    return folders;
}

Catalogue::Catalogue(const std::vector<fs::path>& folders) : folders_(folders)
{
    std::set<std::string> seen;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        // Missing paths and non-folders are skipped silently.
        if (!fs::is_directory(folder, ec))
            continue;
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".so" && e.is_regular_file(ec))
                files.push_back(e.path());
        // Sorting makes the order within a folder independent of the directory listing.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            try {
                for (FilterResources& r : readFilterResources(file)) {
                    // Only entries with the filter prefix count, and a file name plus entry
                    // already seen in an earlier folder is skipped, so the first folder holding a
                    // module wins.
                    if (r.entryName.rfind(FP_ENTRY_PREFIX, 0) != 0 ||
                        !seen.insert(file.filename().string() + "/" + r.entryName).second)
                        continue;
                    filters_.push_back({file, r.entryName, r.pipl.name, r.pipl.category,
                                        r.pipl.terminology ? r.pipl.terminology->scope : std::string(),
                                        enabledModes(r.pipl.enableExpression)});
                }
            } catch (const std::exception& e) {
                // A module whose resources cannot be read is noted and the scan goes on.
                problems_.push_back(e.what());
            }
        }
    }
}

const CatalogueFilter& Catalogue::resolve(const std::string& name)
{
    // With nothing found at all, the error lists the searched folders instead of suggestions.
    if (filters_.empty())
        throw CatalogueError("no plug-in modules found (searched " +
                             [&] {
                                 std::string s;
                                 for (const fs::path& f : folders_)
                                     {
                                     if (!s.empty())
                                         s += ", ";
                                     s += f.string();
                                 }
                                 return s.empty() ? std::string("nowhere") : s;
                             }() +
                             "); use --plugins DIR or ORVO_PLUGIN_PATH");
    // "MODULE:NAME" (the module with or without ".so") limits the search to that module.
    std::string module;
    // Matching ignores case.
    std::string want = lower(name);
    if (const size_t colon = want.find(':'); colon != std::string::npos) {
        module = want.substr(0, colon);
        // "blur.so:fast" and "blur:fast" both limit the search to module blur.
        if (module.size() > 3 && module.compare(module.size() - 3, 3, ".so") == 0)
            module.resize(module.size() - 3);
        want = want.substr(colon + 1);
    }
    auto inModule = [&](const CatalogueFilter& f) { return module.empty() || lower(f.moduleName()) == module; };
    std::string wantPlain = want;
    while (!wantPlain.empty() && wantPlain.back() == '.')
        wantPlain.pop_back();
    // The menu name without the module's own prefix: "Orvo Gold Reflector" is "Gold Reflector".
    auto withoutPrefix = [](const CatalogueFilter& f) {
        const std::string menu = lower(f.plainMenuName()), prefix = lower(f.moduleName()) + " ";
        return menu.rfind(prefix, 0) == 0 ? menu.substr(prefix.size()) : std::string();
    };
    std::vector<const CatalogueFilter*> matches;
    // First pass: the menu name without trailing dots, the entry suffix, or the whole entry name.
    for (const CatalogueFilter& f : filters_)
        if (inModule(f) && (lower(f.plainMenuName()) == wantPlain || lower(f.suffix()) == want ||
                            lower(f.entryName) == want))
            matches.push_back(&f);
    // Runs only when the first pass found nothing, since a prefix-stripped menu name is a looser
    // match.
    if (matches.empty())
        for (const CatalogueFilter& f : filters_)
            if (inModule(f) && !wantPlain.empty() && withoutPrefix(f) == wantPlain)
                matches.push_back(&f);
    if (matches.empty()) {
        // Registration names differ from the export suffix for a few filters: ask the modules.
        for (const CatalogueFilter& f : filters_) {
            if (!inModule(f))
                continue;
            try {
                // This loads each module in scope; one that cannot describe itself is skipped.
                if (lower(describe(f).registrationName) == want)
                    matches.push_back(&f);
            } catch (const std::exception&) {
            }
        }
    }
    // Exactly one match resolves; zero or several fall through to an error.
    if (matches.size() == 1)
        return *matches.front();
    std::vector<std::string> candidates;
    if (matches.size() > 1) {
        for (const CatalogueFilter* f : matches)
            candidates.push_back(f->plainMenuName() + " (" + f->qualifiedName() + " in " + f->module.filename().string() +
                                 ")");
    } else {
        // Suggestions compare squeezed forms: a filter is close when its menu name or suffix
        // contains the typed name, or lies within two edits of it.
        const std::string w = squeeze(name);
        for (const CatalogueFilter& f : filters_) {
            const std::string menu = squeeze(f.plainMenuName()), suffix = squeeze(f.suffix());
            bool close = (!w.empty() && (menu.find(w) != std::string::npos || suffix.find(w) != std::string::npos)) ||
                         distance(w, suffix) <= 2 || distance(w, menu) <= 2;
            // A word of the menu name within one or two edits ("blurr" ~ "Fast Blur").
            std::string word;
            for (char ch : f.plainMenuName() + " ") {
                if (std::isalnum(static_cast<unsigned char>(ch))) {
                    word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                } else if (!word.empty()) {
                    // Words shorter than three letters are ignored; words of up to five letters
                    // allow one edit and longer ones two.
                    close = close || (word.size() >= 3 && distance(w, word) <= (word.size() > 5 ? 2u : 1u));
                    word.clear();
                }
            }
            if (close)
                candidates.push_back(f.plainMenuName());
        }
    }
    std::string message = (matches.size() > 1 ? "ambiguous filter name \"" : "unknown filter \"") + name + "\"";
    if (!candidates.empty()) {
        message += matches.size() > 1 ? "; it names: " : "; did you mean: ";
        // At most twelve names are listed.
        for (size_t i = 0; i < candidates.size() && i < 12; ++i)
            message += (i ? ", \"" : "\"") + candidates[i] + "\"";
    }
    message += " (orvo list shows every filter)";
    throw CatalogueError(message);
}

std::string Catalogue::listName(const CatalogueFilter& f) const
{
    // The bare suffix unless another filter shares it ignoring case, in which case module:suffix
    // tells them apart.
    const std::string suffix = lower(f.suffix());
    for (const CatalogueFilter& g : filters_)
        if (&g != &f && lower(g.suffix()) == suffix)
            return f.qualifiedName();
    return f.suffix();
}

bool Catalogue::built(const CatalogueFilter& f)
{
    try {
        // A filter counts as built when the size query returns 0 or more; any load or export
        // failure counts as not built.
        return extension(f).describe(f.entryName.c_str(), nullptr, 0) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

const Module& Catalogue::module(const CatalogueFilter& f)
{
    // Each module file is loaded once and kept in loaded_ for later calls.
    auto it = loaded_.find(f.module);
    if (it == loaded_.end())
        it = loaded_.emplace(f.module, Module::load(f.module)).first;
    return *it->second;
}

Catalogue::Extension Catalogue::extension(const CatalogueFilter& f)
{
    const Module& m = module(f);
    // RTLD_NOLOAD returns a handle only for a library already in the process, here the one
    // module() loaded, and never loads another copy.
    void* handle = dlopen(m.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    Extension e;
    if (handle) {
        e.describe = reinterpret_cast<OrvoExtDescribeProc>(dlsym(handle, kOrvoExtDescribeName));
        e.edit = reinterpret_cast<OrvoExtEditProc>(dlsym(handle, kOrvoExtEditName));
        dlclose(handle); // the Module keeps its own reference
    }
    if (!e.describe || !e.edit)
        throw CatalogueError(f.module.string() + " does not describe its parameters (no " kOrvoExtDescribeName
                             " / " kOrvoExtEditName " export)");
    return e;
}

FilterTable Catalogue::describe(const CatalogueFilter& f) { return parseFilterTable(describeText(f)); }

std::string Catalogue::describeText(const CatalogueFilter& f)
{
    const Extension e = extension(f);
    const int32_t length = e.describe(f.entryName.c_str(), nullptr, 0);
    if (length < 0)
        throw CatalogueError(f.plainMenuName() + ": " + extensionError(length));
    // One extra byte for the terminator the export writes; the second call must report the same
    // length or the text is refused.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    if (e.describe(f.entryName.c_str(), text.data(), length + 1) != length)
        throw CatalogueError(f.plainMenuName() + ": the module's description changed between calls");
    text.resize(static_cast<size_t>(length));
    return text;
}

EditResult Catalogue::edit(const CatalogueFilter& f, const std::vector<uint8_t>& blob, int index,
                           const std::vector<uint8_t>& value)
{
    const Extension e = extension(f);
    // Both calls pass the same blob, index and value and differ only in the output buffers.
    auto call = [&](void* out, int32_t capacity, uint8_t* enabled, int32_t enabledCapacity) {
        return e.edit(f.entryName.c_str(), blob.empty() ? nullptr : blob.data(), static_cast<int32_t>(blob.size()),
                      index, value.empty() ? nullptr : value.data(), static_cast<int32_t>(value.size()), out, capacity,
                      enabled, enabledCapacity);
    };
    const int32_t size = call(nullptr, 0, nullptr, 0);
    if (size < 0)
        throw CatalogueError(f.plainMenuName() + ": " + extensionError(size));
    EditResult r;
    r.blob.resize(static_cast<size_t>(size));
    // The parameter count follows from the blob's size (header plus one record per parameter).
    const auto bytes = static_cast<size_t>(size);
    // Every flag starts at 1, and a blob shorter than the header gives no flags at all.
    r.enabled.assign(bytes >= fx::blob::HeaderSize ? (bytes - fx::blob::HeaderSize) / fx::blob::RecordSize : 0, 1);
    const int32_t again = call(r.blob.data(), size, r.enabled.data(), static_cast<int32_t>(r.enabled.size()));
    // A different size on the fill call is a failure; a negative one keeps its own message.
    if (again != size)
        throw CatalogueError(f.plainMenuName() + ": " + extensionError(again < 0 ? again : kOrvoExtFailed));
    return r;
}

} // namespace orvo::cli
