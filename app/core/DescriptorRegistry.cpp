/*
 * Keeps descriptors by key in memory and stores the persistent ones in one file that several
 * processes may share. The constructor reads the file under a lock on its folder. Each persistent
 * change from put or erase is recorded in touched_ and, unless changes are held, goes to save.
 * save locks the folder, reloads the file's current entries, applies only the touched keys and
 * writes the result atomically. It then takes in entries that other processes wrote. A file that
 * cannot be parsed is renamed aside by load instead of being written over.
 */
#include "app/core/DescriptorRegistry.h"

#include "app/core/SafeFile.h"
#include "framework/AtomicFile.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvo {

namespace {
constexpr char kMagic[8] = {'O', 'R', 'V', 'O', 'R', 'E', 'G', '1'};
constexpr std::uintmax_t kMaxFileSize = 256u << 20;
} // namespace

// An empty variable counts as unset, so with XDG_CONFIG_HOME set to "" the HOME fallback is used.
std::filesystem::path DescriptorRegistry::defaultFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::filesystem::path(xdg) / "orvo";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::filesystem::path(home) / ".config" / "orvo";
    return {};
}

namespace {

// An exclusive advisory lock on the registry's folder (no extra file is needed) for the life of
// the object; without a folder to lock, nothing is locked.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // flock blocks until other holders release the folder, and it is retried when a signal
        // interrupts the wait.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    // A copy would close the same descriptor twice and release the lock early, so copying is not
    // allowed.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

} // namespace

// Every check is written as bytes.size() - pos < n. pos never passes the size, so the subtraction
// cannot wrap where pos + n could. For example, the 8 magic bytes followed by a count of 0 leave
// pos at 12, equal to the size, and give an empty map.
std::optional<std::map<std::string, Descriptor>> DescriptorRegistry::parseFile(std::span<const uint8_t> bytes)
{
    std::map<std::string, Descriptor> entries;
    size_t pos = sizeof kMagic;
    if (bytes.size() < pos + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const uint32_t count = readLE32(bytes.data() + pos);
    pos += 4;
    // count is not bounded up front, but each entry needs at least 8 bytes, so a large count in a
    // short file fails at the first short read.
    for (uint32_t n = 0; n < count; ++n) {
        if (bytes.size() - pos < 4)
            return std::nullopt;
        const uint32_t keyLength = readLE32(bytes.data() + pos);
        pos += 4;
        if (bytes.size() - pos < keyLength)
            return std::nullopt;
        std::string key(reinterpret_cast<const char*>(bytes.data() + pos), keyLength);
        pos += keyLength;
        if (bytes.size() - pos < 4)
            return std::nullopt;
        const uint32_t length = readLE32(bytes.data() + pos);
        pos += 4;
        if (bytes.size() - pos < length)
            return std::nullopt;
        auto d = Descriptor::parse(bytes.subspan(pos, length));
        if (!d)
            return std::nullopt;
        pos += length;
        // A key that appears twice keeps the later descriptor.
        entries[std::move(key)] = std::move(*d);
    }
    // Trailing bytes after the last entry make the whole file malformed.
    if (pos != bytes.size())
        return std::nullopt;
    return entries;
}

// The map iterates in key order, so the same entries always produce the same bytes.
std::vector<uint8_t> DescriptorRegistry::serializeFile(const std::map<std::string, Descriptor>& entries)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    appendLE32(out, static_cast<uint32_t>(entries.size()));
    for (const auto& [key, d] : entries) {
        appendLE32(out, static_cast<uint32_t>(key.size()));
        out.insert(out.end(), key.begin(), key.end());
        const auto bytes = d.serialize();
        appendLE32(out, static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Returns true with an empty map when the file is absent, including when exists reports an error.
// Every entry that is read is marked persistent.
bool DescriptorRegistry::load(std::map<std::string, Entry>& entries, std::string& message) const
{
    entries.clear();
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
        return true;
    // Only a regular file of a bounded size is read (a pipe would block or never end, a device or a
    // huge file would fill the memory); anything else is kept aside like a malformed file.
    std::string why = file_.string() + ": registry file is malformed";
    try {
        const std::vector<uint8_t> bytes = readBoundedFile(file_.string(), kMaxFileSize, "registry");
        if (auto parsed = parseFile(bytes)) {
            for (auto& [key, d] : *parsed)
                entries[key] = Entry{std::move(d), true};
            return true;
        }
    } catch (const FileProblem& e) {
        why = e.what();
    }
    entries.clear();
    // Kept aside, never silently replaced: the next write would lose every other filter's values.
    std::filesystem::path aside;
    // This takes the first free name from .damaged-1 to .damaged-999. symlink_status counts a
    // dangling link as taken.
    for (int n = 1; n < 1000; ++n) {
        aside = file_;
        aside += ".damaged-" + std::to_string(n);
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec)))
            break;
    }
    if (std::rename(file_.c_str(), aside.c_str()) == 0)
        message = why + "; kept as " + aside.filename().string() + ", starting with no last-used values";
    else
        message = why + "; ignored (it could not be renamed aside: " + std::strerror(errno) + ")";
    return false;
}

// The lock is held while load may rename the file aside, so this does not overlap another
// process's save.
DescriptorRegistry::DescriptorRegistry(std::filesystem::path folder) : file_(std::move(folder) / kFileName)
{
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
        return;
    FolderLock lock(file_.parent_path());
    load(entries_, loadMessage_);
}

// The pointer refers into entries_ and stays valid until the key is erased. A later put of the
// same key changes what it points to.
const Descriptor* DescriptorRegistry::find(const std::string& key) const
{
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.descriptor;
}

bool DescriptorRegistry::put(const std::string& key, const Descriptor& d, bool persistent, std::string* error)
{
    // operator[] inserts a non-persistent entry for a new key, so wasPersistent is false for it. A
    // non-persistent put over a persistent entry is recorded as false, which removes the key from
    // the file.
    Entry& e = entries_[key];
    const bool wasPersistent = e.persistent;
    e = Entry{d, persistent};
    if (!persistent && !wasPersistent)
        return true;
    touched_[key] = persistent;
    return held_ || save(error);
}

bool DescriptorRegistry::erase(const std::string& key, std::string* error)
{
    auto it = entries_.find(key);
    if (it == entries_.end())
        return false;
    const bool wasPersistent = it->second.persistent;
    entries_.erase(it);
    if (!wasPersistent)
        return true;
    touched_[key] = false;
    return held_ || save(error);
}

// held_ is cleared before saving, so later changes are written at once even if this write fails.
bool DescriptorRegistry::saveHeldChanges(std::string* error)
{
    held_ = false;
    return touched_.empty() || save(error);
}

bool DescriptorRegistry::save(std::string* error)
{
    // Every failure is recorded in saveError_, whether or not the caller passed error.
    auto failed = [&](std::string message) {
        saveError_ = message;
        if (error)
            *error = std::move(message);
        return false;
    };
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec)
        return failed(file_.parent_path().string() + ": cannot create folder: " + ec.message());
    // Read-modify-write under the lock: the file's current entries, with this registry's changes.
    FolderLock lock(file_.parent_path());
    std::map<std::string, Entry> merged;
    std::string message;
    // When the file was renamed aside, it no longer exists and a fresh file is written from this
    // registry's touched keys. loadMessage_ keeps the first message it received.
    if (!load(merged, message)) {
        if (loadMessage_.empty())
            loadMessage_ = message;
        // What could not be set aside is not written over either.
        if (std::filesystem::exists(std::filesystem::symlink_status(file_, ec)))
            return failed(message);
    }
    // touched_ is never cleared, so each save applies again every key this registry has changed.
    for (const auto& [key, persistent] : touched_) {
        const auto it = entries_.find(key);
        if (persistent && it != entries_.end())
            merged[key] = it->second;
        else
            merged.erase(key);
    }
    // Only descriptors are written, because everything in the file is persistent.
    std::map<std::string, Descriptor> kept;
    for (const auto& [key, e] : merged)
        kept.emplace(key, e.descriptor);
    const std::vector<uint8_t> out = serializeFile(kept);
    // A registry file that is a symbolic link (kept with the user's other settings) stays one.
    std::string target;
    try {
        target = linkTarget(file_.string());
    } catch (const FileProblem& e) {
        return failed(e.what());
    }
    std::string why;
    if (!fx::writeFileAtomically(target.c_str(), out.data(), out.size(), &why))
        return failed(why);
    // What the other processes wrote meanwhile is seen from now on.
    for (auto& [key, e] : merged) {
        const auto it = entries_.find(key);
        if (!touched_.count(key) && (it == entries_.end() || it->second.persistent))
            entries_[key] = std::move(e);
    }
    return true;
}

} // namespace orvo
