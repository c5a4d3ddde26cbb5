/*
 * Implements the three colour operations declared in ColorOps.h. Each public entry point returns
 * early on an empty image or on amounts that change nothing, requires four channels, clips the
 * rect, and picks the 8-bit or 16-bit channel traits through fx::withChannelTraits before calling
 * a template for that width. warmCool scales red and blue by opposite factors, and hueSaturation
 * sends each pixel through HSV and back. tone builds one lookup table or three and applies them.
 * toneAdjust runs the hue/saturation pass before the tone pass, so the tables act on pixels that
 * are already shifted.
 */
#include "imaging/color/ColorOps.h"

#include "framework/ChannelTraits.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/Lut.h"
#include "imaging/pixel/PixelAccess.h"
#include "imaging/pixel/PixelWords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

using detail::hasPixels;
using fx::Image;
using fx::Rect;

// truncToChannel of factor × v in single precision, v read as a level and the product held within
// 0..full before the truncation (NaN gives 0). A 16-bit value above full scale counts as full scale,
// fx::storedLevel's rule taken on the float (exact for every stored value), so that the compiler
// vectorises the loop.
template <class Traits>
inline uint32_t scaledLevel(float factor, uint32_t v)
{
    constexpr float full = Traits::fullScale;
    // Clamping v first makes a 16-bit stored value above 0x8000 count as full scale. For example,
    // 40000 is read as 32768.
    const float s = factor * std::min(static_cast<float>(v), full);
    // Comparisons with NaN are false, so NaN lands on 0. Example for 8 bits: factor 1.2 and v =
    // 250 give 300, which is held at 255; factor 0.7 and v = 100 give 70.
    const float held = s > 0 ? (s < full ? s : full) : 0.0f;
    return static_cast<uint32_t>(static_cast<int32_t>(held));
}

// Whole pixels at a time (PixelWord) where the byte order allows, so that the loop vectorises;
// otherwise value by value.
template <class Traits>
void warmCool(Image& image, const Rect& r, float blueFactor, float redFactor)
{
    using V = typename Traits::value_type;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const int32_t pixels = r.width();
        // Here the red and blue levels come from one whole-pixel load, and green and alpha go back
        // unchanged through the same word.
        if constexpr (kPixelWords) {
            for (int32_t x = 0; x < pixels; ++x) {
                auto px = PixelWord<Traits>::load(p + 4 * x);
                px.setRedBlue(scaledLevel<Traits>(redFactor, px.red()), scaledLevel<Traits>(blueFactor, px.blue()));
                px.store(p + 4 * x);
            }
        } else {
            // Index 0 is red and index 2 is blue; green at 1 and alpha at 3 are never touched.
            for (int32_t x = 0; x < pixels; ++x, p += 4) {
                p[2] = static_cast<V>(scaledLevel<Traits>(blueFactor, p[2]));
                p[0] = static_cast<V>(scaledLevel<Traits>(redFactor, p[0]));
            }
        }
    }
}

template <class Traits>
void hueSaturation(Image& image, const Rect& r, double hueDegrees, double saturation)
{
    using V = typename Traits::value_type;
    constexpr float toUnit = kInvFullScale<Traits>;
    constexpr float toChannel = static_cast<float>(Traits::fullScale);
    // The factor stays in double, so the product with hsv.s is taken in double before it is
    // narrowed.
    const double satFactor = saturation + 1;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = r.left; x < r.right; ++x, p += 4) {
            // Stored values read as levels; a pixel left alone keeps them.
            Hsv hsv = rgbToHsv(static_cast<float>(fx::storedLevel<Traits>(p[0])) * toUnit,
                               static_cast<float>(fx::storedLevel<Traits>(p[1])) * toUnit,
                               static_cast<float>(fx::storedLevel<Traits>(p[2])) * toUnit);
            // Greys keep their stored bytes exactly, including 16-bit values above full scale,
            // because nothing is written back for them.
            if (hsv.h == kUndefinedHue)
                continue;
            if (hueDegrees != 0) {
                // The sum in double, stored in single precision; the wrap is on the stored hue.
                hsv.h = static_cast<float>(hsv.h + hueDegrees);
                // Example: hue 350 with a shift of +30 gives 380, which becomes 20; hue 10 with a
                // shift of -30 gives -20, which becomes 340.
                if (hsv.h < 0)
                    hsv.h += 360;
                else if (hsv.h > 360)
                    hsv.h -= 360;
            }
            if (saturation != 0)
                hsv.s = std::min(1.0f, std::max(0.0f, static_cast<float>(satFactor * hsv.s)));
            const RgbF rgb = hsvToRgb(hsv.h, hsv.s, hsv.v);
            p[0] = truncToChannel<Traits>(rgb.r * toChannel);
            p[1] = truncToChannel<Traits>(rgb.g * toChannel);
            p[2] = truncToChannel<Traits>(rgb.b * toChannel);
        }
    }
}

// The tables go through applyLut and gainLut, whose overloads match V.
template <class Traits>
void tone(Image& image, const Rect& r, double brightness, double contrast, double gamma, double red,
          double green, double blue, bool multiplyGains)
{
    using V = typename Traits::value_type;
    constexpr std::size_t n = Traits::tableSize;
    // A single shared table is enough only when the gains are additive and all zero. Any other
    // combination allocates room for separate R, G and B tables.
    std::vector<V> tables(multiplyGains || red != 0 || green != 0 || blue != 0 ? 3 * n : n);
    buildToneTable<Traits>(tables.data(), brightness, contrast, gamma);
    if (tables.size() == n) {
        applyLut(image, r, tables.data(), tables.data(), tables.data());
        return;
    }
    // The tone table is copied into the green and blue slots before any gain is applied. Applying
    // red's gain first would carry it into the copies.
    std::copy(tables.begin(), tables.begin() + n, tables.begin() + n);
    std::copy(tables.begin(), tables.begin() + n, tables.begin() + 2 * n);
    gainLut(tables.data(), red, multiplyGains);
    gainLut(tables.data() + n, green, multiplyGains);
    gainLut(tables.data() + 2 * n, blue, multiplyGains);
    applyLut(image, r, tables.data(), tables.data() + n, tables.data() + 2 * n);
}

} // namespace

void warmCoolShift(Image& image, const Rect& rect, double x)
{
    // x = 0 returns before the channel check, so a zero shift on an image that does not have four
    // channels does not throw.
    if (x == 0 || !hasPixels(image))
        return;
    if (image.channels != 4)
        throw std::invalid_argument("warmCoolShift needs a four-channel image");
    const float blueFactor = static_cast<float>(1 + x);
    const float redFactor = static_cast<float>(1 - x);
    const Rect r = fx::clipToImage(rect, image);
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        warmCool<decltype(traits)>(image, r, blueFactor, redFactor);
    });
}

void hueSaturationShift(Image& image, const Rect& rect, double hueDegrees, double saturation)
{
    // Both amounts being zero returns before the channel check, as in warmCoolShift.
    if ((hueDegrees == 0 && saturation == 0) || !hasPixels(image))
        return;
    if (image.channels != 4)
        throw std::invalid_argument("hueSaturationShift needs a four-channel image");
    const Rect r = fx::clipToImage(rect, image);
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        hueSaturation<decltype(traits)>(image, r, hueDegrees, saturation);
    });
}

void toneAdjust(Image& image, const Rect& rect, double hueDegrees, double saturation, double brightness,
                double contrast, double gamma, double red, double green, double blue, bool multiplyGains)
{
    if (!hasPixels(image))
        return;
    // The channel check comes before the hue/saturation call, so toneAdjust throws on a
    // three-channel image even when the hue and saturation are zero.
    if (image.channels != 4)
        throw std::invalid_argument("toneAdjust needs a four-channel image");
    hueSaturationShift(image, rect, hueDegrees, saturation);
    const Rect r = fx::clipToImage(rect, image);
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        tone<decltype(traits)>(image, r, brightness, contrast, gamma, red, green, blue, multiplyGains);
    });
}

} // namespace imaging
