/*
 * Replaces a file by rename. open() creates a temporary beside the target with O_EXCL, copies over
 * the existing file's owner, group and mode, and wraps it in a stdio stream. commit() flushes,
 * syncs, closes and renames it over the target. Every failure goes through fail(), which records
 * the message and calls discard() to close and unlink the temporary. created_ marks a temporary
 * that must be removed, and commit() clears it once the rename has taken the temporary's name
 * away.
 */
#include "framework/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fx {

namespace {

std::string temporaryNameBeside(const std::string& path)
{
    // Atomic so that threads of one process draw distinct numbers; the pid keeps processes apart.
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.find_last_of('/');
    // A path without a slash puts the temporary in the current directory, e.g. "a.png" gives
    // ".orvo-<pid>-0.tmp".
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + ".orvo-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

} // namespace

int AtomicFile::keepOwnerAndMode(int fd)
{
    struct stat st {};
    // stat follows a symbolic link, so the owner and mode read are those of the file it points to.
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0; // a new file: the usual owner and permissions
    links_ = st.st_nlink;
    // The owner first (a change of owner clears the set-id bits). Only an administrator may give a
    // file away, and anyone may keep the group when they belong to it; otherwise (EPERM, or EINVAL
    // for an owner this user namespace cannot name) the new file is the writer's, as a copy is.
    const auto mayNot = [] { return errno == EPERM || errno == EINVAL; };
    // No chown is needed when owner and group already match the writer's, which a new file has.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (!mayNot())
            return errno;
        // A uid of -1 leaves the owner as it is and only tries to set the group.
        if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 && !mayNot())
            return errno;
    }
    // This runs after the chown, which may clear set-id bits. 07777 keeps the permission, set-id
    // and sticky bits and drops the type bits, and unlike open()'s 0666 it is not filtered by the
    // umask.
    return ::fchmod(fd, st.st_mode & 07777) != 0 ? errno : 0;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(std::string* error, const char* what, int err)
{
    if (error)
        *error = path_ + ": " + what + (err ? std::string(": ") + std::strerror(err) : "");
    discard();
    return false;
}

bool AtomicFile::open(std::string* error)
{
    if (path_.empty())
        return fail(error, "invalid file name", 0);
    if (path_.back() == '/')
        return fail(error, "is a folder name", 0);
    int fd = -1;
    // O_EXCL fails with EEXIST when the name is taken, so only that error moves on to the next
    // name, for at most 100 tries.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = temporaryNameBeside(path_);
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            const int err = errno;
            temp_.clear();
            return fail(error, "cannot create temporary file", err);
        }
    }
    if (fd < 0) {
        temp_.clear();
        return fail(error, "cannot create temporary file", EEXIST);
    }
    // Set before keepOwnerAndMode so that its failure unlinks the temporary through discard().
    created_ = true;
    if (const int err = keepOwnerAndMode(fd)) {
        ::close(fd);
        return fail(error, "cannot keep the file's permissions", err);
    }
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        const int err = errno;
        ::close(fd);
        return fail(error, "cannot open temporary file", err);
    }
    return true;
}

bool AtomicFile::commit(std::string* error)
{
    if (!created_)
        return fail(error, "not opened", 0);
    const char* step = nullptr;
    int err = 0;
    if (stream_) {
        // fflush moves stdio's buffer to the kernel and fsync moves it to disk, both before the
        // rename, so path never names a file whose data is not yet written.
        if (std::fflush(stream_) != 0)
            step = "cannot write", err = errno;
        else if (::fsync(::fileno(stream_)) != 0)
            step = "cannot flush", err = errno;
        // fclose always runs, but an earlier step's error is the one reported.
        if (std::fclose(stream_) != 0 && !step)
            step = "cannot close", err = errno;
        // Nulled before any fail() so that discard() does not close the stream a second time.
        stream_ = nullptr;
    } else {
        // Written by name by a library that closed it: sync it through a new descriptor.
        const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            step = "cannot flush", err = errno;
        if (fd >= 0)
            ::close(fd);
    }
    if (!step && std::rename(temp_.c_str(), path_.c_str()) != 0)
        step = "cannot replace", err = errno;
    if (step)
        return fail(error, step, err);
    // The temporary's name no longer exists, so the destructor's discard() must not unlink it.
    created_ = false;
    temp_.clear();
    return true;
}

void AtomicFile::closeStream()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

void AtomicFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (created_) {
        ::unlink(temp_.c_str());
        created_ = false;
    }
}

bool writeFileAtomically(const char* path, const void* bytes, std::size_t size, std::string* error)
{
    if (!path || !*path || (!bytes && size > 0)) {
        if (error)
            *error = std::string(path ? path : "") + ": invalid file name or data";
        return false;
    }
    AtomicFile file(path);
    if (!file.open(error))
        return false;
    // The temporary is not removed here; the destructor's discard() unlinks it on return.
    if (size > 0 && std::fwrite(bytes, 1, size, file.stream()) != size) {
        const int err = errno;
        if (error)
            *error = std::string(path) + ": cannot write: " + std::strerror(err);
        return false;
    }
    return file.commit(error);
}

} // namespace fx
