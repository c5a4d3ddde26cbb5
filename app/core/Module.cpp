/*
 * Loads filter modules and drives one filter through the protocol's selectors. listFilters reads a
 * module's resources into entry names, names and categories; Module::load checks them before
 * opening the library, which stays open until the Module is destroyed, and entry resolves only
 * declared entry points. runSelectors calls the entry in order (About alone, or optionally
 * Parameters, then Prepare, Start, one Continue per advance request, Finish) on one HostSession,
 * whose per-filter state carries the data word and parameters handle between calls; resultText
 * turns a result into a message.
 */
#include "app/core/Module.h"

#include "app/core/ResourceDecoder.h"
#include "platform/ModuleResources.h"

#include <dlfcn.h>

namespace orvo {

std::vector<FilterInfo> listFilters(const std::filesystem::path& file)
{
    std::vector<FilterInfo> filters;
    for (FilterResources& r : readFilterResources(file)) {
        // rfind at position 0 is a prefix test, so any resource whose entry name lacks
        // FP_ENTRY_PREFIX rejects the whole module.
        if (r.entryName.rfind(FP_ENTRY_PREFIX, 0) != 0)
            throw ModuleError(file.string() + ": resource " + std::to_string(r.resourceId) +
                              " names no " FP_ENTRY_PREFIX " entry point");
        filters.push_back({std::move(r.entryName), std::move(r.pipl.name), std::move(r.pipl.category), r.resourceId});
    }
    if (filters.empty())
        throw ModuleError(file.string() + ": module declares no filters (no PiPL resource)");
    return filters;
}

Module::Module(std::filesystem::path path, std::vector<FilterInfo> filters, void* library)
    : path_(std::move(path)), filters_(std::move(filters)), library_(library)
{
}

Module::~Module()
{
    if (library_)
        dlclose(library_);
}

std::unique_ptr<Module> Module::load(const std::filesystem::path& file)
{
    // Resources are read first, so a file without valid filter resources is refused without ever
    // being opened by dlopen.
    auto filters = listFilters(file);
    std::filesystem::path absolute = std::filesystem::absolute(file);
    // RTLD_NOW resolves every symbol now, so an unresolved one fails here rather than mid-run;
    // RTLD_LOCAL keeps this module's symbols out of later lookups by other modules.
    void* library = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw ModuleError(file.string() + ": cannot load the module: " + (why ? why : "unknown error"));
    }
    return std::unique_ptr<Module>(new Module(std::move(absolute), std::move(filters), library));
}

FpFilterEntryProc Module::entry(const std::string& entryName) const
{
    // Only entry points declared by a resource are looked up; an exported symbol no resource names
    // still throws.
    bool declared = false;
    for (const auto& f : filters_)
        declared = declared || f.entryName == entryName;
    if (!declared)
        throw ModuleError(path_.string() + ": no filter with entry point " + entryName);
    // Clears any earlier dlerror state before dlsym.
    dlerror();
    void* symbol = dlsym(library_, entryName.c_str());
    if (!symbol)
        throw ModuleError(path_.string() + ": entry point " + entryName + " is not exported");
    return reinterpret_cast<FpFilterEntryProc>(symbol);
}

RunResult runSelectors(HostSession& session, FpFilterEntryProc entry, const std::string& entryName,
                       const RunOptions& options)
{
    RunResult out;
    FilterRecord& record = session.record();
    HostSession::FilterState& state = session.filterState(entryName);
    // Each call clears the error string and hands the filter the saved parameters handle, so a
    // message left by an earlier selector is never reported for this one.
    auto call = [&](int16_t selector) {
        int16_t result = kFpNoErr;
        session.clearErrorText();
        record.parameters = state.parameters;
        entry(selector, &record, &state.data, &result);
        // The parameters handle is the host's to keep; a value that is not a live handle is dropped.
        state.parameters = session.isHandle(record.parameters) ? record.parameters : nullptr;
        out.selector = selector;
        out.result = result;
        if (result == kFpErrorStringErr)
            out.message = session.errorText();
        return result == kFpNoErr;
    };
    if (options.about) {
        call(kFpSelectorAbout);
        return out;
    }
    session.setPlayScript(options.playScript, options.playInfo);
    if (options.parameters && !call(kFpSelectorParameters))
        return out;
    if (!call(kFpSelectorPrepare))
        return out;
    // The run's source is the document as it was before Start; a failed run restores it from there.
    session.beginRun();
    // The guard runs endRun on every return after beginRun, including the fail paths and an
    // exception thrown by the entry.
    struct EndRun {
        HostSession& s;
        ~EndRun() { s.endRun(); }
    } endRun{session};
    // Drops the advance buffers, restores the document if asked, and clears the rects; out keeps
    // the failing selector and its result.
    auto fail = [&] {
        session.finishAdvance();
        if (options.restoreOnFailure)
            session.restoreSource();
        record.inRect = record.outRect = record.maskRect = FpRect16{};
        return out;
    };
    if (!call(kFpSelectorStart))
        return fail();
    // Serve advance-state requests left pending after Start, one Continue per request; a request
    // that Continue leaves unchanged ends the loop (the plug-in makes no progress).
    FpRect16 lastIn{}, lastOut{};
    bool first = true;
    // If a Continue leaves inRect and outRect as they were before the previous pass, the
    // comparison breaks the loop, so a filter repeating one request cannot spin forever.
    while (session.hasRequest()) {
        auto same = [](const FpRect16& a, const FpRect16& b) {
            return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
        };
        if (!first && same(lastIn, record.inRect) && same(lastOut, record.outRect))
            break;
        first = false;
        lastIn = record.inRect;
        lastOut = record.outRect;
        // A host-side advance error replaces the result of the last selector in out.
        if (int16_t err = session.advance()) {
            out.result = err;
            return fail();
        }
        if (!call(kFpSelectorContinue))
            return fail();
    }
    session.finishAdvance();
    // first is still true only when Start left no request, and such a filter still gets exactly
    // one Continue.
    if (first && !call(kFpSelectorContinue))
        return fail();
    if (!call(kFpSelectorFinish))
        return fail();
    // The recorded script is taken only after a successful Finish.
    out.recordInfo = session.recordInfo();
    out.recorded = session.takeRecordedScript();
    return out;
}

RunResult runFilter(HostSession& session, const Module& module, const std::string& entryName,
                    const RunOptions& options)
{
    // The entry is resolved first, so a missing entry point throws before the session's module
    // path changes.
    FpFilterEntryProc entry = module.entry(entryName);
    session.setModulePath(module.path().string());
    return runSelectors(session, entry, entryName, options);
}

std::string resultText(const RunResult& result)
{
    // Known codes get a fixed text; any other result is reported by its number.
    switch (result.result) {
    case kFpErrorStringErr: return result.message.empty() ? "the filter failed without a message" : result.message;
    case kFpMemFullErr: return "out of memory (result -108)";
    case kFpUserCanceledErr: return "cancelled (result -128)";
    case kFpHostCallFailedErr: return "a host suite or call the filter needs failed (result -30900)";
    case kFpBadParametersErr: return "the filter passed bad arguments to the host (result -30100)";
    default: return "the filter failed with result " + std::to_string(result.result);
    }
}

} // namespace orvo
