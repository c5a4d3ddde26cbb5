#pragma once

// The values a filter run plays, prepared one way for every host (orvo apply, the GIMP plug-in):
// the starting values (the filter's defaults, a preset file or the registry's last-used values),
// then the edits (key and value text) applied in order through the module, as its dialog applies
// them. A mistake is a ValuePreparationError of a kind; each host says it its own way (orvo with an
// exit code, the editor with a failed call and its message). What the user may want to know but
// is no mistake comes back as notes of a kind.

#include "app/cli/Catalogue.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvo::cli {

enum class Start {
    Defaults, // the filter's defaults
    Preset,   // a preset file: a parameter blob, or text the module reads (lines of "key value")
    LastUsed, // the registry's last-used values (the defaults when there are none)
};

struct ValueSources {
    Start start = Start::Defaults;
    std::string presetPath;               // Start::Preset
    std::filesystem::path registryFolder; // Start::LastUsed; empty: DescriptorRegistry::defaultFolder()
    std::vector<std::pair<std::string, std::string>> edits; // key and value text, in order
};

enum class ValueProblem {
    NoDescription,    // the module does not describe the filter
    PresetUnreadable, // missing, unreadable, a folder, not a regular file, too large
    NotAPreset,       // empty, truncated, or bytes that are neither a blob nor text
    NotForThisFilter, // a preset the module refuses for this filter
    MissingFile,      // the starting values name an ImageFile that is not in its folder
    UnknownKey,       // an edit names no settable parameter of the filter
    BadValue,         // an edit's value is not of its parameter's kind or range, or names no file of its folder
    EditRefused,      // the module refused an edit
};

// The message is meant for the user as it stands; key is the edit's key where there is one.
struct ValuePreparationError : std::runtime_error {
    ValuePreparationError(ValueProblem problem, const std::string& message, std::string key = {})
        : std::runtime_error(message), problem(problem), key(std::move(key))
    {
    }
    ValueProblem problem;
    std::string key;
};

enum class NoteKind {
    RegistryDamaged,     // reading the last-used values found the registry damaged and set it aside
    NoLastUsedValues,    // none stored for the filter yet: the defaults
    OtherFiltersValues,  // those stored under the filter's key belong to another filter: the defaults
    DisabledEdit,        // an edit of a parameter the other values leave disabled
};

struct ValueNote {
    NoteKind kind;
    std::string text;
};

struct PreparedValues {
    FilterTable table;
    std::vector<uint8_t> blob;
    std::vector<uint8_t> enabled; // by parameter index, after the edits
    std::vector<ValueNote> notes;
    std::filesystem::path registryFile; // the registry read for Start::LastUsed
};

// Throws ValuePreparationError.
PreparedValues prepareValues(Catalogue& catalogue, const CatalogueFilter& filter, const ValueSources& sources);

// A preset file's bytes: a regular file of at most fx::MaxPresetFileSize bytes (only its size is
// looked at before the read), holding a parameter blob of its full length or text. Throws
// ValuePreparationError (PresetUnreadable, NotAPreset).
std::vector<uint8_t> readPresetFile(const std::string& path);

// The value of an ImageFile parameter names a file of the module's folder for it, as the dialog
// stores it: the name alone, at most 63 characters. Throws ValuePreparationError of `problem` with
// the folder's files listed; `where` starts the message (empty for none).
void checkImageFileName(const CatalogueFilter& filter, const ParamInfo& p, const std::string& name,
                        ValueProblem problem, const std::string& where = {});

} // namespace orvo::cli
