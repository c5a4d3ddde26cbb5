#pragma once

// Files read and written on a user's behalf, safely: inputs only when they are regular files of a
// bounded size; outputs replaced atomically without changing what the name is (a symbolic link
// keeps pointing at its target, which is replaced; an existing file keeps its permission bits, and
// its owner and group where the process may keep them; a file the user could not write is not
// replaced).

#include "framework/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace orvo {

struct FileProblem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a path names before it is opened for reading. Throws FileProblem, naming the path and the
// reason, when it is missing, unreadable, a folder, or not a regular file (pipes, devices and
// sockets have no size to check and may never end). Returns the file's size.
std::uint64_t checkRegularFile(const std::string& path, const char* what);

// Opens a regular file for reading (O_CLOEXEC): a descriptor the caller closes. Throws FileProblem
// for everything checkRegularFile refuses, also when the name changed to such a file meanwhile.
int openRegularFile(const std::string& path, const char* what);

// Reads a regular file of at most maxBytes bytes (checked before anything is read). Throws
// FileProblem for everything checkRegularFile refuses and for larger files.
std::vector<std::uint8_t> readBoundedFile(const std::string& path, std::size_t maxBytes, const char* what);

// True when name is one file name of a folder: not empty, not "." or "..", without a '/'.
bool isPlainFileName(std::string_view name);

// The file that writing to `path` replaces: the final target of a symbolic link (a dangling link's
// target is created), else path itself.
struct OutputTarget {
    std::string path;        // what is written (beside it the temporary)
    bool exists = false;
};

// What writing to path replaces so that a symbolic link stays one: the final target of a chain of
// links (a dangling link's target), else path itself. Throws FileProblem for a link that cannot be
// read or a chain of more than 40.
std::string linkTarget(const std::string& path);

// Checks, before any work, that path can be written: a name each part of which fits the file
// system, an existing folder that the user can write, not a folder itself, and an existing file
// that the user could write. Throws FileProblem with the reason.
OutputTarget checkOutput(const std::string& path);

// The temporary beside the target, created with the existing file's permission bits, owner and
// group (fx::AtomicFile). Throws FileProblem when it cannot be created.
std::unique_ptr<fx::AtomicFile> openReplacement(const OutputTarget& target);

// What tells one version of a file from another: the file it is and when it was last written. The
// change time is set by every write and cannot be put back, as the modification time can.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The version of the file path names (links followed), or of an open file. Throws FileProblem
// when it cannot be examined.
FileVersion fileVersion(const std::string& path);
FileVersion fileVersion(int fd, const std::string& path);

// True when a and b name the same existing file, or the same path once links are followed.
bool sameFile(const std::string& a, const std::string& b);

} // namespace orvo
