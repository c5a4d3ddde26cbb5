#pragma once

// One run of a filter for the image editor, independent of the editor's API: the values (defaults,
// a preset file or the last-used values, then the settings text), the run through the host core
// on a document, and the exchange of pixel strips between the editor's buffers and the document.

#include "app/cli/Catalogue.h"
#include "app/cli/ValuePreparation.h"
#include "app/core/DescriptorRegistry.h"
#include "app/core/Document.h"
#include "app/core/SampleScale.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo::gimp {

// A run that cannot start: bad settings, an unknown key, an unreadable preset. The message is
// meant for the user as it stands, and names the filter.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "key=value; key=value": items separated by ';', a key and its value by the first '='; spaces
// around keys and values are dropped and empty items skipped. "\;" stands for a ';' inside a value
// and "\\" for a backslash. Throws RunError for an item without a key.
std::vector<std::pair<std::string, std::string>> parseSettings(std::string_view text);

enum class StartValues {
    Defaults, // the filter's defaults, then the preset file when one is given
    LastUsed, // the registry's last-used values (the defaults when there are none)
};

struct RunRequest {
    StartValues start = StartValues::Defaults;
    std::string presetPath;  // may be empty
    std::string settings;    // parseSettings text, applied after the starting values
    bool showDialog = false; // play the values with the filter's dialog shown
    std::filesystem::path registryFolder; // empty: DescriptorRegistry::defaultFolder()
    // Where the filter stores its last-used values: the editor's registry, holding them until the
    // result is merged (DescriptorRegistry::holdChanges); null: the registry of registryFolder.
    DescriptorRegistry* lastUsed = nullptr;
    intptr_t hostWindow = 0;              // the window a dialog is parented to (0: none)
    std::function<void(int32_t done, int32_t total)> progress;
    std::function<bool()> abort;
    // The document as it was before the run, read again from the layer (HostOptions::reloadOriginal).
    std::function<Document()> reloadOriginal;
    // Said when the run's read of the registry found it damaged (it is set aside).
    std::function<void(const std::string&)> warning;
};

// The values a run plays, prepared before any pixel is touched, as orvo apply prepares them.
using PreparedValues = cli::PreparedValues;

// Throws RunError with the message orvo apply gives for the same mistake, led by the filter's name
// where the message does not name it.
PreparedValues prepareValues(cli::Catalogue& catalogue, const cli::CatalogueFilter& filter, const RunRequest& request);

enum class RunStatus { Done, Cancelled, Failed };

struct RunOutcome {
    RunStatus status = RunStatus::Done;
    std::string message; // why it failed
};

// Runs the filter over the document's filter rectangle with the band height orvo apply uses. A
// failed or cancelled run leaves the document as it was.
RunOutcome runOnDocument(cli::Catalogue& catalogue, const cli::CatalogueFilter& filter, const PreparedValues& values,
                         const RunRequest& request, Document& document);

// 16-bit editor samples (0..65535) and the host's 16-bit levels (0..32768), mapped as the image
// files map them: every host level survives the round trip.
inline constexpr auto& hostLevelFrom16 = fileToDocument16;
inline constexpr auto& hostLevelTo16 = documentToFile16;

// Pixel strips in the editor's work format: four samples a pixel (R, G, B, alpha), 8-bit samples
// for an 8-bit document, 16-bit (0..65535) for a 16-bit one; rows `stride` bytes apart.
struct Strip {
    void* pixels = nullptr;
    size_t stride = 0;
    int32_t left = 0, top = 0, width = 0, height = 0; // in document coordinates
};

// Copies the strip's colour samples into the document (mapped to host levels at 16 bits).
void loadStrip(Document& document, const Strip& strip);

// Turns a strip read from the editor's unchanged drawable into the output: a pixel whose colour the
// document holds unchanged keeps its samples exactly; any other gets the document's colour, its
// alpha kept. changed[i] (i = row × width + column) is set for the pixels that got new samples.
// Returns how many did.
size_t composeStrip(const Document& document, const Strip& strip, std::vector<uint8_t>& changed);

} // namespace orvo::gimp
