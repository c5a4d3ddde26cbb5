// orvo: runs the suite's filters on image files through the plug-in protocol, as an image editor
// would. See `orvo --help`.
#include "app/cli/Catalogue.h"
#include "app/cli/Chart.h"
#include "app/cli/ParameterDescription.h"
#include "app/cli/ValuePreparation.h"
#include "app/core/HostSession.h"
#include "app/core/Module.h"
#include "app/core/SafeFile.h"
#include "app/io/ImageFile.h"
#include "framework/AtomicFile.h"
#include "platform/Suites.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace orvo;
using namespace orvo::cli;

// Exit codes.
enum Exit {
    // These are the codes runProgram returns and main passes on. A batch child hands its code to
    // the parent through _exit and WEXITSTATUS, which keeps only the low 8 bits, so every value
    // here stays within 0..255.
    kOk = 0,
    kFilterFailed = 1,  // the filter reported an error
    kUsage = 2,         // bad command line: unknown command, option, filter, key or value
    kInputError = 3,    // an input file (image or preset) is missing, unreadable or corrupt
    kOutputError = 4,   // the output (image or preset) cannot be written
    kNoModule = 5,      // no module found, or the filter's module cannot be loaded or described
    // This code also covers a Cancel in --dialog, and a batch file that was never started because
    // of an interruption: its code stays -1 and the summary reads it as 130.
    kInterrupted = 130, // Ctrl-C: the filter was asked to stop; nothing was written
};

// This text is appended to the describe and apply help, before kFooter.
const char* const kNamesHelp = R"(FILTER is the name of a filter as people say it, in any case: its menu name without "..."
("Orvo Fast Blur"), without its module's prefix ("Fast Blur", "Warm/Cool"), its registration
name ("FastBlur") or its entry point's suffix; "MODULE:NAME" picks one module's ("QEV_Beamwork2:Light").
An ambiguous name lists the candidates with their modules.)";

// Only apply's help carries this text, placed between kNamesHelp and kFooter. The limits it
// quotes, such as the --max-pixels default and the 16 MiB preset size, are written out here and
// are not read from the constants the code uses.
const char* const kApplyHelp = R"(apply runs the selectors Parameters, Prepare, Start, Continue and Finish. The values travel as a
recorded action ('parM' parameter blob, played without the dialog): the filter's defaults, or a
preset file (--preset), or the last-used values of the registry (--last), then each --set in
order, applied by the module exactly as its dialog would apply the edit. Values: Range a number in
range; Boolean on/off/true/false/1/0; List an index or an item label; Color r,g,b (0..1) or
#rrggbb; Point x,y centred on the image (-0.5..0.5); ImageFile the name of a file in the module's
textures folder (empty for none). --save-preset writes the values of the run.
--dialog opens the filter's dialog on these values: OK renders with the values of the dialog,
Cancel ends with exit code 130 and writes nothing. It needs a display: DISPLAY, or
QT_QPA_PLATFORM=offscreen for a headless run.

Images: PNG (8/16-bit, grey or RGB, with or without alpha), JPEG (8-bit) and TIFF (8/16-bit) in;
the output format follows OUT's extension (.png, .jpg, .jpeg, .tif, .tiff) at the document's
depth. A grey input becomes RGB; an input's alpha is written back unchanged (JPEG has none).
Only regular files are read (no pipes or devices); presets of at most 16 MiB; images of at most
--max-pixels pixels (default 256000000; each side 1..32767). Damaged JPEG data is refused
(--lenient reads it with a warning). A JPEG turned by its EXIF orientation is read upright (and
written with orientation 1); EXIF data (JPEG, PNG) and the colour profile (PNG, JPEG, TIFF) are
carried to the output.

The output is written atomically, and only once everything else succeeded (a --save-preset is
written with it); OUT may be IN. A link named OUT keeps pointing at its target, which is
replaced; an existing OUT keeps its permissions (and its owner and group where it may; its other
hard links keep the old picture, with a warning); a file the user cannot write is not replaced.
Ctrl-C, SIGTERM and SIGHUP stop any phase within a second and write nothing.

Batches: with --out-dir, every IN is written to DIR as its name without extension, the --suffix
(no '/') and the --format's extension (default: the input's format). --jobs N runs N files at a time, each
in its own process (results equal one at a time, bit for bit). A file that fails is reported and
skipped; a summary ends the run; the exit code is 0 only when every file succeeded (else the first
failed file's code).

The registry of last-used values is in --registry DIR, else $XDG_CONFIG_HOME/orvo, else
~/.config/orvo. A damaged registry (or anything but a regular file of at most 256 MiB) is renamed
aside (registry.damaged-N) with a warning. A run's values are recorded once its image is written;
when the registry cannot be saved (read-only, full disk, ...) a warning says so and the run still
succeeds.)";

// The top-level app and every command share this footer. Its list of exit codes repeats the Exit
// values above, so a change to one needs the same change to the other.
const char* const kFooter = R"(Modules are searched in --plugins DIR, then in $ORVO_PLUGIN_PATH (':'-separated), then in the
"plugins" folder beside this program.

exit codes: 0 success; 1 the filter failed; 2 bad command line (unknown command, option, filter,
key or value); 3 unreadable or corrupt input or preset; 4 output cannot be written; 5 no usable
module; 130 interrupted (Ctrl-C, SIGTERM, SIGHUP) or cancelled in the dialog.)";

// onInterrupt sets this once and nothing clears it. Three readers share the one request: the
// filter's abort callback, the image writers' stop callbacks, and applyBatch's fork loop.
std::atomic<bool> gInterrupted{false};

// The temporaries a run may leave while it writes: the names AtomicFile gives them beside the
// outputs, prepared before the run so that the last-resort handler below only calls unlink.
constexpr int kTemporaryNames = 32;
// These are fixed buffers because onAlarm runs inside a signal handler and must not allocate. Each
// slot holds the folder (at most PATH_MAX) plus room for the ".orvo-PID-N.tmp" name.
char gTemporaries[kTemporaryNames][PATH_MAX + 32];
// This counts the slots of gTemporaries that hold a name. It only grows, up to kTemporaryNames,
// and onAlarm unlinks slots 0 to count-1.
std::atomic<int> gTemporaryCount{0};

// Each call records up to 16 names (n = 0..15) in the folder of target, until all 32 slots are
// used. Later calls add nothing, including the repeated checks that applyOne makes after
// commandApply has already checked the same outputs.
void noteTemporaryFolder(const std::string& target)
{
    // A target without '/' gives an empty folder and relative names, as in ".orvo-1234-0.tmp". For
    // "out/a.png" the folder is "out/" with its slash kept, which gives "out/.orvo-1234-0.tmp".
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A folder longer than PATH_MAX would not fit a slot, so none of its temporaries are recorded.
    if (folder.size() > PATH_MAX)
        return;
    for (int n = 0; n < 16; ++n) {
        // Each slot is written before the count is raised. A handler reading the count therefore
        // only sees slots that are already filled.
        const int i = gTemporaryCount.load();
        if (i >= kTemporaryNames)
            return;
        // The name holds getpid(), so every batch child has names of its own. removeTemporaries
        // rebuilds the same pattern for a child that was killed.
        std::snprintf(gTemporaries[i], sizeof gTemporaries[i], "%s.orvo-%ld-%d.tmp", folder.c_str(),
                      static_cast<long>(::getpid()), n);
        gTemporaryCount = i + 1;
    }
}

// Ctrl-C, SIGTERM, SIGHUP: the run is asked to stop (the filter through its abort procedure, the
// writers between rows); a phase that does not ask (a long read, a filter that does not poll) is
// ended a second later by the alarm, which removes the temporaries first.
void onInterrupt(int)
{
    // exchange lets only the first signal arm the alarm. A second Ctrl-C cannot re-arm it and push
    // the one-second deadline back.
    if (!gInterrupted.exchange(true))
        ::alarm(1);
}

// Only async-signal-safe calls follow: unlink, write and _exit. There is no stdio, no allocation
// and no destructor.
void onAlarm(int)
{
    // An alarm that does not follow an interruption is ignored.
    if (!gInterrupted)
        return;
    // Every recorded name is unlinked whether its file exists or not. An unlink of a missing name
    // just fails, and the handler goes on.
    for (int i = 0; i < gTemporaryCount.load(); ++i)
        ::unlink(gTemporaries[i]);
    static const char message[] = "orvo: interrupted; nothing was written\n";
    // Subtracting one leaves out the terminating NUL. A short or failed write is ignored because
    // _exit follows at once.
    [[maybe_unused]] const ssize_t n = ::write(2, message, sizeof message - 1);
    ::_exit(130);
}

// A value echoed in a message is cut to a readable length.
std::string shown(const std::string& text, size_t most = 60)
{
    // With most 60, a 100-character value becomes its first 60 characters followed by "... (100
    // characters)". A value of exactly 60 characters is returned whole.
    return text.size() <= most ? text : text.substr(0, most) + "... (" + std::to_string(text.size()) + " characters)";
}

// fail throws this. runProgram, or a batch child's handler, catches it, prints the message after
// "orvo: " and returns the code.
struct Failure {
    int code;
    std::string message;
};

// Every error path of the commands goes through this, so a command function returns only on
// success.
[[noreturn]] void fail(int code, std::string message) { throw Failure{code, std::move(message)}; }

// One struct serves every command. Each command reads the fields its own options fill; the others
// keep these defaults.
struct Args {
    std::string filter;
    std::vector<std::string> files; // apply: IN OUT, or the inputs of a batch; chart: OUT
    std::vector<std::string> sets;
    std::string preset, savePreset, registry, plugins, transport = "suites", size;
    std::string outDir, suffix, format;
    bool last = false, quiet = false, tsv = false, dialog = false, lenient = false, longList = false, json = false;
    // jobs 0 means --jobs was not given. applyBatch then uses the number of online processors, and
    // commandApply refuses a nonzero value without --out-dir.
    int depth = 0, tileHeight = 0, pngLevel = 1, jobs = 0;
    int64_t maxPixels = kDefaultMaxPixels;
};

// KEY=VALUE of a --set.
std::pair<std::string, std::string> splitSet(const std::string& kv)
{
    // The split is at the first '=', so a value may itself contain '='. "a=b=c" gives key "a" and
    // value "b=c", and "a=" gives an empty value. "=b" and "ab" are refused.
    const size_t eq = kv.find('=');
    if (eq == std::string::npos || eq == 0)
        fail(kUsage, "--set takes KEY=VALUE, not \"" + shown(kv) + "\"");
    return {kv.substr(0, eq), kv.substr(eq + 1)};
}

// strtol reads base 10 and accepts leading spaces and a sign. "12" passes. "12x" fails because end
// is left at 'x', and "" fails the emptiness test. Anything outside lo..hi is refused with the
// range in the message.
int parseInt(const std::string& option, const std::string& text, int lo, int hi)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < lo || v > hi)
        fail(kUsage, option + " takes a whole number " + std::to_string(lo) + ".." + std::to_string(hi) + ", not \"" +
                         shown(text) + "\"");
    return static_cast<int>(v);
}

// A missing --plugins folder only warns, and the other folders are still searched. With quiet set,
// both this warning and the catalogue's own problems are left unsaid.
Catalogue openCatalogue(const Args& a, bool quiet)
{
    if (!a.plugins.empty() && !quiet) {
        std::error_code ec;
        if (!std::filesystem::is_directory(a.plugins, ec))
            std::fprintf(stderr, "orvo: warning: --plugins %s: no such folder; searching the other folders\n",
                         a.plugins.c_str());
    }
    Catalogue c(Catalogue::searchFolders(a.plugins));
    if (!quiet)
        for (const std::string& p : c.problems())
            std::fprintf(stderr, "orvo: warning: %s\n", p.c_str());
    return c;
}

// When the catalogue holds no filter at all, no module was found and the exit code is 5. Otherwise
// the name simply matched nothing (or more than one), which is a usage mistake with exit code 2.
const CatalogueFilter& resolveFilter(Catalogue& c, const std::string& name)
{
    try {
        return c.resolve(name);
    } catch (const CatalogueError& e) {
        fail(c.filters().empty() ? kNoModule : kUsage, e.what());
    }
}

// Any exception from describing, not only a catalogue error, is treated as a module that cannot be
// described, with exit code 5.
FilterTable describeFilter(Catalogue& c, const CatalogueFilter& f)
{
    try {
        return c.describe(f);
    } catch (const std::exception& e) {
        fail(kNoModule, e.what());
    }
}

// ---- list ----

int commandList(const Args& a)
{
    Catalogue c = openCatalogue(a, a.quiet);
    // An empty catalogue ends with exit code 5 and this hint, instead of printing a heading over
    // no rows.
    if (c.filters().empty())
        fail(kNoModule, "no plug-in modules found; use --plugins DIR or ORVO_PLUGIN_PATH");
    if (a.longList) {
        // The heading and the rows use the same format string, so the columns line up. With --tsv
        // there is no heading and no padding, and a field wider than its column pushes the rest of
        // the line right.
        const char* format = a.tsv ? "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" : "%-20s %-30s %-22s %-18s %-24s %-18s %-38s %s\n";
        if (!a.tsv)
            std::printf(format, "CATEGORY", "MENU NAME", "NAME", "MODULE", "ENTRY POINT", "MODES", "SCOPE", "BUILT");
        for (const CatalogueFilter& f : c.filters()) {
            std::string modes;
            // The modes are joined with commas. An empty modes or scope field prints "-", so that
            // column is never blank.
            for (const std::string& m : f.modes)
                modes += (modes.empty() ? "" : ",") + m;
            std::printf(format, f.category.c_str(), f.plainMenuName().c_str(), c.listName(f).c_str(),
                        f.module.filename().c_str(), f.entryName.c_str(), modes.empty() ? "-" : modes.c_str(),
                        f.scope.empty() ? "-" : f.scope.c_str(), c.built(f) ? "yes" : "no");
        }
    } else {
        const char* format = a.tsv ? "%s\t%s\t%s\t%s\n" : "%-20s %-36s %-22s %s\n";
        if (!a.tsv)
            std::printf(format, "CATEGORY", "MENU NAME", "NAME", "MODULE");
        for (const CatalogueFilter& f : c.filters())
            std::printf(format, f.category.c_str(), f.plainMenuName().c_str(), c.listName(f).c_str(),
                        f.module.filename().c_str());
    }
    // TSV output holds only rows, so the count line is left out.
    if (!a.tsv)
        std::printf("%zu filters\n", c.filters().size());
    return kOk;
}

// ---- describe ----

std::string defaultText(const ParamInfo& p)
{
    // A Range prints its number and a Boolean prints on/off. A List prints its index followed by
    // the quoted label when the index lies inside items, and the bare index otherwise. Any other
    // kind prints its vector default joined with commas, or "-" when that vector is empty.
    if (p.kind == "Range")
        return formatNumber(p.defaultNumber);
    if (p.kind == "Boolean")
        return p.defaultBool ? "on" : "off";
    if (p.kind == "List")
        return p.defaultIndex >= 0 && static_cast<size_t>(p.defaultIndex) < p.items.size()
                   ? std::to_string(p.defaultIndex) + " \"" + p.items[static_cast<size_t>(p.defaultIndex)] + "\""
                   : std::to_string(p.defaultIndex);
    std::string s;
    for (double v : p.defaultVector)
        {
        if (!s.empty())
            s += ',';
        s += formatNumber(v);
    }
    return s.empty() ? "-" : s;
}

int commandDescribe(const Args& a)
{
    Catalogue c = openCatalogue(a, a.quiet);
    const CatalogueFilter& f = resolveFilter(c, a.filter);
    if (a.json) {
        // The module's own description, with where the filter was found.
        nlohmann::ordered_json j;
        try {
            j = nlohmann::ordered_json::parse(c.describeText(f));
        } catch (const std::exception& e) {
            fail(kNoModule, e.what());
        }
        j["menuName"] = f.plainMenuName();
        j["category"] = f.category;
        j["module"] = f.module.filename().string();
        j["scope"] = f.scope;
        // dump uses an indent of 2 and ensure_ascii false. The replace handler turns invalid UTF-8
        // in the module's strings into U+FFFD instead of throwing.
        std::printf("%s\n", j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        return kOk;
    }
    const FilterTable t = describeFilter(c, f);
    std::printf("%s (registration name %s, entry point %s, module %s)\n", t.title.c_str(), t.registrationName.c_str(),
                f.entryName.c_str(), f.module.filename().c_str());
    // This is the group nesting level. Each GroupBegin indents the lines after it by two more
    // spaces and each GroupEnd by two fewer; max keeps a stray GroupEnd from taking it below zero.
    int depth = 0;
    for (const ParamInfo& p : t.params) {
        const std::string indent(static_cast<size_t>(2 + 2 * depth), ' ');
        if (p.kind == "GroupBegin") {
            std::printf("%s[%s]%s%s\n", indent.c_str(), p.label.c_str(), p.hidden ? " (hidden)" : "",
                        p.enabled ? "" : " (disabled)");
            ++depth;
            continue;
        }
        if (p.kind == "GroupEnd") {
            depth = std::max(0, depth - 1);
            continue;
        }
        // Entries that settable() rejects are not listed, since a --set could not name them
        // anyway.
        if (!p.settable())
            continue;
        // Each note starts with a space, and substr(1) drops the first one. " hidden disabled" is
        // printed as "(hidden disabled)".
        std::string notes;
        if (p.hidden)
            notes += " hidden";
        if (!p.enabled)
            notes += " disabled";
        std::string range;
        if (p.kind == "Range")
            range = formatNumber(p.minimum) + ".." + formatNumber(p.maximum) +
                    (p.integer ? " whole" : ", " + std::to_string(p.decimals) + " decimals");
        std::printf("%s%-22s %-24s %-8s %-24s default %s%s\n", indent.c_str(), p.key.c_str(),
                    ("\"" + p.label + "\"").c_str(), p.kind.c_str(), range.c_str(), defaultText(p).c_str(),
                    notes.empty() ? "" : ("  (" + notes.substr(1) + ")").c_str());
        // A List's items are printed below it with their indices, which is the form a --set index
        // takes.
        if (p.kind == "List")
            for (size_t i = 0; i < p.items.size(); ++i)
                std::printf("%s    %zu \"%s\"\n", indent.c_str(), i, p.items[i].c_str());
    }
    return kOk;
}

// ---- apply ----

class Progress {
public:
    // The bar is drawn on stderr and starts each draw with '\r', so it overwrites itself. The
    // destructor clears it, so a Failure thrown mid-run leaves a clean line before the error is
    // printed.
    explicit Progress(bool show) : show_(show) {}
    ~Progress() { finish(); }
    void update(int32_t done, int32_t total)
    {
        if (!show_ || total <= 0)
            return;
        const int width = 40;
        // The 64-bit products keep done*40 and done*100 from overflowing int32. The bar is redrawn
        // only when the filled width changes. With a total of 1000, done values 0..24 all give 0
        // columns, so rising progress draws at most 41 times.
        const int filled = static_cast<int>(static_cast<int64_t>(done) * width / total);
        if (filled == last_)
            return;
        last_ = filled;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(),
                     static_cast<int>(static_cast<int64_t>(done) * 100 / total));
        std::fflush(stderr);
        drawn_ = true;
    }
    void finish()
    {
        // 48 spaces cover the widest line that was drawn: 42 characters of bar and brackets plus "
        // 100%", which makes 47.
        if (drawn_)
            std::fprintf(stderr, "\r%*s\r", 48, "");
        drawn_ = false;
    }

private:
    bool show_;
    bool drawn_ = false;
    // Starting at -1 makes the first update always draw, even when nothing is filled yet.
    int last_ = -1;
};

// The dialog needs a window system, or the toolkit's headless platform.
bool displayAvailable()
{
    // Any one of the three variables counts when it is set and non-empty; an empty value such as
    // "DISPLAY=" counts as unset. The check does not try to open the display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

// Output checks made before any work, so that a long render is never lost to a bad name.
OutputTarget checkedOutput(const std::string& path)
{
    // On success, the folder of t.path (as checkOutput returned it) gets its temporary names
    // recorded for onAlarm. A FileProblem becomes exit code 4.
    try {
        OutputTarget t = checkOutput(path);
        noteTemporaryFolder(t.path);
        return t;
    } catch (const FileProblem& e) {
        fail(kOutputError, e.what());
    }
}

// What every file of an apply shares: the filter, its table and the values of the run.
struct ApplyPlan {
    Catalogue catalogue;
    // This refers to the entry that catalogue.resolve returned, so the plan is used in place and
    // never rebuilt after prepareApply.
    const CatalogueFilter* filter = nullptr;
    FilterTable table;
    EditResult values;
    std::filesystem::path registryFolder;
    // It holds the RegistryDamaged note's text. applyOne then skips that same message when the
    // session reports the damage again.
    std::string registryWarning; // said when --last read the registry
};

// The exit code of a mistake in the values: the command line's (2), an input's (3), the module's.
int exitCodeFor(ValueProblem problem)
{
    // Every enumerator has a case, so the return after the switch is reached only for a value
    // outside the enum.
    switch (problem) {
    case ValueProblem::NoDescription:
        return kNoModule;
    case ValueProblem::PresetUnreadable:
    case ValueProblem::NotAPreset:
    case ValueProblem::NotForThisFilter:
    case ValueProblem::MissingFile:
        return kInputError;
    case ValueProblem::UnknownKey:
    case ValueProblem::BadValue:
        return kUsage;
    case ValueProblem::EditRefused:
        return kFilterFailed;
    }
    return kFilterFailed;
}

// The filter and the values of the run: the starting values, then each --set through the module.
void prepareApply(const Args& a, ApplyPlan& plan)
{
    Catalogue& c = plan.catalogue;
    const CatalogueFilter& f = resolveFilter(c, a.filter);
    plan.filter = &f;
    plan.registryFolder =
        a.registry.empty() ? DescriptorRegistry::defaultFolder() : std::filesystem::path(a.registry);
    ValueSources sources;
    // --last would win over --preset here, but commandApply has already refused the two together.
    sources.start = a.last ? Start::LastUsed : a.preset.empty() ? Start::Defaults : Start::Preset;
    sources.presetPath = a.preset;
    sources.registryFolder = plan.registryFolder;
    for (const std::string& set : a.sets)
        sources.edits.push_back(splitSet(set));
    PreparedValues values;
    try {
        values = prepareValues(c, f, sources);
    } catch (const ValuePreparationError& e) {
        std::string message = e.what();
        // An UnknownKey error gets a hint pointing at the describe command for this filter's
        // suffix. An EditRefused error is prefixed with "--set".
        if (e.problem == ValueProblem::UnknownKey)
            message += " (orvo describe " + f.suffix() + ")";
        if (e.problem == ValueProblem::EditRefused)
            message = "--set " + message;
        fail(exitCodeFor(e.problem), message);
    }
    // RegistryDamaged is printed even with --quiet and is kept for applyOne; every other note is
    // skipped with --quiet. RegistryDamaged and DisabledEdit print as warnings; the other kinds
    // print as notes.
    for (const ValueNote& note : values.notes) {
        // A damaged registry loses other filters' values: said even with --quiet.
        if (note.kind == NoteKind::RegistryDamaged)
            plan.registryWarning = note.text;
        else if (a.quiet)
            continue;
        const bool warning = note.kind == NoteKind::RegistryDamaged || note.kind == NoteKind::DisabledEdit;
        std::fprintf(stderr, "orvo: %s: %s\n", warning ? "warning" : "note", note.text.c_str());
    }
    plan.table = std::move(values.table);
    // Only the blob and the enabled flags go on to the run; the notes and registryFile are dropped
    // here.
    plan.values = {std::move(values.blob), std::move(values.enabled)};
}

// One image through the filter: read, run, write. Throws Failure.
int applyOne(const Args& a, ApplyPlan& plan, const std::string& in, const std::string& out, bool progressBar)
{
    Catalogue& c = plan.catalogue;
    const CatalogueFilter& f = *plan.filter;
    const EditResult& values = plan.values;
    // In a batch this is the first check of each file's output. In a single run it repeats the
    // check commandApply made before the values were prepared.
    checkedOutput(out);
    if (!a.savePreset.empty())
        checkedOutput(a.savePreset);
    // Only a TIFF's first page is read and written: over its input, the output would lose the others.
    const int pages = imagePageCount(in);
    // A 3-page TIFF written over itself would lose pages 2 and 3, so it is refused. The same TIFF
    // written to another file only gets a warning.
    if (pages > 1 && sameFile(in, out))
        fail(kOutputError, "cannot write " + out + " in place: it is a TIFF of " + std::to_string(pages) +
                               " pages and the output holds only the filtered first page, so the other " +
                               std::to_string(pages - 1) + " would be lost (write to another file)");

    Picture picture;
    ReadOptions read;
    read.depth = a.depth;
    read.maxPixels = a.maxPixels;
    read.lenient = a.lenient;
    std::optional<HeldImageFile> input; // open for the run: the original is read again from it
    try {
        read.warning = [](const std::string& text) { std::fprintf(stderr, "orvo: warning: %s\n", text.c_str()); };
        // emplace opens the file and keeps it in input for the whole run. The read uses the
        // warning printer set on the line above.
        picture = input.emplace(in).read(read);
    } catch (const std::exception& e) {
        fail(kInputError, e.what());
    }
    if (pages > 1 && !a.quiet)
        std::fprintf(stderr, "orvo: warning: %s: page 1 of %d was read; the output holds that page only\n",
                     in.c_str(), pages);

    HostOptions options;
    options.registryFolder = plan.registryFolder;
    // The run's last-used values are stored only once its image is in place: a run that fails
    // (a full disk, an interruption while writing) leaves the registry as it was.
    DescriptorRegistry lastUsed(plan.registryFolder);
    // This pairs with saveHeldChanges near the end of the function. Every fail in between throws
    // before that point, so a failed run never saves the held values.
    lastUsed.holdChanges();
    options.registry = &lastUsed;
    // Bands are as wide as the filtered area; a tile size is given only with both sides.
    options.tileHeight = static_cast<int16_t>(a.tileHeight);
    // The tile width is the document's full width only when a tile height was given; otherwise
    // both stay 0. For example, --tile-height 64 on a 3000-pixel-wide image gives tiles of 3000 by
    // 64.
    options.tileWidth = static_cast<int16_t>(a.tileHeight > 0 ? picture.document.width() : 0);
    // With --transport advance-state, these two suites are withheld from the filter for the run.
    if (a.transport == "advance-state")
        options.withheldSuites = {kFpBufferSuite, kFpChannelPortsSuite};
    Progress progress(progressBar);
    options.progress = [&](int32_t done, int32_t total) { progress.update(done, total); };
    // This abort callback is polled by the filter; it reads the same flag that the writers and the
    // batch loop read.
    options.abort = [] { return gInterrupted.load(); };
    // The run keeps only the original rows around its band; a filter that reads further back gets
    // the original from the file again, provided it is the file that was read, unchanged.
    read.warning = {};
    options.reloadOriginal = [&input, &read] { return input->readAgain(read).document; };
    options.originalChanged = input->changed();

    Descriptor script;
    // The values travel as a one-item descriptor: key 'parM' holding the blob, which the run plays
    // as a recorded action.
    script.put(FP_FOURCC('p', 'a', 'r', 'M'), kFpTypeText, values.blob);
    RunResult result;
    std::optional<Descriptor> recorded;
    std::string registryError, sourceError;
    {
        // The session lives only inside this block. recorded and sourceError are copied out before
        // the block ends, because they are used after the session is gone.
        HostSession session(picture.document, options);
        // A damaged registry loses other filters' values: said even with --quiet.
        if (const std::string& message = session.registry().loadMessage();
            !message.empty() && message != plan.registryWarning)
            std::fprintf(stderr, "orvo: warning: %s\n", message.c_str());
        RunOptions run;
        run.playScript = &script;
        // --dialog plays the script with the dialog shown; otherwise it is played silently.
        run.playInfo = a.dialog ? kFpDialogDisplay : kFpDialogSilent;
        run.restoreOnFailure = false; // nothing is written then
        // Running out of memory counts as the filter failing (exit code 1). Any other exception
        // from loading or running the module is exit code 5.
        try {
            result = runFilter(session, c.module(f), f.entryName, run);
        } catch (const std::bad_alloc&) {
            fail(kFilterFailed, f.plainMenuName() + " failed: out of memory; nothing was written");
        } catch (const std::exception& e) {
            fail(kNoModule, e.what());
        }
        recorded = result.recorded;
        sourceError = session.sourceError();
    }
    progress.finish();
    // The order of these tests matters. A Cancel in --dialog with no signal pending is reported as
    // a cancellation; any other -128 result, or any signal, reads as an interruption. Both end
    // with exit code 130.
    if (a.dialog && result.result == kFpUserCanceledErr && !gInterrupted)
        fail(kInterrupted, "cancelled in the dialog (result -128); nothing was written");
    if (result.result == kFpUserCanceledErr || gInterrupted)
        fail(kInterrupted, "interrupted: the filter stopped (result -128); nothing was written");
    // A tile whose source could not be read is blanked by the filter, which goes on: such a run
    // is no success.
    if (!sourceError.empty())
        fail(kInputError, f.plainMenuName() + ": " + sourceError + "; nothing was written");
    // This is tested only after the interruption and source checks, so a filter that stopped for
    // either of those never reaches this generic failure message.
    if (result.result != kFpNoErr)
        fail(kFilterFailed, f.plainMenuName() + " failed: " + resultText(result));

    // Both outputs are made complete beside their files first; they are put in place only when
    // both succeeded.
    std::unique_ptr<fx::AtomicFile> image, preset;
    try {
        WriteOptions write{.pngLevel = a.pngLevel};
        write.warning = [](const std::string& text) { std::fprintf(stderr, "orvo: warning: %s\n", text.c_str()); };
        // A null result, or an interruption seen afterwards, is reported as interrupted while
        // writing. The encoded image stays beside its target until commitImage.
        image = encodeImage(out, picture, write, [] { return gInterrupted.load(); });
    } catch (const ImageError& e) {
        fail(kOutputError, e.what());
    }
    if (!image || gInterrupted)
        fail(kInterrupted, "interrupted while writing; nothing was written");
    if (!a.savePreset.empty()) {
        // The preset written is the 'parM' item the run recorded, when there is one; otherwise it
        // is the blob that was played.
        const DescriptorItem* item = recorded ? recorded->find(FP_FOURCC('p', 'a', 'r', 'M')) : nullptr;
        const std::vector<uint8_t>& bytes = item ? item->bytes : values.blob;
        try {
            // checkOutput runs again here, just before the replacement file is opened.
            preset = openReplacement(checkOutput(a.savePreset));
        } catch (const FileProblem& e) {
            fail(kOutputError, e.what());
        }
        // A short fwrite fails the run before any commit, so neither output is published.
        if (std::fwrite(bytes.data(), 1, bytes.size(), preset->stream()) != bytes.size())
            fail(kOutputError, a.savePreset + ": cannot write: " + std::strerror(errno));
    }
    try {
        // The image is committed before the preset. If the preset's commit then fails, the message
        // says the image was written.
        commitImage(*image);
    } catch (const ImageError& e) {
        fail(kOutputError, e.what());
    }
    if (preset) {
        std::string error;
        if (!preset->commit(&error))
            fail(kOutputError, error + " (the image was written)");
    }
    // A replaced file's other names (hard links) still name the old content.
    for (const auto& [file, name] : {std::pair{image.get(), &out}, std::pair{preset.get(), &a.savePreset}})
        if (!a.quiet && file && file->replacedLinks() > 1)
            std::fprintf(stderr, "orvo: warning: %s is a new file; its other hard links (%lu) keep the old content\n",
                         name->c_str(), file->replacedLinks() - 1);
    // The held last-used values are saved only here, after both outputs are in place. A failure to
    // save only warns, and the run still returns success.
    lastUsed.saveHeldChanges(&registryError);
    if (!registryError.empty())
        std::fprintf(stderr, "orvo: warning: the last-used values were not saved: %s\n", registryError.c_str());
    // A JPEG output drops the input's alpha, so a note says so.
    if (!a.quiet && !picture.alpha.empty() && formatForPath(out) == ImageFormat::Jpeg)
        std::fprintf(stderr, "orvo: note: JPEG has no alpha channel; the input's alpha was left out\n");
    return kOk;
}

// Where a batch writes IN: DIR/NAME + suffix + the format's extension (the input's by default).
std::string batchOutput(const Args& a, const std::string& in)
{
    // "photos/cat.jpeg" with suffix "-blur" and no --format gives "DIR/cat-blur.jpeg"; with
    // --format png it gives "DIR/cat-blur.png". An extension that formatForPath does not recognise
    // falls back to ".png".
    const std::filesystem::path p(in);
    std::string ext = a.format.empty() ? p.extension().string() : "." + a.format;
    if (!formatForPath("x" + ext))
        ext = ".png";
    const std::string name = p.stem().string() + a.suffix + ext;
    // Every output stays in DIR: a name is never a path.
    if (!isPlainFileName(name))
        fail(kUsage, shown(in) + ": \"" + shown(name) + "\" is no file name for --out-dir");
    return (std::filesystem::path(a.outDir) / name).string();
}

// The temporaries that the process pid may have left in folders when it was ended by a signal.
void removeTemporaries(pid_t pid, const std::vector<std::filesystem::path>& folders)
{
    // Each folder gets the 32 names ".orvo-PID-0.tmp" to "-31.tmp", which cover every n that
    // noteTemporaryFolder can use. A missing file only sets ec, which is ignored.
    for (const std::filesystem::path& folder : folders)
        for (int n = 0; n < kTemporaryNames; ++n) {
            std::error_code ec;
            std::filesystem::remove(folder / (".orvo-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp"), ec);
        }
}

// Many files with one set of values, N at a time, each in its own process (so that its results are
// those of a run on its own, bit for bit). A file that fails is reported and skipped.
int applyBatch(const Args& a, ApplyPlan& plan)
{
    std::vector<std::string> outs;
    std::map<std::string, std::string> seen;
    // For example, "a/x.png" and "b/x.png" both map to "DIR/x.png". Such a clash is refused before
    // any folder is made or any file runs.
    for (const std::string& in : a.files) {
        outs.push_back(batchOutput(a, in));
        if (const auto [it, fresh] = seen.emplace(outs.back(), in); !fresh)
            fail(kUsage, in + " and " + it->second + " would both be written to " + outs.back() +
                             " (use another --suffix or rename one)");
    }
    std::error_code made, ec;
    // A failed create is reported only when no folder exists afterwards. An existing DIR leaves
    // made set to nothing and passes.
    std::filesystem::create_directories(a.outDir, made);
    if (!std::filesystem::is_directory(a.outDir, ec))
        fail(kOutputError, a.outDir + ": cannot create the output folder" + (made ? ": " + made.message() : ""));
    // An output may replace its own input, never another one: that input would be lost, and read
    // before or after its replacement depending on the order the files run in.
    std::map<std::pair<dev_t, ino_t>, size_t> inputs;
    // Inputs are keyed by device and inode, so two names of one file are matched below.
    for (size_t i = 0; i < a.files.size(); ++i)
        try {
            const FileVersion v = fileVersion(a.files[i]);
            inputs.emplace(std::pair(v.device, v.inode), i);
        } catch (const FileProblem&) {
            // a missing input fails on its own
        }
    for (size_t i = 0; i < outs.size(); ++i)
        try {
            const FileVersion v = fileVersion(outs[i]);
            // An output that is some input's file is allowed only when that input is this file's
            // own input. That happens, for example, when the input already lies in DIR and the
            // suffix is empty.
            if (const auto it = inputs.find(std::pair(v.device, v.inode));
                it != inputs.end() && !sameFile(a.files[it->second], a.files[i]))
                fail(kUsage, a.files[i] + " would be written to " + outs[i] + ", which is the input " +
                                 a.files[it->second] + " (use another --suffix or --out-dir)");
        } catch (const FileProblem&) {
            // no file there yet
        }
    const size_t count = a.files.size();
    // sysconf returns -1 when the core count is unknown, and max then keeps at least one job.
    const int jobs = a.jobs > 0 ? a.jobs : std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    const bool bar = !a.quiet && ::isatty(2);
    // -1 marks a file whose process never finished with a recorded status, most often one that was
    // never started after an interruption.
    std::vector<int> codes(count, -1);
    std::map<pid_t, size_t> running;
    size_t next = 0, done = 0;
    bool forwarded = false;
    // Flushing before fork keeps buffered output from being written twice, once by the parent and
    // once by each child.
    std::fflush(stdout);
    std::fflush(stderr);
    while (next < count || !running.empty()) {
        // After an interruption no new file is started, but the loop keeps waiting for the ones
        // already running.
        while (!gInterrupted && next < count && running.size() < static_cast<size_t>(jobs)) {
            const pid_t pid = ::fork();
            if (pid < 0)
                fail(kFilterFailed, std::string("cannot start a process: ") + std::strerror(errno));
            // The child runs applyOne and leaves through _exit, which runs no destructors or exit
            // handlers copied from the parent. stderr is flushed by hand just before.
            if (pid == 0) {
                int code;
                try {
                    code = applyOne(a, plan, a.files[next], outs[next], false);
                } catch (const Failure& failure) {
                    // "\r\033[K" clears the parent's progress line, so the message starts on a
                    // clean line.
                    std::fprintf(stderr, "%sorvo: %s\n", bar ? "\r\033[K" : "", failure.message.c_str());
                    code = failure.code;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%sorvo: %s: %s\n", bar ? "\r\033[K" : "", a.files[next].c_str(), e.what());
                    code = kFilterFailed;
                }
                std::fflush(stderr);
                ::_exit(code);
            }
            running.emplace(pid, next++);
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            // Any error other than EINTR, such as having no child left, ends the loop. EINTR comes
            // from a signal, because the handlers are installed without SA_RESTART.
            if (errno != EINTR)
                break;
            // Ctrl-C reaches the whole group; a SIGTERM or SIGHUP sent to orvo alone is passed on.
            if (gInterrupted && !forwarded) {
                forwarded = true;
                for (const auto& [child, index] : running)
                    ::kill(child, SIGTERM);
            }
            continue;
        }
        const auto it = running.find(pid);
        // A pid that is not in running was not started by this loop and is ignored.
        if (it == running.end())
            continue;
        const size_t index = it->second;
        // A normal exit gives the child's own code. A child killed by a signal gives 130 when orvo
        // was interrupted, and 1 otherwise.
        codes[index] = WIFEXITED(status) ? WEXITSTATUS(status) : gInterrupted ? kInterrupted : kFilterFailed;
        // A file's process ended by a signal it did not ask for (the out-of-memory killer, a crash)
        // is a failure of that file, said with the signal; only Ctrl-C and its kin are interruptions.
        if (WIFSIGNALED(status)) {
            // A killed child never reached its own cleanup, so the parent removes its temporaries,
            // found by its pid, beside its output and in the registry folder.
            removeTemporaries(pid, {std::filesystem::path(outs[index]).parent_path(), plan.registryFolder});
            if (!gInterrupted) {
                std::fprintf(stderr, "%sorvo: %s: the run was ended by signal %d (%s)\n", bar ? "\r\033[K" : "",
                             a.files[index].c_str(), WTERMSIG(status), strsignal(WTERMSIG(status)));
                std::fflush(stderr);
            }
        }
        running.erase(it);
        ++done;
        if (bar) {
            std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done, count,
                         std::filesystem::path(a.files[index]).filename().c_str());
            std::fflush(stderr);
        }
    }
    if (bar)
        std::fprintf(stderr, "\r\033[K");
    size_t written = 0;
    int code = kOk;
    std::string failed;
    // written counts the zeros. The first non-zero code in input order becomes the exit code, with
    // -1 read as 130. Every failed file's name is listed.
    for (size_t i = 0; i < count; ++i) {
        if (codes[i] == kOk) {
            ++written;
            continue;
        }
        if (code == kOk)
            code = codes[i] < 0 ? kInterrupted : codes[i];
        failed += (failed.empty() ? "" : ", ") + std::filesystem::path(a.files[i]).filename().string();
    }
    // The summary is left out only when --quiet is given and every file succeeded.
    if (!a.quiet || code != kOk)
        std::fprintf(stderr, "orvo: %zu of %zu files written to %s%s%s\n", written, count, a.outDir.c_str(),
                     failed.empty() ? "" : "; failed: ", failed.c_str());
    if (gInterrupted && code == kOk && written < count)
        code = kInterrupted;
    return code;
}

int commandApply(const Args& a)
{
    // All command-line checks come before the catalogue is opened, so a usage mistake loads no
    // module.
    if (a.last && !a.preset.empty())
        fail(kUsage, "--preset and --last both choose the starting values; give one");
    if (a.dialog && !displayAvailable())
        fail(kUsage, "--dialog: no display; set DISPLAY, or QT_QPA_PLATFORM=offscreen for a headless run");
    const bool batch = !a.outDir.empty();
    // jobs is nonzero only when --jobs was given, because CLI::Range(1, 256) refuses 0.
    if (!batch && (!a.suffix.empty() || !a.format.empty() || a.jobs))
        fail(kUsage, "--suffix, --format and --jobs go with --out-dir DIR");
    if (!a.suffix.empty() && !isPlainFileName(a.suffix))
        fail(kUsage, "--suffix \"" + shown(a.suffix) + "\": a suffix is part of a file name; it may not hold a '/' or be \".\" or \"..\"");
    if (!batch && a.files.size() != 2)
        fail(kUsage, "apply takes FILTER IN OUT, or FILTER IN... --out-dir DIR (orvo apply --help)");
    if (batch && (a.dialog || !a.savePreset.empty()))
        fail(kUsage, "--dialog and --save-preset take one image, not a batch with --out-dir");
    if (!batch) {
        const std::string& in = a.files[0];
        const std::string& out = a.files[1];
        if (!formatForPath(out))
            fail(kUsage, shown(out) + ": unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)");
        // sameFile compares the files themselves, so a preset path that is another name for the
        // input or the output image is refused as well.
        if (!a.savePreset.empty() && (sameFile(a.savePreset, in) || sameFile(a.savePreset, out)))
            fail(kUsage, "--save-preset " + shown(a.savePreset) +
                             " names the input or the output image; give another file");
        // A single run checks its outputs before the values are prepared and the filter runs, so a
        // bad name fails early.
        checkedOutput(out);
        if (!a.savePreset.empty())
            checkedOutput(a.savePreset);
    }
    // The catalogue is opened once, here. prepareApply fills the remaining fields of the plan in
    // place.
    ApplyPlan plan{openCatalogue(a, a.quiet), nullptr, {}, {}, {}, {}};
    prepareApply(a, plan);
    if (batch)
        return applyBatch(a, plan);
    // The progress bar is drawn only when stderr is a terminal and --quiet is not given.
    return applyOne(a, plan, a.files[0], a.files[1], !a.quiet && ::isatty(2));
}

// ---- chart ----

int commandChart(const Args& a)
{
    // expected(1) on the OUT option leaves exactly one name in files.
    const std::string& out = a.files.at(0);
    if (!formatForPath(out))
        fail(kUsage, out + ": unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)");
    int width = 1536, height = 1024;
    if (!a.size.empty()) {
        // "800x600" and "800X600" both give 800 by 600. "800" alone is refused, and "800x600x2"
        // fails in parseInt on "600x2". Each side must lie between 1 and Document::kMaxSide.
        const size_t x = a.size.find_first_of("xX");
        if (x == std::string::npos)
            fail(kUsage, "--size takes WxH, for example 1536x1024");
        width = parseInt("--size", a.size.substr(0, x), 1, Document::kMaxSide);
        height = parseInt("--size", a.size.substr(x + 1), 1, Document::kMaxSide);
    }
    checkedOutput(out);
    Picture p;
    // A depth of 0 means --depth was not given, and the chart is made at 8 bits.
    p.document = makeChart(width, height, a.depth ? a.depth : 8);
    p.fileDepth = p.document.depth();
    try {
        // writeImage returns false when the stop callback fired, which is reported as an
        // interruption.
        if (!writeImage(out, p, {.pngLevel = a.pngLevel}, [] { return gInterrupted.load(); }))
            fail(kInterrupted, "interrupted while writing; nothing was written");
    } catch (const ImageError& e) {
        fail(kOutputError, e.what());
    }
    return kOk;
}

} // namespace

int runProgram(int argc, char** argv);

// What a command printed must have reached its reader: a full disk or a closed file under a
// redirection is a failure to write, not a success.
int main(int argc, char** argv)
{
    // errno is cleared below, so a failure that fflush or ferror reports without setting errno
    // prints no stale reason.
    const int code = runProgram(argc, argv);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "orvo: cannot write the standard output%s%s\n", errno ? ": " : "",
                     errno ? std::strerror(errno) : "");
        // A command that already failed keeps its own code; only a success is turned into exit
        // code 4.
        return code == kOk ? kOutputError : code;
    }
    return code;
}

int runProgram(int argc, char** argv)
{
    struct sigaction sa {};
    // sa_flags stays zero, so there is no SA_RESTART. waitpid in applyBatch then returns EINTR
    // when a signal arrives, and that is how the batch notices it.
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigemptyset(&alarmAction.sa_mask);
    // SIGALRM is handled by onAlarm, which acts only after an interruption was recorded.
    sigaction(SIGALRM, &alarmAction, nullptr);
    // A file size limit makes a write fail with "File too large", reported like a full disk, rather
    // than end the program with its temporaries left beside the outputs.
    std::signal(SIGXFSZ, SIG_IGN);
    // A parent may start us with the signals blocked; Ctrl-C must still reach the filter.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigaddset(&stop, SIGALRM);
    // SIGALRM is unblocked with the three stop signals, because the one-second deadline depends on
    // it.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    Args a;
    CLI::App app{"orvo: runs the suite's filters on image files through the plug-in protocol, as an image editor "
                 "would.",
                 "orvo"};
    app.footer(kFooter);
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "every command's options");
    // Options naming a file or folder: an empty name (an unset variable in a script) is refused
    // rather than taken for the option left out.
    std::vector<std::pair<CLI::Option*, const std::string*>> named;
    // The type name is shown in the help and also chooses the wording of the empty-name message:
    // "DIR" gives "folder" and anything else gives "file".
    const auto pathOption = [&](CLI::App* c, const char* name, std::string& value, const char* help,
                                const char* type) {
        CLI::Option* o = c->add_option(name, value, help)->type_name(type);
        named.emplace_back(o, &value);
        return o;
    };
    auto common = [&](CLI::App* c) {
        pathOption(c, "--plugins", a.plugins, "search this folder for modules first", "DIR");
        c->add_flag("-q,--quiet", a.quiet, "no progress, notes or warnings (a damaged registry is still said)");
        c->footer(kFooter);
    };
    CLI::App* list = app.add_subcommand("list", "every filter of every module found (from the modules' resources)");
    list->add_flag("--tsv", a.tsv, "tab-separated lines without a heading");
    list->add_flag("--long", a.longList,
                   "also each filter's entry point, supported modes, scope GUID and whether its effect is built");
    common(list);
    CLI::App* describe = app.add_subcommand("describe", "a filter's parameters in table order, grouped as in the dialog");
    describe->add_option("FILTER", a.filter, "the filter")->required();
    describe->add_flag("--json", a.json, "the description as JSON");
    common(describe);
    describe->footer(std::string(kNamesHelp) + "\n\n" + kFooter);
    CLI::App* apply = app.add_subcommand("apply", "run a filter on images: FILTER IN OUT, or FILTER IN... --out-dir DIR");
    apply->add_option("FILTER", a.filter, "the filter")->required();
    apply->add_option("FILES", a.files, "IN OUT, or the inputs of a batch with --out-dir")->required();
    // allow_extra_args(false) gives each --set exactly one value. In "apply F --set a=1 in.png
    // out.png", the images therefore stay in FILES instead of being taken as more --set values.
    apply->add_option("--set", a.sets, "a parameter's value, applied in order as the dialog applies it")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
    pathOption(apply, "--preset", a.preset, "start from a preset file", "FILE");
    apply->add_flag("--last", a.last, "start from the registry's last-used values");
    pathOption(apply, "--save-preset", a.savePreset, "write the values of the run", "FILE");
    apply->add_option("--depth", a.depth, "document depth (default: the input's)")->check(CLI::IsMember({8, 16}));
    apply->add_option("--tile-height", a.tileHeight, "rows per band")->check(CLI::Range(1, 32767));
    apply->add_option("--transport", a.transport, "how pixels travel")->check(CLI::IsMember({"suites", "advance-state"}));
    pathOption(apply, "--registry", a.registry, "folder of the registry of last-used values", "DIR");
    apply->add_option("--png-level", a.pngLevel, "zlib level of PNG output (default 1)")->check(CLI::Range(0, 9));
    // The range is 1 up to kMaxSide squared, the largest picture whose two sides are both in
    // range.
    apply->add_option("--max-pixels", a.maxPixels, "largest image read (default 256000000)")
        ->check(CLI::Range(int64_t{1}, int64_t{Document::kMaxSide} * Document::kMaxSide));
    apply->add_flag("--lenient", a.lenient, "read damaged JPEG data with a warning");
    apply->add_flag("--dialog", a.dialog, "open the filter's dialog on the values");
    pathOption(apply, "--out-dir", a.outDir, "batch: write every IN into this folder", "DIR");
    apply->add_option("--suffix", a.suffix, "batch: added to each output's name");
    apply->add_option("--format", a.format, "batch: output format (default: the input's)")
        ->check(CLI::IsMember({"png", "jpg", "tif"}));
    apply->add_option("--jobs", a.jobs, "batch: files at a time (default: the number of cores)")
        ->check(CLI::Range(1, 256));
    common(apply);
    apply->footer(std::string(kNamesHelp) + "\n\n" + kApplyHelp + "\n\n" + kFooter);
    CLI::App* chart = app.add_subcommand("chart", "render the synthetic test chart");
    chart->add_option("OUT", a.files, "the image to write")->required()->expected(1);
    chart->add_option("--size", a.size, "chart size (default 1536x1024)")->type_name("WxH");
    chart->add_option("--depth", a.depth, "8 or 16 (default 8)")->check(CLI::IsMember({8, 16}));
    chart->add_option("--png-level", a.pngLevel, "zlib level of PNG output (default 1)")->check(CLI::Range(0, 9));
    common(chart);

    try {
        // This list holds the commands added above plus "help", which runProgram handles itself.
        const auto known = [](const char* name) {
            for (const char* c : {"list", "describe", "apply", "chart", "help"})
                if (std::strcmp(name, c) == 0)
                    return true;
            return false;
        };
        // This is checked before parsing, so an unknown first word gets this message and exit code
        // 2. A first word that starts with '-' is left to the parser.
        if (argc >= 2 && argv[1][0] != '-' && !known(argv[1]))
            fail(kUsage, "unknown command \"" + shown(argv[1]) + "\" (orvo --help)");
        if (argc == 2 && std::strcmp(argv[1], "help") == 0) {
            std::fputs(app.help().c_str(), stdout);
            return kOk;
        }
        // orvo help COMMAND: that command's help, as orvo COMMAND --help.
        std::vector<char*> helpArgs;
        // "orvo help apply" becomes "orvo apply --help", and "orvo help help" becomes "orvo
        // --help". helpFlag is static, writable storage because argv holds char* and must stay
        // valid through the parse.
        if (argc == 3 && std::strcmp(argv[1], "help") == 0) {
            if (!known(argv[2]))
                fail(kUsage, "unknown command \"" + shown(argv[2]) + "\" (orvo --help)");
            static char helpFlag[] = "--help";
            helpArgs = {argv[0]};
            if (std::strcmp(argv[2], "help") != 0)
                helpArgs.push_back(argv[2]);
            helpArgs.push_back(helpFlag);
            argc = static_cast<int>(helpArgs.size());
            argv = helpArgs.data();
        }
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            // An exit code of 0 means --help or --help-all; app.exit prints the help and returns
            // 0.
            if (e.get_exit_code() == 0)
                return app.exit(e); // --help
            // The message points to the help of the command that was being parsed, or to the
            // top-level help.
            const CLI::App* where = apply->parsed() ? apply : describe->parsed() ? describe : list->parsed() ? list
                                    : chart->parsed()                                  ? chart
                                                                                       : &app;
            fail(kUsage, shown(e.what(), 200) + " (orvo " + (where == &app ? "" : where->get_name() + " ") + "--help)");
        }
        // Only options that were actually given are checked, so a left-out option keeps its empty
        // default.
        for (const auto& [option, value] : named)
            if (option->count() > 0 && value->empty())
                fail(kUsage, option->get_name() + " takes a " + (option->get_type_name() == "DIR" ? "folder" : "file") +
                                 " name, not an empty one");
        if (*list)
            return commandList(a);
        if (*describe)
            return commandDescribe(a);
        if (*apply)
            return commandApply(a);
        if (*chart)
            return commandChart(a);
        // require_subcommand(1) leaves this line as a last resort, for when none of the four
        // commands was parsed.
        fail(kUsage, "no command given (orvo --help)");
    } catch (const Failure& f) {
        std::fprintf(stderr, "orvo: %s\n", f.message.c_str());
        return f.code;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "orvo: out of memory\n");
        return kFilterFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvo: %s\n", e.what());
        return kFilterFailed;
    }
}
