// The image editor's side of the plug-in: registering one procedure per filter, reading and
// writing the drawable through GEGL buffers, progress and messages. Everything else (naming,
// settings, the run through the host core) is in FilterProcedures and FilterRun, which know nothing
// of the editor's API; a port to a later editor version replaces this file only.
#include "app/gimp/FilterProcedures.h"
#include "app/gimp/FilterRun.h"

#include <libgimp/gimp.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace orvo;
using namespace orvo::gimp;
namespace fs = std::filesystem;

constexpr int32_t kStripRows = 64;

// SIGTERM, SIGINT and SIGHUP ask a run to stop, whenever they arrive: from the start of the process
// they are blocked, so that one sent before the run has its handler waits for it instead of meeting
// the editor library's handler, which ends the process from inside the signal handler; the run
// installs its handler and unblocks them, and a pending one is delivered there. The run looks at
// the flag before it reads the layer, the filter's dialog and render poll it, and the result is not
// written back once it is set. A run that has not ended a few seconds after it was asked to (a phase
// that does not look at the flag) is ended by the alarm; nothing is written back then either.
constexpr unsigned kStopGraceSeconds = 5;
std::atomic<bool> gStopRequested{false};

void requestStop()
{
    if (!gStopRequested.exchange(true))
        ::alarm(kStopGraceSeconds);
}

void onStopSignal(int) { requestStop(); }

void onStopTimeout(int)
{
    static const char message[] = "orvo: the run did not stop when asked; ended, nothing was written back\n";
    [[maybe_unused]] const ssize_t n = ::write(2, message, sizeof message - 1);
    ::_exit(EXIT_FAILURE);
}

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void blockStopSignals()
{
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// The editor library's handling (the process ends) for a query; the run's own flag for a run.
void unblockStopSignals()
{
    const sigset_t set = stopSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void catchStopSignals()
{
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    stop.sa_flags = SA_RESTART; // calls in progress (the editor's pipe) go on; the flag is polled
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &stop, nullptr);
    struct sigaction timeout {};
    timeout.sa_handler = onStopTimeout;
    sigemptyset(&timeout.sa_mask);
    sigaction(SIGALRM, &timeout, nullptr);
    unblockStopSignals();
}

fs::path pluginFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : exe.parent_path();
}

// The dialog needs a window system (or the toolkit's headless platform).
bool displayAvailable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

const char* const kSettingsHelp =
    "key=value pairs separated by ';' (the values orvo apply --set accepts, applied in order after the "
    "starting values; \\; is a ';' inside a value). orvo describe FILTER lists the keys.";

void query()
{
    unblockStopSignals();
    static GimpParamDef args[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
        {GIMP_PDB_STRING, const_cast<gchar*>("settings"), const_cast<gchar*>(kSettingsHelp)},
        {GIMP_PDB_STRING, const_cast<gchar*>("preset"),
         const_cast<gchar*>("A preset file whose values replace the defaults before the settings, or \"\"")},
    };
    const cli::Catalogue catalogue(moduleFolders(pluginFolder()));
    for (const std::string& problem : catalogue.problems())
        g_printerr("orvo: %s\n", problem.c_str());
    for (const FilterProcedure& p : filterProcedures(catalogue)) {
        const std::string blurb = p.filter.plainMenuName() + " (" + p.filter.module.filename().string() + ")";
        const std::string help =
            "Runs the filter " + p.filter.plainMenuName() + " of the module " + p.filter.module.filename().string() +
            " over the selection. Non-interactive runs start from the defaults, then the preset, then the settings; "
            "runs with last values use the values of the filter's last run; interactive runs show its dialog.";
        gimp_install_procedure(p.name.c_str(), blurb.c_str(), help.c_str(), "Tessmark", "Tessmark", "2026",
                               p.menuLabel.c_str(), p.imageTypes.c_str(), GIMP_PLUGIN, G_N_ELEMENTS(args), 0, args,
                               nullptr);
        gimp_plugin_menu_register(p.name.c_str(), p.menuPath.c_str());
    }
}

struct Failure {
    GimpPDBStatusType status;
    std::string message;
};

// Unreferences a GEGL buffer on every way out.
struct BufferRef {
    GeglBuffer* buffer;
    explicit BufferRef(GeglBuffer* b) : buffer(b) {}
    ~BufferRef()
    {
        if (buffer)
            g_object_unref(buffer);
    }
    BufferRef(const BufferRef&) = delete;
    BufferRef& operator=(const BufferRef&) = delete;
};

// Progress through the editor's bar, one call a percent at most.
class ProgressBar {
public:
    explicit ProgressBar(const std::string& title) { gimp_progress_init(title.c_str()); }
    void update(int32_t done, int32_t total)
    {
        if (total <= 0)
            return;
        const int percent = static_cast<int>(std::clamp<int64_t>(int64_t{done} * 100 / total, 0, 100));
        if (percent == last_)
            return;
        last_ = percent;
        gimp_progress_update(percent / 100.0);
    }

private:
    int last_ = -1;
};

GimpPDBStatusType runProcedure(const std::string& name, GimpRunMode mode, gint32 image, gint32 drawable,
                               const std::string& settings, const std::string& preset)
{
    cli::Catalogue catalogue(moduleFolders(pluginFolder()));
    const std::vector<FilterProcedure> procedures = filterProcedures(catalogue);
    const auto found = std::find_if(procedures.begin(), procedures.end(),
                                    [&](const FilterProcedure& p) { return p.name == name; });
    if (found == procedures.end()) {
        std::string message = name + ": the module of this filter was not found in";
        for (const fs::path& folder : catalogue.folders()) {
            message += ' ';
            message += folder.string();
        }
        for (const std::string& problem : catalogue.problems()) {
            message += "; ";
            message += problem;
        }
        throw Failure{GIMP_PDB_EXECUTION_ERROR, message};
    }
    const cli::CatalogueFilter& filter = found->filter;
    const std::string title = filter.plainMenuName();
    if (gStopRequested)
        return GIMP_PDB_CANCEL;

    RunRequest request;
    if (mode == GIMP_RUN_WITH_LAST_VALS) {
        request.start = StartValues::LastUsed;
    } else {
        request.start = mode == GIMP_RUN_INTERACTIVE && preset.empty() ? StartValues::LastUsed : StartValues::Defaults;
        request.presetPath = preset;
        request.settings = settings;
        request.showDialog = mode == GIMP_RUN_INTERACTIVE && displayAvailable();
    }
    // The run's last-used values are stored once its result is merged: a run that fails or is
    // stopped leaves them as they were. Read first, so that a damaged registry set aside is said.
    DescriptorRegistry lastUsed(request.registryFolder.empty() ? DescriptorRegistry::defaultFolder()
                                                               : request.registryFolder);
    lastUsed.holdChanges();
    request.lastUsed = &lastUsed;
    const auto stored = [&] {
        std::string error;
        if (!lastUsed.saveHeldChanges(&error))
            g_printerr("%s: the last-used values were not saved: %s\n", name.c_str(), error.c_str());
        return GIMP_PDB_SUCCESS;
    };

    // The values first: a mistake in them leaves the image untouched.
    PreparedValues values;
    try {
        values = prepareValues(catalogue, filter, request);
    } catch (const RunError& e) {
        throw Failure{GIMP_PDB_CALLING_ERROR, e.what()};
    }
    // Notes go to the user's message console; the first run of a filter needs none. A damaged
    // registry, set aside, is always said.
    std::string registryWarning;
    const auto say = [&](const std::string& text) {
        if (mode == GIMP_RUN_INTERACTIVE)
            gimp_message(text.c_str());
        else
            g_printerr("%s: %s\n", name.c_str(), text.c_str());
    };
    // The registry read before the values sets a damaged file aside: said first, and once.
    if (!lastUsed.loadMessage().empty()) {
        registryWarning = lastUsed.loadMessage();
        say("warning: " + registryWarning);
    }
    for (const cli::ValueNote& note : values.notes) {
        if (note.kind == cli::NoteKind::NoLastUsedValues && mode == GIMP_RUN_INTERACTIVE)
            continue;
        if (note.kind == cli::NoteKind::RegistryDamaged && note.text == registryWarning)
            continue;
        if (note.kind == cli::NoteKind::RegistryDamaged)
            registryWarning = note.text;
        say(note.kind == cli::NoteKind::RegistryDamaged ? "warning: " + note.text : note.text);
    }
    request.warning = [&](const std::string& text) {
        if (text != registryWarning)
            say("warning: " + text);
    };

    if (gimp_item_is_group(drawable))
        throw Failure{GIMP_PDB_EXECUTION_ERROR, title + " works on a layer, not on a layer group; pick a layer"};
    // A layer mask or a channel is no picture of its own.
    if (!gimp_item_is_layer(drawable))
        throw Failure{GIMP_PDB_EXECUTION_ERROR,
                      title + " works on layers, not on a " +
                          (gimp_item_is_layer_mask(drawable) ? "layer mask" : "channel") +
                          "; select a layer in the Layers dialog"};
    const bool grey = gimp_drawable_is_gray(drawable);
    if (!(gimp_drawable_is_rgb(drawable) || grey) ||
        found->imageTypes.find(grey ? "GRAY" : "RGB") == std::string::npos)
        throw Failure{GIMP_PDB_EXECUTION_ERROR,
                      title + " works on " + found->imageTypes + " images; convert the image first (Image > Mode)"};
    gint x = 0, y = 0, w = 0, h = 0;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h))
        return GIMP_PDB_SUCCESS; // the selection misses the layer: nothing to filter
    const gint width = gimp_drawable_width(drawable);
    const gint height = gimp_drawable_height(drawable);
    if (width > Document::kMaxSide || height > Document::kMaxSide)
        throw Failure{GIMP_PDB_EXECUTION_ERROR, title + ": the layer is " + std::to_string(width) + " x " +
                                                    std::to_string(height) +
                                                    " pixels; the filters take up to 32767 pixels a side"};

    // 8-bit drawables are filtered as 0..255, all others as 16 bits (0..32768), in the drawable's own
    // colour space; pixels the filter leaves as they were keep their stored samples exactly.
    const GimpPrecision precision = gimp_image_get_precision(image);
    const int depth = precision == GIMP_PRECISION_U8_GAMMA || precision == GIMP_PRECISION_U8_LINEAR ? 8 : 16;
    const Babl* native = gimp_drawable_get_format(drawable);
    const Babl* work = babl_format_with_space(depth == 8 ? "R'G'B'A u8" : "R'G'B'A u16", babl_format_get_space(native));
    const size_t workPixel = depth == 8 ? 4 : 8;
    const auto nativePixel = static_cast<size_t>(babl_format_get_bytes_per_pixel(native));

    BufferRef source(gimp_drawable_get_buffer(drawable));
    std::vector<uint8_t> strip(static_cast<size_t>(width) * workPixel * kStripRows);
    // The layer's pixels in the filters' layout; read again should the filter read rows above the
    // band it works on (the layer itself changes only when the shadow buffer is merged).
    auto readLayer = [&] {
        Document layer(width, height, depth);
        for (int32_t top = 0; top < height; top += kStripRows) {
            const int32_t rows = std::min(kStripRows, height - top);
            const GeglRectangle rect{0, top, width, rows};
            gegl_buffer_get(source.buffer, &rect, 1.0, work, strip.data(), static_cast<gint>(width * workPixel),
                            GEGL_ABYSS_NONE);
            loadStrip(layer, {strip.data(), width * workPixel, 0, top, width, rows});
        }
        return layer;
    };
    std::unique_ptr<Document> document;
    try {
        document = std::make_unique<Document>(readLayer());
    } catch (const std::bad_alloc&) {
        throw Failure{GIMP_PDB_EXECUTION_ERROR, title + ": not enough memory for a copy of the layer"};
    }
    document->setFilterRect({y, x, y + h, x + w});

    ProgressBar progress(filter.menuName);
    request.progress = [&](int32_t done, int32_t total) { progress.update(done, total); };
    request.abort = [] { return gStopRequested.load(); };
    request.reloadOriginal = readLayer;
    if (request.showDialog)
        request.hostWindow = gimp_progress_get_window_handle();
    const RunOutcome outcome = runOnDocument(catalogue, filter, values, request, *document);
    if (outcome.status == RunStatus::Cancelled || gStopRequested)
        return GIMP_PDB_CANCEL;
    if (outcome.status == RunStatus::Failed)
        throw Failure{GIMP_PDB_EXECUTION_ERROR, title + ": " + outcome.message};

    // The filter rectangle into the shadow buffer; the merge applies the selection mask and makes
    // the one undo step. A run that changed nothing leaves the drawable (and the undo history) alone.
    BufferRef shadow(gimp_drawable_get_shadow_buffer(drawable));
    const bool sameFormat = native == work;
    const Babl* fish = sameFormat ? nullptr : babl_fish(work, native);
    std::vector<uint8_t> nativeStrip, converted;
    if (!sameFormat) {
        nativeStrip.resize(static_cast<size_t>(w) * nativePixel * kStripRows);
        converted.resize(static_cast<size_t>(w) * nativePixel);
    }
    std::vector<uint8_t> changed;
    size_t changedPixels = 0;
    const size_t workStride = static_cast<size_t>(w) * workPixel, nativeStride = static_cast<size_t>(w) * nativePixel;
    for (int32_t top = y; top < y + h; top += kStripRows) {
        const int32_t rows = std::min(kStripRows, y + h - top);
        const GeglRectangle rect{x, top, w, rows};
        gegl_buffer_get(source.buffer, &rect, 1.0, work, strip.data(), static_cast<gint>(workStride), GEGL_ABYSS_NONE);
        changedPixels += composeStrip(*document, {strip.data(), workStride, x, top, w, rows}, changed);
        if (sameFormat) {
            gegl_buffer_set(shadow.buffer, &rect, 0, work, strip.data(), static_cast<gint>(workStride));
            continue;
        }
        gegl_buffer_get(source.buffer, &rect, 1.0, native, nativeStrip.data(), static_cast<gint>(nativeStride),
                        GEGL_ABYSS_NONE);
        for (int32_t r = 0; r < rows; ++r) {
            babl_process(fish, strip.data() + workStride * static_cast<size_t>(r), converted.data(), w);
            uint8_t* out = nativeStrip.data() + nativeStride * static_cast<size_t>(r);
            for (int32_t i = 0; i < w; ++i)
                if (changed[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(i)])
                    std::memcpy(out + nativePixel * static_cast<size_t>(i),
                                converted.data() + nativePixel * static_cast<size_t>(i), nativePixel);
        }
        gegl_buffer_set(shadow.buffer, &rect, 0, native, nativeStrip.data(), static_cast<gint>(nativeStride));
    }
    gimp_progress_update(1.0);
    if (changedPixels == 0)
        return stored();
    if (gStopRequested) // the shadow buffer is dropped: the drawable stays as it was
        return GIMP_PDB_CANCEL;
    gegl_buffer_flush(shadow.buffer);
    if (!gimp_drawable_merge_shadow(drawable, TRUE))
        throw Failure{GIMP_PDB_EXECUTION_ERROR, title + ": the result could not be merged into the layer"};
    gimp_drawable_update(drawable, x, y, w, h);
    if (mode == GIMP_RUN_INTERACTIVE)
        gimp_displays_flush();
    return stored();
}

void run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturnVals, GimpParam** returnVals)
{
    static GimpParam values[2];
    static std::string error;
    *nreturnVals = 1;
    *returnVals = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_SUCCESS;

    catchStopSignals();

    auto fail = [&](GimpPDBStatusType status, const std::string& message) {
        values[0].data.d_status = status;
        error = message;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar*>(error.c_str());
        *nreturnVals = 2;
    };
    if (nparams < 3 || (nparams > 3 && param[3].type != GIMP_PDB_STRING) ||
        (nparams > 4 && param[4].type != GIMP_PDB_STRING)) {
        fail(GIMP_PDB_CALLING_ERROR, std::string(name) + ": takes run-mode, image, drawable, settings and preset");
        return;
    }
    const auto mode = static_cast<GimpRunMode>(param[0].data.d_int32);
    const auto text = [&](int i) {
        return nparams > i && param[i].data.d_string ? std::string(param[i].data.d_string) : std::string();
    };
    gegl_init(nullptr, nullptr);
    try {
        values[0].data.d_status =
            runProcedure(name, mode, param[1].data.d_image, param[2].data.d_drawable, text(3), text(4));
    } catch (const Failure& f) {
        fail(f.status, f.message);
    } catch (const std::exception& e) {
        fail(GIMP_PDB_EXECUTION_ERROR, std::string(name) + ": " + e.what());
    }
}

} // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

int main(int argc, char* argv[])
{
    blockStopSignals();
    return gimp_main(&PLUG_IN_INFO, argc, argv);
}
