#pragma once

#include "framework/Image.h"
#include "imaging/pixel/Arithmetic.h"

#include <cstdint>

// The combine modes of two levels and the overlay combine. 8-bit channels hold 0..255, 16-bit
// channels hold 0..32768 (0x8000 is full scale).
namespace imaging {

// The combine modes offered as a list parameter; the list stores the index.
enum class BlendMode : int32_t {
    TextureOnly = 0,
    Add,
    Subtract,
    Multiply,
    Screen,
    Difference,
    Darken,
    Lighten,
};
inline constexpr int32_t kBlendModeCount = 8;
inline constexpr const char* const kBlendModeLabels[kBlendModeCount] = {
    "Texture Only", "Add", "Subtract", "Multiply", "Screen", "Difference", "Darken", "Lighten",
};

// f(a, b) of one mode; "Texture Only" and unknown indices return b.
template <class Traits>
constexpr int32_t blend(int32_t mode, int32_t a, int32_t b)
{
    constexpr int32_t full = Traits::fullScale;
    switch (static_cast<BlendMode>(mode)) {
    case BlendMode::Add:
        return a + b <= full ? a + b : full;
    case BlendMode::Subtract:
        return a > b ? a - b : 0;
    case BlendMode::Multiply:
        return mul<Traits>(a, b);
    case BlendMode::Screen:
        return screen<Traits>(a, b);
    case BlendMode::Difference:
        // a + b - 2ab / full, the product divided as one (64-bit so that 32768 * 32768 * 2 fits).
        return a + b - static_cast<int32_t>(2 * static_cast<int64_t>(a) * b / full);
    case BlendMode::Darken:
        return a < b ? a : b;
    case BlendMode::Lighten:
        return a > b ? a : b;
    case BlendMode::TextureOnly:
    default:
        return b;
    }
}

// Every pixel of `second` becomes f(a, b) with a from `first`, b from `second`. Both one-channel
// images of one size and channel width (std::invalid_argument otherwise). Mode 0 ("Texture Only")
// and indices outside the list leave `second` unchanged.
void combineImages(int32_t mode, const fx::Image& first, fx::Image& second);

// The overlay combine of a base level with a blend level (integer divisions, truncating):
//   8-bit:  base < 128     -> 2 * base * blend / 255
//           otherwise      -> 255 - (511 - 2 * base) * (255 - blend) / 255
//   16-bit: base <= 0x3FFF -> 2 * base * blend / 32768
//           otherwise      -> 32768 - 2 * (32768 - base) * (32768 - blend) / 32768
// Both levels are valid channel values (0..max); the result is one too.
template <class Traits>
constexpr int32_t overlay(int32_t base, int32_t blend)
{
    if constexpr (Traits::sixteenBit) {
        if (base <= 0x3FFF)
            return 2 * base * blend / 32768;
        return 32768 - 2 * (32768 - base) * (32768 - blend) / 32768;
    } else {
        if (base < 128)
            return 2 * base * blend / 255;
        return 255 - (511 - 2 * base) * (255 - blend) / 255;
    }
}

} // namespace imaging
