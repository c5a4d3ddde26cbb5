#pragma once

#include "app/core/Descriptor.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>
#include <string>

namespace orvo {

// The host's descriptor registry: descriptors by key (a filter's scripting GUID text). Persistent
// entries are kept in one file, rewritten atomically on every change. Several processes may share
// the file: each change is a read-modify-write under an advisory lock on the folder, which merges
// this registry's changed keys into the file's current entries (two runs of different filters both
// keep their entries).
//
// File format (little-endian): "ORVOREG1", uint32 entry count, then per entry uint32 key length,
// the key bytes, uint32 descriptor length and the descriptor in Descriptor::serialize form.
class DescriptorRegistry {
public:
    // The default folder: $XDG_CONFIG_HOME/orvo, else $HOME/.config/orvo (empty when neither is set).
    static std::filesystem::path defaultFolder();
    static constexpr const char* kFileName = "registry";

    // Loads folder/registry when it exists. Only a regular file of at most 256 MiB is read; one
    // that is malformed, unreadable, too large or no regular file (a pipe, a device, a folder) is
    // renamed aside (registry.damaged-N), so that no other filter's values are lost by the next
    // write, the registry starts empty and loadMessage() says why. A file that cannot be renamed
    // aside is not written over.
    explicit DescriptorRegistry(std::filesystem::path folder);

    const std::filesystem::path& file() const { return file_; }
    const std::string& loadMessage() const { return loadMessage_; }
    // Why the last write of the file failed; empty when every write succeeded.
    const std::string& saveError() const { return saveError_; }

    // The file's content: its entries, or nullopt when the bytes are not a well-formed registry
    // file (every length is checked); and the bytes of a file holding entries.
    static std::optional<std::map<std::string, Descriptor>> parseFile(std::span<const uint8_t> bytes);
    static std::vector<uint8_t> serializeFile(const std::map<std::string, Descriptor>& entries);

    const Descriptor* find(const std::string& key) const;
    // Stores a copy; a persistent entry (or replacing one) rewrites the file. Returns false with
    // error set when the file could not be written (the entry is kept in memory).
    bool put(const std::string& key, const Descriptor& d, bool persistent, std::string* error = nullptr);
    bool erase(const std::string& key, std::string* error = nullptr);

    // From now on persistent changes are kept in memory (put and erase succeed without a write)
    // until saveHeldChanges() writes them: a host records a run's last-used values only once the
    // run's result is in place, and a run that fails leaves the file as it was.
    void holdChanges() { held_ = true; }
    // Writes the changes held so far (nothing when there are none) and stops holding them. False
    // with error set (and saveError()) when the file could not be written.
    bool saveHeldChanges(std::string* error = nullptr);

private:
    struct Entry {
        Descriptor descriptor;
        bool persistent = false;
    };
    bool save(std::string* error);
    // The persistent entries of the file as it is now; false when it is malformed (then renamed
    // aside, with message set) or unreadable.
    bool load(std::map<std::string, Entry>& entries, std::string& message) const;
    std::filesystem::path file_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, bool> touched_; // keys changed by this registry: persistent afterwards?
    std::string loadMessage_;
    std::string saveError_;
    bool held_ = false;
};

} // namespace orvo
