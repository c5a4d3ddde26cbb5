/*
 * Replaces the global operator new and delete so that, while armed, every allocation is counted
 * and the one numbered gFailAt throws std::bad_alloc. A FailingAllocation arms the counter when it
 * is constructed and disarms it when destroyed; count() and failed() read the shared state.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

bool gArmed = false;
std::size_t gCount = 0;
std::size_t gFailAt = 0;

void* allocate(std::size_t size)
{
    // The count only advances while armed, so it holds the allocations made since construction;
    // with gFailAt 0 the comparison never matches, because the incremented count is at least 1.
    if (gArmed && ++gCount == gFailAt)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace alloctest {

FailingAllocation::FailingAllocation(std::size_t failAt)
{
    gCount = 0;
    gFailAt = failAt;
    gArmed = true;
}

FailingAllocation::~FailingAllocation()
{
    gArmed = false;
}

std::size_t FailingAllocation::count() const
{
    return gCount;
}

bool FailingAllocation::failed() const
{
    return gFailAt != 0 && gCount >= gFailAt;
}

} // namespace alloctest
