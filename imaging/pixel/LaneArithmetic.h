#pragma once

#include "framework/ChannelTraits.h"

#include <cstdint>

// The channel arithmetic of Arithmetic.h on 16-bit lanes, for loops the compiler vectorises: every
// operand is a level (0..255 or 0..32768), so it fits an unsigned 16-bit lane in both channel widths
// and eight of them share a 128-bit register. Each function gives exactly the value of its
// counterpart on levels.
namespace imaging::lane {

// A stored value read as a level: 8-bit values as they are; 16-bit values above 32768 as 32768,
// computed from the sign bit (a plain min would widen the lane, the unsigned 16-bit min not being a
// baseline instruction).
template <class Traits>
inline uint16_t level(uint16_t v)
{
    if constexpr (Traits::sixteenBit) {
        const auto above = static_cast<uint16_t>(static_cast<int16_t>(v) >> 15);  // all ones from 32768 on
        return static_cast<uint16_t>((v & ~above) | (0x8000 & above));
    } else {
        return v;
    }
}

// mul of two levels: a × b / 255 (the product fits 16 bits), or (a × b) >> 15 put together from the
// low and the high half of the 32-bit product, (high << 1) | (low >> 15).
template <class Traits>
inline uint16_t mul(uint16_t a, uint16_t b)
{
    if constexpr (Traits::sixteenBit) {
        const auto low = static_cast<uint16_t>(a * b);
        const auto high = static_cast<uint16_t>((static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16);
        return static_cast<uint16_t>((high << 1) | (low >> 15));
    } else {
        return static_cast<uint16_t>(static_cast<uint16_t>(a * b) / 255);
    }
}

// screen of two levels, a + b − mul(a, b), summed as a + (b − mul(a, b)) so that no step leaves the
// lane (mul(a, b) <= b); the result is a level.
template <class Traits>
inline uint16_t screen(uint16_t a, uint16_t b)
{
    return static_cast<uint16_t>(a + static_cast<uint16_t>(b - mul<Traits>(a, b)));
}

} // namespace imaging::lane
