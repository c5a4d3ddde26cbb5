/*
 * Inputs are read only when they are regular files, and output paths are checked before any work
 * so that a later atomic replacement can go ahead; every refusal is thrown as FileProblem with the
 * path and a reason. Reading goes checkRegularFile, then openRegularFile, which checks the opened
 * descriptor again, then readBoundedFile, which caps the size and reads to the end. Writing goes
 * checkOutput, which follows links through linkTarget and checks the folder and any existing file,
 * then openReplacement on the OutputTarget it returned. fileVersion captures identity and times
 * from stat for comparison with ==, and no state is kept between calls.
 */
#include "app/core/SafeFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo {

namespace fs = std::filesystem;

namespace {

// Returns the part before the last slash: "a/b/c" gives "a/b", "/c" gives "/", and "c" with no
// slash gives ".".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void problem(const std::string& path, const std::string& why) { throw FileProblem(path + ": " + why); }

// Closes the descriptor when an exception leaves the scope; a function hands the descriptor on by
// setting fd back to -1.
struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// stat follows symbolic links, so a link to a regular file passes and its target's size is
// returned.
std::uint64_t checkRegularFile(const std::string& path, const char* what)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        problem(path, std::string("cannot open the ") + what + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        problem(path, std::string("is a folder, not ") + (std::strcmp(what, "image") == 0 ? "an " : "a ") + what +
                          " file");
    if (!S_ISREG(st.st_mode))
        problem(path, std::string("is not a regular file (pipes, devices and sockets are not read; save the ") +
                          what + " to a file first)");
    return static_cast<std::uint64_t>(st.st_size);
}

int openRegularFile(const std::string& path, const char* what)
{
    checkRegularFile(path, what);
    FdCloser d;
    // O_NONBLOCK keeps the open from waiting on a pipe that was put in place after the check; the
    // fstat below then refuses it.
    d.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (d.fd < 0)
        problem(path, std::string("cannot open the ") + what + ": " + std::strerror(errno));
    // The name may have changed between the checks and the open: judge what was opened.
    struct stat st {};
    if (::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem(path, std::string("is not a regular file"));
    // Clears d.fd so that FdCloser does not close the descriptor being returned.
    return std::exchange(d.fd, -1);
}

std::vector<std::uint8_t> readBoundedFile(const std::string& path, std::size_t maxBytes, const char* what)
{
    FdCloser d{openRegularFile(path, what)};
    struct stat st {};
    // The size is taken from the opened descriptor, not from the earlier stat of the name, so the
    // limit applies to what is actually read.
    if (::fstat(d.fd, &st) != 0)
        problem(path, std::string("cannot read the ") + what + ": " + std::strerror(errno));
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        problem(path, std::string("is too large for a ") + what + " (" + std::to_string(st.st_size) +
                          " bytes; at most " + std::to_string(maxBytes) + ")");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // Reads at most the size seen at open: a file that grows afterwards is cut there, and one that
    // shrinks ends early at the n == 0 break.
    while (done < bytes.size()) {
        const ssize_t n = ::read(d.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            problem(path, std::string("cannot read the ") + what + ": " + std::strerror(errno));
        if (n == 0)
            break; // shrank meanwhile: what is there
        done += static_cast<std::size_t>(n);
    }
    // Drops the unread tail when the file came out shorter than its recorded size.
    bytes.resize(done);
    return bytes;
}

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

OutputTarget checkOutput(const std::string& path)
{
    if (path.empty())
        problem(path, "empty output name");
    if (path.back() == '/')
        problem(path, "is a folder name, not a file name");
    // Each part of the name must fit the file system (checked now, not after a long render).
    std::size_t start = 0;
    // Splits on '/'; an empty part between two slashes has length 0 and passes. For "a/bb", the
    // parts have lengths 1 and 2.
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash - start > NAME_MAX)
            problem(path.substr(0, 40) + "...", "the file name is too long (" + std::to_string(slash - start) +
                                                    " characters in one part; at most " +
                                                    std::to_string(NAME_MAX) + ")");
        start = slash + 1;
    }
    // At PATH_MAX characters the path plus its terminating NUL no longer fit, so equality is
    // refused as well.
    if (path.size() >= PATH_MAX)
        problem(path.substr(0, 40) + "...", "the path is too long");

    OutputTarget t;
    // A symbolic link stays one: its final target is replaced.
    t.path = linkTarget(path);

    // The folder is taken from the resolved target, because that is where the temporary file is
    // created.
    const std::string folder = folderOf(t.path);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0)
        problem(path, "cannot write into its folder: " + std::string(std::strerror(errno)));
    if (!S_ISDIR(fst.st_mode))
        problem(path, "cannot write into its folder: " + folder + " is not a folder");
    // X_OK is needed as well as W_OK: creating and renaming entries in a folder requires search
    // permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        problem(path, "cannot write into its folder: " + std::string(std::strerror(errno)));

    struct stat st {};
    if (::stat(t.path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            problem(path, "is a folder");
        if (!S_ISREG(st.st_mode))
            problem(path, "is not a regular file; it is not replaced");
        // A file the user could not write is not replaced through the folder's permission.
        if (::access(t.path.c_str(), W_OK) != 0)
            problem(path, "the existing file is not writable (" + std::string(std::strerror(errno)) +
                              "); it is not replaced");
        t.exists = true;
    }
    return t;
}

// The error text comes from fx::AtomicFile and is thrown unchanged, without the path prefix that
// problem adds.
std::unique_ptr<fx::AtomicFile> openReplacement(const OutputTarget& target)
{
    auto file = std::make_unique<fx::AtomicFile>(target.path);
    std::string error;
    if (!file->open(&error))
        throw FileProblem(error);
    return file;
}

std::string linkTarget(const std::string& path)
{
    std::string target = path;
    std::error_code ec;
    // is_symlink is false for a path that does not exist, so a chain ends at a dangling link's
    // target and that target is returned.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            problem(path, "cannot read the link: " + ec.message());
        // A relative link is resolved against the folder of the link that holds it, not against
        // the working directory.
        target = link.is_absolute() ? link.string() : (fs::path(folderOf(target)) / link).string();
    }
    // Reached only after 40 hops; if the name is still a link at that point, the chain counts as
    // too long.
    if (fs::is_symlink(target, ec))
        problem(path, "too many levels of symbolic links");
    return target;
}

namespace {

// The change time is kept next to the modification time because a write always updates it and it
// cannot be set back.
FileVersion versionOf(const struct stat& st)
{
    return {st.st_dev,
            st.st_ino,
            st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec),
            static_cast<std::int64_t>(st.st_ctim.tv_sec),
            static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

} // namespace

FileVersion fileVersion(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        problem(path, std::string("cannot be examined: ") + std::strerror(errno));
    return versionOf(st);
}

FileVersion fileVersion(int fd, const std::string& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        problem(path, std::string("cannot be examined: ") + std::strerror(errno));
    return versionOf(st);
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // equivalent needs both files to exist; otherwise ec is set and the check falls through to
    // comparing paths.
    if (fs::equivalent(a, b, ec))
        return true;
    // weakly_canonical also resolves paths whose final parts do not exist yet, so an output not
    // yet written can still match.
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec)
        return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

} // namespace orvo
