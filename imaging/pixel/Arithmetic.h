#pragma once

#include "framework/ChannelTraits.h"

#include <cstdint>

// Integer channel arithmetic shared by every engine and effect: products, screens, widening of 8-bit
// levels and truncation to the channel range. 8-bit channels hold 0..255, 16-bit channels hold
// 0..32768 (0x8000 is full scale).
namespace imaging {

// a * b / 255, truncating signed 32-bit division.
constexpr int32_t mul8(int32_t a, int32_t b) { return a * b / 255; }
// (a * b) >> 15.
constexpr int32_t mul16(int32_t a, int32_t b) { return (a * b) >> 15; }
constexpr int32_t screen8(int32_t a, int32_t b) { return a + b - mul8(a, b); }
constexpr int32_t screen16(int32_t a, int32_t b) { return a + b - a * b / 32768; }

template <class Traits>
constexpr int32_t mul(int32_t a, int32_t b)
{
    if constexpr (Traits::sixteenBit)
        return mul16(a, b);
    else
        return mul8(a, b);
}

template <class Traits>
constexpr int32_t screen(int32_t a, int32_t b)
{
    if constexpr (Traits::sixteenBit)
        return screen16(a, b);
    else
        return screen8(a, b);
}

// trunc(v * 128.5 + 0.5): 0 -> 0, 128 -> 16448, 255 -> 32768.
constexpr int32_t widen8to16(int32_t v) { return static_cast<int32_t>(v * 128.5 + 0.5); }

// trunc(v) limited to the channel range; NaN and negative values give 0.
template <class Traits>
inline typename Traits::value_type truncToChannel(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= Traits::fullScale)
        return static_cast<typename Traits::value_type>(Traits::fullScale);
    return static_cast<typename Traits::value_type>(v);
}

} // namespace imaging
