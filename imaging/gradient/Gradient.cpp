/*
 * Draws perspective gradients and runs mask-driven pixel operations on one-channel masks and
 * four-channel images. GradientMap::set turns the settings' corner quad into a projective map, and
 * at() sends an image pixel to clamped (u, v) ramp coordinates. makeGradientMask and makeColorRamp
 * check the channel count, clip and zero the rect, set the map, then draw each pixel from one ramp
 * coordinate. The remaining entry points check channel counts and sizes (throwing
 * std::invalid_argument), clip the rect to every image involved, and pick the channel traits from
 * sixteenBit() before running their per-pixel template.
 */
#include "imaging/gradient/Gradient.h"

#include "framework/ChannelTraits.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/PixelAccess.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

using fx::Image;
using fx::Rect;

float clampUnit(float v)
{
    return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;  // NaN -> 0
}

// Any index outside the enum's range falls back to TopToBottom.
GradientDirection directionOf(int32_t index)
{
    return index >= 0 && index <= static_cast<int32_t>(GradientDirection::RightToLeft)
        ? static_cast<GradientDirection>(index)
        : GradientDirection::TopToBottom;
}

// The coordinate a direction's ramp runs along: u across, v down.
float rampCoordinate(const GradientMap::UV& uv, GradientDirection d)
{
    return d == GradientDirection::LeftToRight || d == GradientDirection::RightToLeft ? uv.u : uv.v;
}
// The ramp runs from full at coordinate 1 to 0 at coordinate 0.
bool reversed(GradientDirection d)
{
    return d == GradientDirection::BottomToTop || d == GradientDirection::RightToLeft;
}

void zeroRect(Image& image, const Rect& r)
{
    // Only r's columns are cleared in each row, so pixels outside the rect keep their values.
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * image.bytesPerPixel;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memset(image.row(y) + static_cast<std::size_t>(r.left) * image.bytesPerPixel, 0, bytes);
}

// The map is queried in the image's bounds coordinates, hence the bounds offset added to each
// local pixel. For example, t = 0.25 gives a quarter of full when the direction is reversed and
// three quarters otherwise, truncated.
template <class Traits>
void drawMask(Image& mask, const GradientMap& map, GradientDirection d, const Rect& r)
{
    using V = typename Traits::value_type;
    const auto full = static_cast<float>(Traits::fullScale);
    const bool down = reversed(d);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* m = mask.rowAs<V>(y);
        for (int32_t x = r.left; x < r.right; ++x) {
            const float t = rampCoordinate(map.at(mask.bounds.left + x, mask.bounds.top + y), d);
            m[x] = static_cast<V>(full * (down ? t : 1.0f - t));
        }
    }
}

template <class Traits>
void drawRamp(Image& ramp, const GradientMap& map, GradientDirection d, std::span<const RampColor> colors,
              const Rect& r)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const auto n = static_cast<int32_t>(colors.size());
    std::vector<std::array<int32_t, 4>> samples(colors.size());
    for (int32_t k = 0; k < n; ++k) {
        // A reversed direction reads the colours back to front, so the ramp always runs from
        // samples[0] at coordinate 0.
        const RampColor& c = colors[reversed(d) ? n - 1 - k : k];
        samples[k] = {truncToChannel<Traits>(c.r * full), truncToChannel<Traits>(c.g * full),
                      truncToChannel<Traits>(c.b * full), truncToChannel<Traits>(c.a * full)};
    }
    const auto steps = static_cast<float>(n - 1);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = ramp.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = r.left; x < r.right; ++x, p += 4) {
            const float t = rampCoordinate(map.at(ramp.bounds.left + x, ramp.bounds.top + y), d) * steps;
            // Example with three colours: coordinate 0.75 gives t = 1.5, k = 1, f = 0.5, halfway
            // between samples 1 and 2. At coordinate 1, t = 2 and the clamp keeps k = 2 with f =
            // 0. A single colour gives steps = 0, so every pixel is sample 0.
            const auto k = std::min(static_cast<int32_t>(t), n - 1);  // t >= 0: the floor
            const float f = t - static_cast<float>(k);
            const auto& a = samples[k];
            const auto& b = samples[std::min(k + 1, n - 1)];
            // All four channels, alpha included, are interpolated.
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<V>((1.0f - f) * static_cast<float>(a[c]) + f * static_cast<float>(b[c]));
        }
    }
}

// Only the three colour channels of dst are written; its alpha channel keeps whatever it held. The
// mask pointer steps by one value per pixel, the others by four.
template <class Traits>
void blend(const Image& unprocessed, const Image& processed, const Image& mask, Image& dst, const Rect& r)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* u = unprocessed.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* p = processed.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* m = mask.rowAs<V>(y) + r.left;
        V* d = dst.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = 0; x < r.width(); ++x, u += 4, p += 4, d += 4) {
            const int32_t w = mul<Traits>(fx::storedLevel<Traits>(m[x]), full);
            for (int c = 0; c < 3; ++c) {
                const int32_t uc = fx::storedLevel<Traits>(u[c]), pc = fx::storedLevel<Traits>(p[c]);
                d[c] = static_cast<V>(mixLevels<Traits>(uc, pc, w));
            }
        }
    }
}

template <class Traits>
void darken(Image& image, const Image& mask, const Rect& r, int32_t k)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* m = mask.rowAs<V>(y) + r.left;
        for (int32_t x = 0; x < r.width(); ++x, p += 4) {
            const int32_t mx = fx::storedLevel<Traits>(m[x]);
            // A zero mask leaves the pixel untouched. Otherwise the colour channels are scaled by
            // full minus mask times k, and alpha is left as it is.
            if (mx == 0)
                continue;
            const int32_t t = full - mul<Traits>(mx, k);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<V>(mul<Traits>(fx::storedLevel<Traits>(p[c]), t));
        }
    }
}

// Unlike the other loops, these row pointers start at column 0 and are indexed by absolute x.
template <class Traits>
void product(const Image& matte, const Image& gradient, Image& dst, const Rect& r, double a)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* m = matte.rowAs<V>(y);
        const V* g = gradient.rowAs<V>(y);
        V* d = dst.rowAs<V>(y);
        for (int32_t x = r.left; x < r.right; ++x) {
            // a scales the matte before it is subtracted from full, so a = 0 passes the gradient
            // through unchanged.
            const int32_t spared = truncToChannel<Traits>(a * fx::storedLevel<Traits>(m[x]));
            d[x] = static_cast<V>(mul<Traits>(full - spared, fx::storedLevel<Traits>(g[x])));
        }
    }
}

template <class Traits>
void keyHighlights(const Image& image, Image& matte, const Rect& r)
{
    using V = typename Traits::value_type;
    const V* key = highlightKey<Traits>();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        V* m = matte.rowAs<V>(y) + r.left;
        // The matte value is a lookup into the highlight key table, indexed by the luma of the
        // pixel's red, green and blue levels.
        for (int32_t x = 0; x < r.width(); ++x, p += 4)
            m[x] = key[luma<Traits>(fx::storedLevel<Traits>(p[0]), fx::storedLevel<Traits>(p[1]),
                                    fx::storedLevel<Traits>(p[2]))];
    }
}

bool sameSize(const Image& a, const Image& b)
{
    // Channel counts are not compared here; callers check them separately.
    return a.width == b.width && a.height == b.height && a.bytesPerChannel == b.bytesPerChannel;
}

// rect clipped to the image, or empty when the image holds no pixels.
Rect clipped(const Rect& rect, const Image& image)
{
    return detail::hasPixels(image) ? fx::clipToImage(rect, image) : Rect{};
}

// The start of a mask or ramp: the rect clipped to the image and zeroed, and the map of the settings.
Rect startDrawing(Image& image, int32_t channels, const Rect& rect, const GradientSettings& settings, GradientMap& map)
{
    if (image.channels != channels)
        throw std::invalid_argument(channels == 1 ? "a gradient mask needs a one-channel image"
                                                  : "a colour ramp needs a four-channel image");
    const Rect r = clipped(rect, image);
    // When the clipped rect is empty, the map is never set and the caller returns before drawing.
    if (!r.empty()) {
        zeroRect(image, r);
        map.set(settings);
    }
    return r;
}

} // namespace

// ---- The map ------------------------------------------------------------------------------------

bool GradientMap::set(const GradientSettings& s)
{
    // The margin e = (1 - size) / 2 in double from the double size; only the corners -e and 1 + e
    // handed to the single-precision map are rounded to float.
    const double e = (1.0 - s.size) / 2.0;
    const auto lo = static_cast<float>(-e);
    const auto hi = static_cast<float>(1.0 + e);
    Quad quad;
    for (int k = 0; k < 4; ++k)
        quad[k] = {static_cast<float>(s.corners[k].x), static_cast<float>(s.corners[k].y)};
    // Example: size 0.5 gives e = 0.25, so the quad spans -0.25..1.25. After clamping, the ramp
    // covers only the middle two thirds of the quad (from 1/6 to 5/6 of the way across), and the
    // outer parts hold 0 or 1.
    const std::optional<Matrix3> map = quadToRect(quad, lo, lo, hi, hi);
    // On failure, valid_ turns false and the previous matrix stays in m_ unused.
    valid_ = map.has_value();
    if (valid_)
        m_ = *map;
    return valid_;
}

GradientMap::UV GradientMap::at(int32_t x, int32_t y) const
{
    // An invalid map puts every pixel at coordinate (0, 0).
    if (!valid_)
        return {};
    const auto px = static_cast<float>(x), py = static_cast<float>(y);
    const auto& m = m_.m;
    // The pixel is a row vector multiplied by m, then divided by w. Points outside the quad clamp
    // to 0 or 1, and a NaN quotient becomes 0.
    const float u = px * m[0][0] + py * m[1][0] + m[2][0];
    const float v = px * m[0][1] + py * m[1][1] + m[2][1];
    const float w = px * m[0][2] + py * m[1][2] + m[2][2];
    return {clampUnit(u / w), clampUnit(v / w)};
}

// ---- Mask and ramp ------------------------------------------------------------------------------

void makeGradientMask(Image& mask, const GradientSettings& settings, const Rect& rect)
{
    GradientMap map;
    const Rect r = startDrawing(mask, 1, rect, settings, map);
    // The rect has already been zeroed, so an invalid map leaves it all 0.
    if (r.empty() || !map.valid())
        return;
    fx::withChannelTraits(mask.sixteenBit(), [&](auto traits) {
        drawMask<decltype(traits)>(mask, map, directionOf(settings.direction), r);
    });
}

void makeColorRamp(Image& ramp, std::span<const RampColor> colors, const GradientSettings& settings, const Rect& rect)
{
    GradientMap map;
    const Rect r = startDrawing(ramp, 4, rect, settings, map);
    // An empty colour list or an invalid map leaves the clipped rect zeroed.
    if (r.empty() || !map.valid() || colors.empty())
        return;
    fx::withChannelTraits(ramp.sixteenBit(), [&](auto traits) {
        drawRamp<decltype(traits)>(ramp, map, directionOf(settings.direction), colors, r);
    });
}

// ---- Mask helpers -------------------------------------------------------------------------------

void blendByMask(const Image& unprocessed, const Image& processed, const Image& mask, Image& dst, const Rect& rect)
{
    if (unprocessed.channels != 4 || processed.channels != 4 || dst.channels != 4 || mask.channels != 1 ||
        !sameSize(unprocessed, processed) || !sameSize(unprocessed, dst) || !sameSize(unprocessed, mask))
        throw std::invalid_argument("blendByMask needs three four-channel images and a one-channel mask of one size");
    // The images already share one size, so each clip mostly guards against a rect running off the
    // pixels.
    const Rect r = clipped(clipped(clipped(clipped(rect, dst), unprocessed), processed), mask);
    if (r.empty())
        return;
    fx::withChannelTraits(dst.sixteenBit(), [&](auto traits) {
        blend<decltype(traits)>(unprocessed, processed, mask, dst, r);
    });
}

void ndDarken(Image& image, const Image& mask, const Rect& rect, double amount)
{
    if (image.channels != 4 || mask.channels != 1 || !sameSize(image, mask))
        throw std::invalid_argument("ndDarken needs a four-channel image and a one-channel mask of one size");
    const Rect r = clipped(clipped(rect, image), mask);
    if (r.empty())
        return;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        // For example, amount 0.5 makes k half of full, and a full mask then scales the colour
        // channels by about half.
        darken<Traits>(image, mask, r, truncToChannel<Traits>(amount * Traits::fullScale));
    });
}

void maskProduct(const Image& matte, const Image& gradient, Image& dst, const Rect& rect, double a)
{
    if (matte.channels != 1 || gradient.channels != 1 || dst.channels != 1 || !sameSize(matte, gradient) ||
        !sameSize(matte, dst))
        throw std::invalid_argument("maskProduct needs three one-channel images of one size");
    const Rect r = clipped(clipped(clipped(rect, dst), matte), gradient);
    if (r.empty())
        return;
    fx::withChannelTraits(dst.sixteenBit(), [&](auto traits) { product<decltype(traits)>(matte, gradient, dst, r, a); });
}

fx::ImageRef highlightMatte(const Image& image, const Rect& rect)
{
    if (image.channels != 4)
        throw std::invalid_argument("highlightMatte needs a four-channel image");
    // The matte takes the image's bounds, and the whole matte is zeroed, so pixels outside the
    // rect stay 0. An image with no pixels returns the empty matte as made.
    fx::ImageRef matte = fx::makeImage(image.width, image.height, 1, image.bytesPerChannel);
    matte->bounds = image.bounds;
    if (!detail::hasPixels(*matte))
        return matte;
    zeroRect(*matte, {0, 0, matte->height, matte->width});
    const Rect r = clipped(rect, image);
    if (r.empty())
        return matte;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) { keyHighlights<decltype(traits)>(image, *matte, r); });
    return matte;
}

} // namespace imaging
