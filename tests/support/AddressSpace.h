#pragma once

// A machine out of memory, for real: an address-space limit (RLIMIT_AS) makes every allocation past
// it fail. The sanitizers reserve their shadow memory up front and cannot work under such a limit;
// tests that use it skip there.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace addresstest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kLimitWorks = false;
#else
inline constexpr bool kLimitWorks = true;
#endif
#else
inline constexpr bool kLimitWorks = true;
#endif

inline constexpr const char* kWhyNot = "an address-space limit cannot stand for a lack of memory under the sanitizers";

// Bytes of address space the calling process maps now.
inline std::size_t mappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Limits the calling process's address space to `bytes`; false when that is refused.
inline bool limitAddressSpace(std::size_t bytes)
{
    const struct rlimit limit {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace addresstest
