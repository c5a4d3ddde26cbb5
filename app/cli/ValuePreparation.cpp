#include "app/cli/ValuePreparation.h"

#include "app/core/Descriptor.h"
#include "app/core/DescriptorRegistry.h"
#include "app/core/SafeFile.h"
#include "framework/Host.h"
#include "framework/ParameterBlob.h"
#include "framework/Preset.h"
#include "platform/Suites.h"

#include <algorithm>
#include <cstring>

namespace orvo::cli {

namespace {

constexpr uint32_t kParametersKey = FP_FOURCC('p', 'a', 'r', 'M');

// A name echoed in a message is cut to a readable length.
std::string shown(const std::string& text, size_t most = 60)
{
    return text.size() <= most ? text : text.substr(0, most) + "... (" + std::to_string(text.size()) + " characters)";
}

[[noreturn]] void refuse(ValueProblem problem, const std::string& message, const std::string& key = {})
{
    throw ValuePreparationError(problem, message, key);
}

// The text of the ImageFile record of parameter `index` in a blob the module wrote.
std::string imageFileValue(const std::vector<uint8_t>& blob, int index)
{
    const size_t at = fx::blob::HeaderSize + static_cast<size_t>(index) * fx::blob::RecordSize + fx::blob::ValueOffset;
    if (index < 0 || blob.size() < at + fx::blob::ValueSize)
        return {};
    const char* text = reinterpret_cast<const char*>(blob.data() + at);
    return std::string(text, strnlen(text, fx::blob::ValueSize));
}

} // namespace

// The size is checked before anything is read; only regular files are read (a pipe or a device
// may never end). Parameter blobs and text presets (for the modules that read them) go on to the
// module, which judges them.
std::vector<uint8_t> readPresetFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = readBoundedFile(path, fx::MaxPresetFileSize, "preset");
    } catch (const FileProblem& e) {
        refuse(ValueProblem::PresetUnreadable, e.what());
    }
    if (bytes.size() >= 4 && fx::blobVersion(bytes.data(), bytes.size()) == fx::blob::Version) {
        // A blob cut short names what is missing rather than the filter it is not for.
        const auto field = [&](size_t offset) { return static_cast<int64_t>(static_cast<int32_t>(readLE32(bytes.data() + offset))); };
        if (bytes.size() < fx::blob::HeaderSize)
            refuse(ValueProblem::NotAPreset, path + ": truncated preset (" + std::to_string(bytes.size()) +
                                                 " bytes, less than its " + std::to_string(fx::blob::HeaderSize) +
                                                 "-byte header)");
        const int64_t count = field(fx::blob::CountOffset), recordSize = field(fx::blob::RecordSizeOffset);
        if (count >= 0 && recordSize == static_cast<int64_t>(fx::blob::RecordSize) &&
            static_cast<uint64_t>(bytes.size()) < fx::blob::HeaderSize + static_cast<uint64_t>(count) * fx::blob::RecordSize)
            refuse(ValueProblem::NotAPreset,
                   path + ": truncated preset (" + std::to_string(bytes.size()) + " bytes; its " + std::to_string(count) +
                       " records need " +
                       std::to_string(fx::blob::HeaderSize + static_cast<uint64_t>(count) * fx::blob::RecordSize) + ")");
        return bytes;
    }
    // Text (lines of "key value") goes to the module, which accepts it when it reads text presets
    // (the film lab) and refuses it otherwise; anything else is no preset at all.
    const auto textByte = [](uint8_t c) { return c >= 0x20 ? c != 0x7f : (c >= '\t' && c <= '\r'); };
    if (bytes.empty() || !std::all_of(bytes.begin(), bytes.end(), textByte))
        refuse(ValueProblem::NotAPreset, path + (bytes.empty() ? ": empty preset file" : ": not a preset file"));
    return bytes;
}

// A path, or a name that is not there, would render without the file and succeed.
void checkImageFileName(const CatalogueFilter& f, const ParamInfo& p, const std::string& name, ValueProblem problem,
                        const std::string& where)
{
    if (name.empty())
        return;
    const std::filesystem::path beside = f.module.parent_path();
    const std::filesystem::path folder =
        beside / fx::entryIgnoringCase(beside.empty() ? "." : beside.string(), p.folder);
    std::error_code ec;
    if (isPlainFileName(name) && name.size() <= fx::blob::MaxPathLength && std::filesystem::is_regular_file(folder / name, ec))
        return;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::string files;
    for (const std::string& n : names)
        files += (files.empty() ? "\"" : ", \"") + n + "\"";
    refuse(problem,
           where + "\"" + shown(name) + "\" is not a file of " + folder.string() + " for " + p.key + " (" + p.label +
               "); allowed: " + (files.empty() ? "" : files + " or ") + "an empty value for none",
           p.key);
}

PreparedValues prepareValues(Catalogue& catalogue, const CatalogueFilter& filter, const ValueSources& sources)
{
    PreparedValues out;
    try {
        out.table = catalogue.describe(filter);
    } catch (const std::exception& e) {
        refuse(ValueProblem::NoDescription, e.what());
    }
    const FilterTable& table = out.table;

    std::vector<uint8_t> start;
    std::string startName = "the defaults";
    if (sources.start == Start::Preset) {
        start = readPresetFile(sources.presetPath);
        startName = "preset " + sources.presetPath;
    } else if (sources.start == Start::LastUsed) {
        const DescriptorRegistry registry(sources.registryFolder.empty() ? DescriptorRegistry::defaultFolder()
                                                                         : sources.registryFolder);
        out.registryFile = registry.file();
        // A damaged registry is set aside by this read, so that the run's own read finds none.
        if (!registry.loadMessage().empty())
            out.notes.push_back({NoteKind::RegistryDamaged, registry.loadMessage()});
        const Descriptor* d = registry.find(filter.scope);
        const DescriptorItem* item = d ? d->find(kParametersKey) : nullptr;
        if (item) {
            start = item->bytes;
            startName = "the last-used values";
        } else {
            out.notes.push_back({NoteKind::NoLastUsedValues, "no last-used values of " + filter.plainMenuName() + " in " +
                                                                 registry.file().string() + "; using the defaults"});
        }
    }

    EditResult values;
    try {
        values = catalogue.edit(filter, start, -1, {});
    } catch (const std::exception&) {
        if (sources.start != Start::LastUsed || start.empty())
            refuse(ValueProblem::NotForThisFilter, startName + " cannot be used: it is not for " + table.title);
        // Two filters may share a registry key (the lighting module and Selective Saturation do):
        // the other one's values are no reason to refuse a repeated run.
        out.notes.push_back({NoteKind::OtherFiltersValues, "the last-used values stored for " + filter.plainMenuName() +
                                                               " belong to another filter; using the defaults"});
        start.clear();
        startName = "the defaults";
        values = catalogue.edit(filter, start, -1, {});
    }
    // The starting values' files must be there, as an edit's must: the run would go on without them.
    if (!start.empty())
        for (const ParamInfo& p : table.params)
            if (p.kind == "ImageFile")
                checkImageFileName(filter, p, imageFileValue(values.blob, p.index), ValueProblem::MissingFile,
                                   startName + ": ");

    for (const auto& [key, text] : sources.edits) {
        const ParamInfo* p = table.find(key);
        if (!p) {
            std::string keys;
            for (const ParamInfo& q : table.params)
                if (q.settable() && !q.hidden)
                    keys += (keys.empty() ? "" : ", ") + q.key;
            refuse(ValueProblem::UnknownKey, "unknown key \"" + key + "\" for " + table.title + "; its keys are: " + keys,
                   key);
        }
        std::vector<uint8_t> value;
        try {
            value = parseValue(*p, text);
        } catch (const ValueError& e) {
            refuse(ValueProblem::BadValue, e.what(), key);
        }
        if (p->kind == "ImageFile")
            checkImageFileName(filter, *p, std::string(value.begin(), value.end()), ValueProblem::BadValue);
        try {
            values = catalogue.edit(filter, values.blob, p->index, value);
        } catch (const std::exception& e) {
            refuse(ValueProblem::EditRefused, key + ": " + e.what(), key);
        }
    }
    for (const auto& [key, text] : sources.edits) {
        const ParamInfo* p = table.find(key);
        const auto index = static_cast<size_t>(p->index);
        if (index < values.enabled.size() && !values.enabled[index])
            out.notes.push_back({NoteKind::DisabledEdit, key + " (\"" + p->label +
                                                             "\") is disabled by the other settings; its value may "
                                                             "have no effect"});
    }
    out.blob = std::move(values.blob);
    out.enabled = std::move(values.enabled);
    return out;
}

} // namespace orvo::cli
