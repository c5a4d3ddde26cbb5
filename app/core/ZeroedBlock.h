#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

// A zero-filled block of memory for pixels: documents and the buffers the host lends to plug-ins.
// A large block is mapped straight from the system, which zero-fills its pages as they are first
// touched; on Linux it is mapped in huge pages where the system offers them, so a 24-megapixel
// document faults a few dozen times instead of some 25 000. Move-only.
class ZeroedBlock {
public:
    ZeroedBlock() = default;
    // Throws std::bad_alloc when the system has no memory for it.
    explicit ZeroedBlock(std::size_t size);
    ZeroedBlock(ZeroedBlock&& other) noexcept;
    ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;
    ~ZeroedBlock();

    uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void release();

    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // the system mapping data_ lies in, when mapped
    std::size_t mappingSize_ = 0;
};

} // namespace orvo
