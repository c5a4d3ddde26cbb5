#include "app/gimp/FilterRun.h"

#include "app/core/HostSession.h"
#include "app/core/Module.h"
#include "framework/ParameterBlob.h"
#include "platform/Suites.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

namespace orvo::gimp {

namespace {

constexpr uint32_t kParametersKey = FP_FOURCC('p', 'a', 'r', 'M');

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A parameter blob, or text the module may read as a preset (lines of "key value").
std::vector<uint8_t> readPreset(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RunError(path + ": cannot open the preset: " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw RunError(path + ": cannot read the preset");
    const bool blob =
        bytes.size() >= fx::blob::HeaderSize && fx::blobVersion(bytes.data(), bytes.size()) == fx::blob::Version;
    const auto textByte = [](uint8_t c) { return c >= 0x20 ? c != 0x7f : (c >= '\t' && c <= '\r'); };
    if (!blob && (bytes.empty() || !std::all_of(bytes.begin(), bytes.end(), textByte)))
        throw RunError(path + ": not a preset file");
    return bytes;
}

} // namespace

std::vector<std::pair<std::string, std::string>> parseSettings(std::string_view text)
{
    std::vector<std::string> items(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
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
        const std::string key = eq == std::string::npos ? std::string() : trimmed(item.substr(0, eq));
        if (key.empty())
            throw RunError("settings: \"" + item + "\" is not key=value (items are separated by ';')");
        out.emplace_back(key, trimmed(item.substr(eq + 1)));
    }
    return out;
}

PreparedValues prepareValues(cli::Catalogue& catalogue, const cli::CatalogueFilter& filter, const RunRequest& request)
{
    const auto settings = parseSettings(request.settings);
    cli::FilterTable table;
    try {
        table = catalogue.describe(filter);
    } catch (const std::exception& e) {
        throw RunError(e.what());
    }

    PreparedValues out;
    std::vector<uint8_t> start;
    std::string startName = "the defaults";
    if (request.start == StartValues::LastUsed) {
        const DescriptorRegistry registry(request.registryFolder.empty() ? DescriptorRegistry::defaultFolder()
                                                                         : request.registryFolder);
        const Descriptor* d = registry.find(filter.scope);
        const DescriptorItem* item = d ? d->find(kParametersKey) : nullptr;
        if (item) {
            start = item->bytes;
            startName = "the last-used values";
        } else {
            out.noLastUsedValues = true;
        }
    } else if (!request.presetPath.empty()) {
        start = readPreset(request.presetPath);
        startName = "preset " + request.presetPath;
    }

    cli::EditResult values;
    try {
        values = catalogue.edit(filter, start, -1, {});
    } catch (const std::exception&) {
        if (request.start != StartValues::LastUsed)
            throw RunError(startName + " cannot be used: it is not for " + table.title);
        // Two filters may share a registry key (the lighting module and Selective Saturation do):
        // the other one's values are no reason to refuse a repeated run.
        out.notes.push_back("the last-used values stored for " + filter.plainMenuName() +
                            " belong to another filter; using the defaults");
        values = catalogue.edit(filter, {}, -1, {});
    }
    for (const auto& [key, text] : settings) {
        const cli::ParamInfo* p = table.find(key);
        if (!p) {
            std::string keys;
            for (const cli::ParamInfo& q : table.params)
                if (q.settable() && !q.hidden)
                    keys += (keys.empty() ? "" : ", ") + q.key;
            throw RunError("unknown key \"" + key + "\" for " + table.title + "; its keys are: " + keys);
        }
        std::vector<uint8_t> value;
        try {
            value = cli::parseValue(*p, text);
        } catch (const cli::ValueError& e) {
            throw RunError(e.what());
        }
        try {
            values = catalogue.edit(filter, values.blob, p->index, value);
        } catch (const std::exception& e) {
            throw RunError(key + ": " + e.what());
        }
    }
    for (const auto& [key, text] : settings) {
        const cli::ParamInfo* p = table.find(key);
        const auto index = static_cast<size_t>(p->index);
        if (index < values.enabled.size() && !values.enabled[index])
            out.notes.push_back(key + " (\"" + p->label + "\") is disabled by the other settings; its value may have no effect");
    }
    out.blob = std::move(values.blob);
    return out;
}

RunOutcome runOnDocument(cli::Catalogue& catalogue, const cli::CatalogueFilter& filter, const PreparedValues& values,
                         const RunRequest& request, Document& document)
{
    HostOptions options;
    options.registryFolder = request.registryFolder;
    options.progress = request.progress;
    options.abort = request.abort;
    options.reloadOriginal = request.reloadOriginal;

    Descriptor script;
    script.put(kParametersKey, kFpTypeText, values.blob);
    RunResult result;
    try {
        HostSession session(document, options);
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
    changed.assign(static_cast<size_t>(strip.width) * static_cast<size_t>(strip.height), 0);
    size_t count = 0;
    for (int32_t r = 0; r < strip.height; ++r) {
        auto* px = reinterpret_cast<Sample*>(static_cast<uint8_t*>(strip.pixels) + strip.stride * static_cast<size_t>(r));
        const Sample* doc = document.rowAs<Sample>(strip.top + r) + static_cast<size_t>(strip.left) * Document::kSamplesPerPixel;
        for (int32_t x = 0; x < strip.width; ++x, px += 4, doc += 4) {
            bool same = true;
            for (int c = 0; c < 3; ++c) {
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
            changed[static_cast<size_t>(r) * static_cast<size_t>(strip.width) + static_cast<size_t>(x)] = 1;
            ++count;
        }
    }
    return count;
}

} // namespace

void loadStrip(Document& document, const Strip& strip)
{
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
