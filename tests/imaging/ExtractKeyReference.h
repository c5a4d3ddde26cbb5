#pragma once

// A reference for the "Extract On" key, written from the list's definition rather than shared with
// the engine, and the pixels that tell a careless key from a right one.

#include "framework/Image.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/matte/ExtractKey.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace extractkeytest {

// The key on the levels of a pixel: every stored value read as at most full scale first (a 16-bit
// value above 32768 is not a level), then
//   Luminance  (76 R + 150 G + 29 B) / 255, (9798 R + 19235 G + 3735 B) >> 15
//   Hue        trunc(h × 0.0027777778 × full), & 255 in 8-bit; none (kUndefinedKey) for a grey
//   Saturation trunc(s × full), & 255 in 8-bit
//   Average (R + G + B) / 3; Red, Green, Blue; Cyan (G + B) >> 1; Magenta (B + R) >> 1; Yellow (G + R) >> 1
// with hue and saturation from rgbToHsv of the levels × 0.003921569 or × 2^-15. An index outside the
// list keys on luminance.
inline int32_t referenceKey(bool sixteen, int32_t on, int32_t r, int32_t g, int32_t b)
{
    const int32_t full = sixteen ? 32768 : 255;
    const int32_t R = std::min(r, full), G = std::min(g, full), B = std::min(b, full);
    const float unit = sixteen ? 1.0f / 32768.0f : 0.003921569f;
    const imaging::Hsv hsv = imaging::rgbToHsv(static_cast<float>(R) * unit, static_cast<float>(G) * unit,
                                               static_cast<float>(B) * unit);
    auto index = [&](float v) {
        const auto i = static_cast<int32_t>(v * static_cast<float>(full));
        return sixteen ? i : (i & 255);
    };
    switch (on) {
    case 1: return hsv.h == imaging::kUndefinedHue ? imaging::kUndefinedKey : index(hsv.h * 0.0027777778f);
    case 2: return index(hsv.s);
    case 3: return (R + G + B) / 3;
    case 4: return R;
    case 5: return G;
    case 6: return B;
    case 7: return (G + B) >> 1;
    case 8: return (B + R) >> 1;
    case 9: return (G + R) >> 1;
    default: return sixteen ? (9798 * R + 19235 * G + 3735 * B) >> 15 : (76 * R + 150 * G + 29 * B) / 255;
    }
}

struct KeyPixel {
    int32_t r, g, b;
};

// Pixels where a key computed carelessly goes wrong: levels above 16-bit full scale (alone, mixed, all
// three, turning grey once read as levels), hues just below 360 (red with a trace more blue than
// green), greys without hue, and the channel extremes; then `randomCount` random ones, every fifth
// with green = blue.
template <class Traits>
std::vector<KeyPixel> hostilePixels(int randomCount = 4000)
{
    constexpr int32_t full = Traits::fullScale;
    std::vector<KeyPixel> pixels = {
        {0, 0, 0},        {full, full, full}, {full / 2, full / 2, full / 2}, {1, 1, 1},
        {full, 0, 0},     {0, full, 0},       {0, 0, full},                   {full, 0, 1},
        {full, 1, 2},     {full, 10, 11},     {full - 1, 0, 1},               {200, 100, 50},
        {1, 0, 0},        {0, 1, 1},          {full, full, full - 1},         {full, full - 1, full},
    };
    if constexpr (Traits::sixteenBit) {
        const std::vector<KeyPixel> above = {
            {32769, 32769, 32769}, {65535, 65535, 65535}, {40000, 0, 0},         {65535, 32768, 0},
            {40000, 32768, 32768}, {65535, 40000, 32768}, {32769, 100, 200},     {0, 65535, 1},
            {50000, 60000, 20000}, {65535, 0, 1},         {33000, 32768, 32767}, {1, 2, 65535},
            {60000, 30000, 30001}, {32768, 0, 1},         {32768, 5, 6},         {32768, 32767, 32768},
        };
        pixels.insert(pixels.end(), above.begin(), above.end());
    }
    uint32_t seed = 12345;
    auto next = [&seed](int32_t limit) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(limit + 1));
    };
    const int32_t stored = Traits::sixteenBit ? 65535 : 255;
    for (int i = 0; i < randomCount; ++i) {
        const int32_t r = next(stored), g = next(stored);
        pixels.push_back({r, g, i % 5 == 0 ? g : next(stored)});
    }
    return pixels;
}

// One row of the pixels, alpha 0.
template <class Traits>
fx::ImageRef imageOf(const std::vector<KeyPixel>& pixels)
{
    using V = typename Traits::value_type;
    const auto n = static_cast<int32_t>(pixels.size());
    fx::ImageRef image = fx::makeImage(n, 1, 4, Traits::bytes);
    for (int32_t x = 0; x < n; ++x) {
        V* p = image->template rowAs<V>(0) + 4 * x;
        p[0] = static_cast<V>(pixels[x].r);
        p[1] = static_cast<V>(pixels[x].g);
        p[2] = static_cast<V>(pixels[x].b);
        p[3] = 0;
    }
    return image;
}

} // namespace extractkeytest
