#pragma once

// The "Extract On" key: the one level of a pixel that a matte or a zone weight is looked up by,
// computed from the pixel's R, G and B for one of ten channels. 8-bit channels hold 0..255, 16-bit
// channels hold 0..32768; a stored 16-bit value above 32768 is not a channel level and is read as
// 32768 before anything else, so every key is a level of the pixel's colour and indexes a table of
// 256 or 32769 entries.
//
//     withExtractKey<Traits>(extractOn, [&](auto key) {
//         for (...) m[x] = lookUp(key(p[0], p[1], p[2]));   // inlined, no call through a pointer
//     });

#include "framework/ChannelTraits.h"
#include "imaging/color/ColorPrimitives.h"

#include <cstdint>

namespace imaging {

// The channel a key is computed on; a list parameter stores the index.
enum class ExtractOn : int32_t {
    Luminance = 0,
    Hue,
    Saturation,
    Average,
    Red,
    Green,
    Blue,
    Cyan,
    Magenta,
    Yellow,
};
inline constexpr int32_t kExtractOnCount = 10;
inline constexpr const char* const kExtractOnLabels[kExtractOnCount] = {
    "Luminance", "Hue", "Saturation", "Average", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow",
};

// The hue key of a pixel without hue (a grey, saturation 0). Each caller decides what that means: the
// matte extraction gives such pixels a matte of 0, a zone weight reads them at level 0.
inline constexpr int32_t kUndefinedKey = -1;

namespace extractkey {

// trunc(unit × full) of a unit quantity (a hue / 360 or a saturation). For the levels of a pixel the
// product stays within 0..full (a hue is below 360, a saturation at most 1); the limit only keeps the
// contract of a table index.
template <class Traits>
constexpr int32_t unitLevel(float unit)
{
    const auto i = static_cast<int32_t>(unit * static_cast<float>(Traits::fullScale));
    return i < 0 ? 0 : (i > Traits::fullScale ? Traits::fullScale : i);
}

template <class Traits>
Hsv hsvOf(int32_t r, int32_t g, int32_t b)
{
    constexpr float inv = kInvFullScale<Traits>;
    return rgbToHsv(static_cast<float>(fx::storedLevel<Traits>(r)) * inv, static_cast<float>(fx::storedLevel<Traits>(g)) * inv,
                    static_cast<float>(fx::storedLevel<Traits>(b)) * inv);
}

} // namespace extractkey

// Calls f with the key function of an "Extract On" index (an index outside the list keys on
// luminance): key(r, g, b) of stored channel values is, on their levels R, G, B,
//   Luminance  luma8 / luma16 (76 R + 150 G + 29 B) / 255, (9798 R + 19235 G + 3735 B) >> 15
//   Hue        trunc(h × 0.0027777778 × full), h in degrees from rgbToHsv; kUndefinedKey for a grey
//   Saturation trunc(s × full)
//   Average    (R + G + B) / 3
//   Red, Green, Blue  that level
//   Cyan (G + B) / 2, Magenta (R + B) / 2, Yellow (R + G) / 2
// Hue and saturation are computed in single precision from the levels × 1/255 (0.003921569) or
// × 2^-15. Every key but kUndefinedKey lies in 0..full.
template <class Traits, class F>
void withExtractKey(int32_t extractOn, F&& f)
{
    switch (static_cast<ExtractOn>(extractOn)) {
    case ExtractOn::Hue:
        return f([](int32_t r, int32_t g, int32_t b) -> int32_t {
            const Hsv hsv = extractkey::hsvOf<Traits>(r, g, b);
            if (hsv.h == kUndefinedHue)
                return kUndefinedKey;
            return extractkey::unitLevel<Traits>(hsv.h * 0.0027777778f);
        });
    case ExtractOn::Saturation:
        return f([](int32_t r, int32_t g, int32_t b) -> int32_t {
            return extractkey::unitLevel<Traits>(extractkey::hsvOf<Traits>(r, g, b).s);
        });
    case ExtractOn::Average:
        return f([](int32_t r, int32_t g, int32_t b) -> int32_t {
            return (fx::storedLevel<Traits>(r) + fx::storedLevel<Traits>(g) + fx::storedLevel<Traits>(b)) / 3;
        });
    case ExtractOn::Red: return f([](int32_t r, int32_t, int32_t) -> int32_t { return fx::storedLevel<Traits>(r); });
    case ExtractOn::Green: return f([](int32_t, int32_t g, int32_t) -> int32_t { return fx::storedLevel<Traits>(g); });
    case ExtractOn::Blue: return f([](int32_t, int32_t, int32_t b) -> int32_t { return fx::storedLevel<Traits>(b); });
    case ExtractOn::Cyan:
        return f([](int32_t, int32_t g, int32_t b) -> int32_t { return (fx::storedLevel<Traits>(g) + fx::storedLevel<Traits>(b)) / 2; });
    case ExtractOn::Magenta:
        return f([](int32_t r, int32_t, int32_t b) -> int32_t { return (fx::storedLevel<Traits>(r) + fx::storedLevel<Traits>(b)) / 2; });
    case ExtractOn::Yellow:
        return f([](int32_t r, int32_t g, int32_t) -> int32_t { return (fx::storedLevel<Traits>(r) + fx::storedLevel<Traits>(g)) / 2; });
    case ExtractOn::Luminance:
    default:
        return f([](int32_t r, int32_t g, int32_t b) -> int32_t {
            return luma<Traits>(fx::storedLevel<Traits>(r), fx::storedLevel<Traits>(g), fx::storedLevel<Traits>(b));
        });
    }
}

} // namespace imaging
