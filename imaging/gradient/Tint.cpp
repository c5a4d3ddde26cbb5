#include "imaging/gradient/Tint.h"

#include "framework/ChannelTraits.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/PixelAccess.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

using fx::Image;
using fx::Rect;

float unitComponent(double c)
{
    return c > 0 ? (c < 1 ? static_cast<float>(c) : 1.0f) : 0.0f;  // NaN -> 0
}

// trunc(full × c') of a tint colour channel.
template <class Traits>
int32_t tintLevel(float c)
{
    return truncToChannel<Traits>(static_cast<float>(Traits::fullScale) * c);
}

// The tint colour's levels for one pixel of one tint hue and saturation. With one tint colour outside
// "Replace" the pixel contributes only its value V (the largest of its levels × 1/full, exactly as
// rgbToHsv finds it), so the colours are tabulated by that level once per call.
template <class Traits>
class TintColour {
public:
    using V = typename Traits::value_type;

    TintColour(float hue, float saturation, TintMode mode)
        : hue_(hue), saturation_(saturation), replace_(mode == TintMode::Replace)
    {
    }
    TintColour(fx::ColorD colour, TintMode mode)
    {
        const Hsv t = rgbToHsv(unitComponent(colour.r), unitComponent(colour.g), unitComponent(colour.b));
        hue_ = t.h;
        saturation_ = t.s;
        replace_ = mode == TintMode::Replace;
        if (!replace_) {
            byValue_.resize(Traits::tableSize);
            for (int32_t level = 0; level < Traits::tableSize; ++level) {
                const std::array<int32_t, 3> rgb =
                    levels(hsvToRgb(hue_, saturation_, static_cast<float>(level) * kInvFullScale<Traits>));
                byValue_[level] = {static_cast<V>(rgb[0]), static_cast<V>(rgb[1]), static_cast<V>(rgb[2])};
            }
        }
    }

    std::array<int32_t, 3> operator()(const int32_t (&c)[3]) const
    {
        if (!byValue_.empty()) {
            const std::array<V, 3>& t = byValue_[std::max({c[0], c[1], c[2]})];
            return {t[0], t[1], t[2]};
        }
        constexpr float inv = kInvFullScale<Traits>;
        const Hsv p = rgbToHsv(static_cast<float>(c[0]) * inv, static_cast<float>(c[1]) * inv,
                               static_cast<float>(c[2]) * inv);
        return levels(hsvToRgb(hue_, replace_ ? p.s : saturation_, p.v));
    }

private:
    static std::array<int32_t, 3> levels(RgbF c)
    {
        return {tintLevel<Traits>(c.r), tintLevel<Traits>(c.g), tintLevel<Traits>(c.b)};
    }

    float hue_ = kUndefinedHue;
    float saturation_ = 0;
    bool replace_ = false;
    std::vector<std::array<V, 3>> byValue_;
};

// What the three entry points share: the weights of the amounts and the highlight key.
template <class Traits>
struct TintAmounts {
    int32_t opacity;     // trunc(opacity × full)
    int32_t highlights;  // trunc(h × full) in "HLS", else 0
    const typename Traits::value_type* key = highlightKey<Traits>();

    TintAmounts(double o, TintMode mode, double h)
        : opacity(truncToChannel<Traits>(o * Traits::fullScale)),
          highlights(mode == TintMode::HLS && h > 0 ? truncToChannel<Traits>(h * Traits::fullScale) : 0)
    {
    }
    // M × trunc(h × full) / full, M the highlight key of levels c (the product mul8, or >> 15 in 16 bits).
    int32_t back(const int32_t (&c)[3]) const { return mul<Traits>(key[luma<Traits>(c[0], c[1], c[2])], highlights); }
};

template <class Traits>
void readLevels(const typename Traits::value_type* p, int32_t (&c)[3])
{
    for (int k = 0; k < 3; ++k)
        c[k] = fx::storedLevel<Traits>(p[k]);
}

// In place over r; weight(c, x, y) gives the pixel's weight (or -1 to leave it), back(c, x, y) how far
// it goes back towards its untinted levels afterwards (0 for not at all), colour(c, x, y) its tint
// colour. A full weight gives the tint colour itself, as the mix would.
template <class Traits, class Weight, class Back, class Colour>
void tintRows(Image& image, const Rect& r, Weight weight, Back back, Colour colour)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = r.left; x < r.right; ++x, p += 4) {
            int32_t c[3];
            readLevels<Traits>(p, c);
            const int32_t w = weight(c, x, y);
            if (w < 0)
                continue;
            const std::array<int32_t, 3> t = colour(c, x, y);
            const int32_t b = back(c, x, y);
            for (int k = 0; k < 3; ++k) {
                const int32_t tinted = w == full ? t[k] : mixLevels<Traits>(c[k], t[k], w);
                p[k] = static_cast<V>(b == 0 ? tinted : mixLevels<Traits>(tinted, c[k], b));
            }
        }
    }
}

Rect clipped(const Rect& rect, const Image& image)
{
    return detail::hasPixels(image) ? fx::clipToImage(rect, image) : Rect{};
}

// rect clipped to the four-channel image and to the one it is read with (a mask or a ramp of the image's
// size and channel width with `channels` channels); std::invalid_argument(what) for other images.
Rect checkedRect(const Image& image, const Image* with, int32_t channels, const Rect& rect, const char* what)
{
    if (image.channels != 4 || (with && (with->channels != channels || with->width != image.width ||
                                         with->height != image.height || with->bytesPerChannel != image.bytesPerChannel)))
        throw std::invalid_argument(what);
    return with ? clipped(clipped(rect, image), *with) : clipped(rect, image);
}

} // namespace

void tintByColor(Image& image, const Rect& rect, fx::ColorD color, double opacity, TintMode mode, double highlights)
{
    const Rect r = checkedRect(image, nullptr, 0, rect, "tintByColor needs a four-channel image");
    if (r.empty())
        return;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        const TintAmounts<Traits> a(opacity, mode, highlights);
        const TintColour<Traits> colour(color, mode);
        tintRows<Traits>(
            image, r, [&](const int32_t(&)[3], int32_t, int32_t) { return a.opacity; },
            [&](const int32_t(&c)[3], int32_t, int32_t) {
                return a.highlights ? a.back(c) : 0;
            },
            [&](const int32_t(&c)[3], int32_t, int32_t) { return colour(c); });
    });
}

void tintByColorMasked(Image& image, const Image& mask, const Rect& rect, fx::ColorD color, double opacity,
                       TintMode mode, double highlights)
{
    const Rect r = checkedRect(image, &mask, 1, rect,
                               "tintByColorMasked needs a four-channel image and a one-channel mask of its size");
    if (r.empty())
        return;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        using V = typename Traits::value_type;
        const TintAmounts<Traits> a(opacity, mode, highlights);
        const TintColour<Traits> colour(color, mode);
        tintRows<Traits>(
            image, r,
            [&](const int32_t(&)[3], int32_t x, int32_t y) {
                const int32_t k = fx::storedLevel<Traits>(mask.rowAs<V>(y)[x]);
                return k == 0 ? -1 : mul<Traits>(k, a.opacity);
            },
            [&](const int32_t(&c)[3], int32_t, int32_t) { return a.highlights ? a.back(c) : 0; },
            [&](const int32_t(&c)[3], int32_t, int32_t) { return colour(c); });
    });
}

void tintByImage(Image& image, const Rect& rect, const Image& ramp, double opacity, TintMode mode, double highlights)
{
    const Rect r = checkedRect(image, &ramp, 4, rect, "tintByImage needs two four-channel images of one size");
    if (r.empty())
        return;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        using V = typename Traits::value_type;
        constexpr int32_t full = Traits::fullScale;
        constexpr float inv = kInvFullScale<Traits>;
        const TintAmounts<Traits> a(opacity, mode, highlights);
        auto rampAt = [&](int32_t x, int32_t y) { return ramp.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(x); };
        tintRows<Traits>(
            image, r,
            [&](const int32_t(&c)[3], int32_t x, int32_t y) {
                const int32_t weight = mul<Traits>(fx::storedLevel<Traits>(rampAt(x, y)[3]), a.opacity);
                return a.highlights ? mul<Traits>(full - a.back(c), weight) : weight;
            },
            [](const int32_t(&)[3], int32_t, int32_t) { return 0; },
            [&](const int32_t(&c)[3], int32_t x, int32_t y) {
                int32_t t[3];
                readLevels<Traits>(rampAt(x, y), t);
                const Hsv h = rgbToHsv(static_cast<float>(t[0]) * inv, static_cast<float>(t[1]) * inv,
                                       static_cast<float>(t[2]) * inv);
                return TintColour<Traits>(h.h, h.s, mode)(c);
            });
    });
}

} // namespace imaging
