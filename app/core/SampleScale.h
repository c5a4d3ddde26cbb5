#pragma once

// Samples of other scales and the host's levels. 16-bit files and editors hold 0..65535, the host
// 0..32768: v' = (v * 32768 + 32767) / 65535 in and v = (v' * 65535 + 16384) / 32768 out (integer
// divisions), so every host level survives the round trip; a value above 32768 leaves as full
// scale. 8-bit samples enter a 16-bit document as (v * 32768 + 127) / 255 and leave it as
// (v' * 255 + 16384) / 32768.

#include <algorithm>
#include <cstdint>

namespace orvo {

constexpr uint16_t fileToDocument16(uint32_t v) { return static_cast<uint16_t>((v * 32768u + 32767u) / 65535u); }
constexpr uint16_t documentToFile16(uint32_t v)
{
    return static_cast<uint16_t>((std::min(v, 32768u) * 65535u + 16384u) / 32768u);
}
constexpr uint16_t widen8To16(uint32_t v) { return static_cast<uint16_t>((v * 32768u + 127u) / 255u); }
constexpr uint8_t narrow16To8(uint32_t v) { return static_cast<uint8_t>((v * 255u + 16384u) / 32768u); }

} // namespace orvo
