#pragma once

// Running out of memory on demand: while a FailingAllocation is alive, the allocations made through
// operator new are counted and the one numbered failAt (from 1) throws std::bad_alloc, as an
// exhausted heap would. failAt 0 only counts. The test binary's operator new is replaced for this
// (FailingAllocation.cpp); without a FailingAllocation alive it allocates as the library's does.

#include <cstddef>

namespace alloctest {

class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t failAt);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Allocations asked for so far, the failed one included.
    std::size_t count() const;
    // Whether the allocation numbered failAt was asked for (and failed).
    bool failed() const;
};

} // namespace alloctest
