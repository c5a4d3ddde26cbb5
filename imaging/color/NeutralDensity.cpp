/*
 * Darkens the colour channels of four-channel images in linear light through a per-level lookup
 * table. apply checks the images and clips the rectangle, turns stops into a factor and picks the
 * channel width. It then asks the tables_ cache for that width's table, handing it the factor and
 * a builder, and darken maps every pixel of the rectangle through the result.
 */
#include "imaging/color/NeutralDensity.h"

#include "imaging/color/LinearLight.h"
#include "imaging/pixel/PixelAccess.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace imaging {

namespace {

// trunc(v) limited to the linear range 0..32768 (NaN gives 0).
inline int32_t linearLevel(float v)
{
    if (!(v > 0))
        return 0;
    return v >= 32768.0f ? 32768 : static_cast<int32_t>(v);
}

// Entry i: {the colour level i darkened by factor, the level i's unscaled round trip}.
template <class Traits>
void buildTable(std::array<typename Traits::value_type, 2>* table, float factor)
{
    const auto codec = linearLightCodec<Traits>();
    for (int32_t i = 0; i < Traits::tableSize; ++i) {
        const uint16_t linear = codec.decode[i];
        // Example: at one stop the factor is 0.5, so a level that decodes to linear 20000 maps to
        // encode[10000], while its alpha entry maps to encode[20000].
        table[i] = {codec.encode[linearLevel(static_cast<float>(linear) * factor)], codec.encode[linear]};
    }
}

template <class Traits>
void darken(const fx::Image& src, fx::Image& dst, const fx::Rect& r, const std::array<typename Traits::value_type, 2>* t)
{
    using V = typename Traits::value_type;
    const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(r.left);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* s = src.rowAs<V>(y) + first;
        V* d = dst.rowAs<V>(y) + first;
        for (int32_t x = r.left; x < r.right; ++x, s += 4, d += 4) {
            // All four channels of a pixel are read before any is written, so src and dst may be
            // one image.
            const V c0 = t[fx::storedLevel<Traits>(s[0])][0], c1 = t[fx::storedLevel<Traits>(s[1])][0],
                    c2 = t[fx::storedLevel<Traits>(s[2])][0], a = t[fx::storedLevel<Traits>(s[3])][1];
            d[0] = c0;
            d[1] = c1;
            d[2] = c2;
            d[3] = a;
        }
    }
}

} // namespace

float stopFactor(double stops)
{
    if (std::isnan(stops))
        return 1.0f;
    // Infinite stops give a factor of 0, which sends every colour to encode[0]. Minus infinity
    // gives an infinite factor, which linearLevel turns into 32768 for positive levels and into 0
    // for level 0, whose product is NaN.
    return static_cast<float>(1.0 / std::exp2(stops));
}

void StopDarkening::apply(const fx::Image& src, fx::Image& dst, const fx::Rect& rect, double stops)
{
    if (!detail::hasPixels(src) || !detail::hasPixels(dst))
        return;
    if (src.channels != 4 || dst.channels != 4 || src.bytesPerChannel != dst.bytesPerChannel ||
        src.width != dst.width || src.height != dst.height)
        throw std::invalid_argument("darkenByStops needs two four-channel images of one size and channel width");
    const fx::Rect r = fx::clipToImage(rect, src);
    if (r.empty())
        return;
    const float factor = stopFactor(stops);
    fx::withChannelTraits(src.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        const auto* t = tables_.get<Traits>(factor, [&](auto* table) { buildTable<Traits>(table, factor); });
        darken<Traits>(src, dst, r, t);
    });
}

void darkenByStops(const fx::Image& src, fx::Image& dst, const fx::Rect& rect, double stops)
{
    StopDarkening().apply(src, dst, rect, stops);
}

} // namespace imaging
