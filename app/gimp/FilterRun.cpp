/*
 * Prepares a filter's values from a run request, runs the filter on a document through a host
 * session, and moves pixel strips between the editor's buffers and that document. parseSettings
 * turns the settings text into ordered key/value edits, which prepareValues hands to
 * cli::prepareValues together with the starting values the request selects. runOnDocument plays
 * the prepared blob as a script and maps the session's result to a RunOutcome. loadStrip fills the
 * document before a run; composeStrip afterwards writes back only pixels whose colour changed and
 * marks them in a per-pixel mask, each choosing 8- or 16-bit handling from the document's depth.
 */
#include "app/gimp/FilterRun.h"

#include "app/core/HostSession.h"
#include "app/core/Module.h"
#include "platform/Suites.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvo::gimp {

namespace {

// The descriptor key under which runOnDocument stores the prepared values blob as text in the
// played script.
constexpr uint32_t kParametersKey = FP_FOURCC('p', 'a', 'r', 'M');

std::string trimmed(const std::string& s)
{
    // An all-whitespace string yields an empty result; otherwise both ends are cut, e.g. "  a b
    // \n" gives "a b".
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::vector<std::pair<std::string, std::string>> parseSettings(std::string_view text)
{
    // Starts with one empty item so text without any ';' still gives one item; "a=1;b=2" gives
    // "a=1" and "b=2".
    std::vector<std::string> items(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only "\;" and "\\" are escapes; any other backslash, including a trailing one, is kept
        // as it stands.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == ';' || text[i + 1] == '\\'))
            items.back() += text[++i];
        else if (c == ';')
            items.emplace_back();
        else
            items.back() += c;
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& raw : items) {
        const std::string item = trimmed(raw);
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        // An item with no '=' gets an empty key and throws, as does "=5"; the value is everything
        // after the first '=', so "a=b=c" gives ("a", "b=c") and "a=" gives ("a", "").
        const std::string key = eq == std::string::npos ? std::string() : trimmed(item.substr(0, eq));
        if (key.empty())
            throw RunError("settings: \"" + item + "\" is not key=value (items are separated by ';')");
        out.emplace_back(key, trimmed(item.substr(eq + 1)));
    }
    return out;
}

PreparedValues prepareValues(cli::Catalogue& catalogue, const cli::CatalogueFilter& filter, const RunRequest& request)
{
    const std::string title = filter.plainMenuName();
    // The filter's title is prefixed only when the message does not already contain it, so it is
    // never named twice.
    const auto named = [&](const std::string& message) {
        return message.find(title) == std::string::npos ? title + ": " + message : message;
    };
    cli::ValueSources sources;
    // LastUsed overrides any preset path; otherwise a non-empty preset path selects Preset and an
    // empty one Defaults.
    sources.start = request.start == StartValues::LastUsed ? cli::Start::LastUsed
                    : request.presetPath.empty()          ? cli::Start::Defaults
                                                          : cli::Start::Preset;
    sources.presetPath = request.presetPath;
    sources.registryFolder = request.registryFolder;
    // parseSettings runs inside the try so that its RunError is also led by the filter's title.
    try {
        sources.edits = parseSettings(request.settings);
        return cli::prepareValues(catalogue, filter, sources);
    } catch (const RunError& e) {
        throw RunError(named(e.what()));
    } catch (const cli::ValuePreparationError& e) {
        throw RunError(named(e.what()));
    }
}

RunOutcome runOnDocument(cli::Catalogue& catalogue, const cli::CatalogueFilter& filter, const PreparedValues& values,
                         const RunRequest& request, Document& document)
{
    HostOptions options;
    options.registryFolder = request.registryFolder;
    options.registry = request.lastUsed;
    options.progress = request.progress;
    options.abort = request.abort;
    options.reloadOriginal = request.reloadOriginal;

    Descriptor script;
    script.put(kParametersKey, kFpTypeText, values.blob);
    RunResult result;
    try {
        // The session is scoped to the try, so its source error is read before the session is
        // destroyed.
        HostSession session(document, options);
        if (request.warning && !session.registry().loadMessage().empty())
            request.warning(session.registry().loadMessage());
        session.record().platformData->hostWindow = request.hostWindow;
        RunOptions run;
        run.playScript = &script;
        run.playInfo = request.showDialog ? kFpDialogDisplay : kFpDialogSilent;
        result = runFilter(session, catalogue.module(filter), filter.entryName, run);
        // A tile whose source could not be read is blanked by the filter, which goes on.
        if (!session.sourceError().empty())
            return {RunStatus::Failed, session.sourceError()};
    } catch (const std::bad_alloc&) {
        return {RunStatus::Failed, "out of memory"};
    } catch (const std::exception& e) {
        return {RunStatus::Failed, e.what()};
    }
    // Cancellation is reported apart from failure; a default RunOutcome means Done with an empty
    // message.
    if (result.result == kFpUserCanceledErr)
        return {RunStatus::Cancelled, "cancelled"};
    if (result.result != kFpNoErr)
        return {RunStatus::Failed, resultText(result)};
    return {};
}

namespace {

template <class Sample>
void loadRows(Document& document, const Strip& strip)
{
    for (int32_t r = 0; r < strip.height; ++r) {
        const auto* in = reinterpret_cast<const Sample*>(static_cast<const uint8_t*>(strip.pixels) + strip.stride * static_cast<size_t>(r));
        Sample* out = document.rowAs<Sample>(strip.top + r) + static_cast<size_t>(strip.left) * Document::kSamplesPerPixel;
        // For 8-bit samples the count of samples equals the byte count memcpy needs; 16-bit
        // samples are mapped one by one to host levels.
        const auto samples = static_cast<size_t>(strip.width) * Document::kSamplesPerPixel;
        if constexpr (sizeof(Sample) == 2) {
            for (size_t i = 0; i < samples; ++i)
                out[i] = hostLevelFrom16(in[i]);
        } else {
            std::memcpy(out, in, samples);
        }
    }
}

template <class Sample>
size_t composeRows(const Document& document, const Strip& strip, std::vector<uint8_t>& changed)
{
    // The mask is refilled with zeros, sized width × height of this strip, on every call.
    changed.assign(static_cast<size_t>(strip.width) * static_cast<size_t>(strip.height), 0);
    size_t count = 0;
    for (int32_t r = 0; r < strip.height; ++r) {
        auto* px = reinterpret_cast<Sample*>(static_cast<uint8_t*>(strip.pixels) + strip.stride * static_cast<size_t>(r));
        const Sample* doc = document.rowAs<Sample>(strip.top + r) + static_cast<size_t>(strip.left) * Document::kSamplesPerPixel;
        // Both sides advance four samples per pixel; only samples 0..2 are compared and replaced,
        // so the strip's alpha is kept.
        for (int32_t x = 0; x < strip.width; ++x, px += 4, doc += 4) {
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                // At 16 bits the comparison is made in host levels, so an editor sample that maps
                // to the document's level counts as unchanged and keeps its exact value.
                if constexpr (sizeof(Sample) == 2)
                    same = same && hostLevelFrom16(px[c]) == doc[c];
                else
                    same = same && px[c] == doc[c];
            }
            if (same)
                continue;
            for (int c = 0; c < 3; ++c) {
                if constexpr (sizeof(Sample) == 2)
                    px[c] = hostLevelTo16(doc[c]);
                else
                    px[c] = doc[c];
            }
            // The mask index is row × width + column, e.g. width 10, row 2, column 3 gives 23.
            changed[static_cast<size_t>(r) * static_cast<size_t>(strip.width) + static_cast<size_t>(x)] = 1;
            ++count;
        }
    }
    return count;
}

} // namespace

void loadStrip(Document& document, const Strip& strip)
{
    // Any depth other than 16 is handled as 8-bit samples.
    if (document.depth() == 16)
        loadRows<uint16_t>(document, strip);
    else
        loadRows<uint8_t>(document, strip);
}

size_t composeStrip(const Document& document, const Strip& strip, std::vector<uint8_t>& changed)
{
    return document.depth() == 16 ? composeRows<uint16_t>(document, strip, changed)
                                  : composeRows<uint8_t>(document, strip, changed);
}

} // namespace orvo::gimp
