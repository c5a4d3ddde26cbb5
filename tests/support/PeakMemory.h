#pragma once

// How far a piece of work raises the process's peak resident size, measured in a child process so
// that neither the test's earlier work nor the work's own memory stays in the count.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace fxtest {

// The growth in KB of the peak resident size while `work` runs in a forked child; -1 when the child
// could not be made or did not end normally (an exception out of `work` ends it abnormally).
template <class Work>
long peakGrowthKb(Work&& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(fds[0]);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        try {
            work();
        } catch (...) {
            _exit(2);
        }
        ::getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        const bool written = ::write(fds[1], &grown, sizeof grown) == static_cast<ssize_t>(sizeof grown);
        _exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    long grown = -1;
    const bool read = ::read(fds[0], &grown, sizeof grown) == static_cast<ssize_t>(sizeof grown);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? grown : -1;
}

} // namespace fxtest
