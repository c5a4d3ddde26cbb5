/*
 * ZeroedBlock hands out zero-filled memory. On Linux, a block of 2 MiB or more is an anonymous
 * mapping aligned to a 2 MiB boundary, and a smaller block comes from calloc. mapping_ records
 * which of the two release must undo.
 */
#include "app/core/ZeroedBlock.h"

#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvo {

namespace {

#if defined(__linux__)
// Blocks from this size on are mapped on their own, aligned to (and rounded up to) huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
#endif

} // namespace

ZeroedBlock::ZeroedBlock(std::size_t size) : size_(size)
{
#if defined(__linux__)
    if (size >= kHugePage) {
        // Rounds up to whole huge pages, then maps one page more so the start can be moved up to a
        // boundary. For example, 5 MiB rounds to 6 MiB and the mapping is 8 MiB.
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        mappingSize_ = rounded + kHugePage;
        void* p = ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        mapping_ = p;
        const auto base = reinterpret_cast<std::uintptr_t>(p);
        // Aligns data_ upward inside the mapping; the extra page ensures that rounded bytes still
        // fit past the aligned start.
        data_ = reinterpret_cast<uint8_t*>((base + kHugePage - 1) / kHugePage * kHugePage);
#if defined(MADV_HUGEPAGE)
        // Advice only: without huge pages the block works the same.
        ::madvise(data_, rounded, MADV_HUGEPAGE);
#endif
        return;
    }
#endif
    // A size of 0 still gets one byte, so the block is non-null and tests true.
    data_ = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!data_)
        throw std::bad_alloc();
}

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)), mappingSize_(std::exchange(other.mappingSize_, 0))
{
}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
    }
    return *this;
}

ZeroedBlock::~ZeroedBlock() { release(); }

void ZeroedBlock::release()
{
#if defined(__linux__)
    if (mapping_) {
        ::munmap(mapping_, mappingSize_);
        mapping_ = nullptr;
        data_ = nullptr;
        return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
}

} // namespace orvo
