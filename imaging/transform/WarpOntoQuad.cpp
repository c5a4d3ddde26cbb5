/*
 * Stretches a whole source image onto a destination quad, tile by tile. warpOntoQuad checks that
 * both images share one channel layout, clips the requested rectangle to the destination and
 * builds one projective matrix from destination pixels to source coordinates. The matrix sends the
 * quad onto the source's unit square grown by the margin. warp then maps each destination row
 * through that matrix, limits the positions to the source and mixes four neighbouring pixels
 * bilinearly in stored levels. The channel traits pick the 8-bit or 16-bit element type.
 */
#include "imaging/transform/WarpOntoQuad.h"

#include "framework/ChannelTraits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

// 0..1; NaN counts as 0.
float unitClamp(float v)
{
    // Any comparison with NaN is false, so NaN takes the 0 branch; 1.3 passes v > 0, fails v < 1
    // and gives 1.
    return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
}

// The integer part of a non-negative position and its fraction; at or past the last pixel both taps
// are the last pixel, so the fraction no longer matters.
void splitPosition(float v, int32_t last, int32_t* index, float* fraction)
{
    // A clamped u of 1 times a width of 4 gives 4.0, past the last index 3, so it becomes index 3
    // with fraction 0; 2.75 gives index 2 and fraction 0.75.
    if (v >= static_cast<float>(last)) {
        *index = last;
        *fraction = 0;
        return;
    }
    *index = static_cast<int32_t>(v);
    *fraction = v - static_cast<float>(*index);
}

// Traits picks the stored element type V; the whole image is read through rowAs, so src must hold
// every row the matrix can reach.
template <class Traits>
void warp(const fx::Image& src, fx::Image& dst, const fx::Rect& rect, fx::Point origin, const Matrix3& m,
          float divisor)
{
    using V = typename Traits::value_type;
    const int32_t n = src.channels;
    const float w = static_cast<float>(src.width), h = static_cast<float>(src.height);
    const int32_t lastX = src.width - 1, lastY = src.height - 1;
    const int32_t count = rect.width();
    // The coordinate buffers are sized once to the clipped width and refilled for each row.
    std::vector<float> us(static_cast<std::size_t>(count)), vs(static_cast<std::size_t>(count));
    auto level = [](V v) { return static_cast<float>(fx::storedLevel<Traits>(v)); };
    for (int32_t i = rect.top; i < rect.bottom; ++i) {
        // The origin turns the tile's row into a row of the whole destination; the 64-bit sum
        // keeps i + origin.y from overflowing.
        const float y = static_cast<float>(static_cast<int64_t>(i) + origin.y);
        m.mapRow(static_cast<int64_t>(rect.left) + origin.x, y, count, 1, 1, 0, us.data(), vs.data());
        V* out = dst.rowAs<V>(i) + static_cast<std::ptrdiff_t>(rect.left) * n;
        for (int32_t k = 0; k < count; ++k, out += n) {
            int32_t ix = 0, iy = 0;
            float fx = 0, fy = 0;
            // With W = 100 and divisor 1, u = 0.5 gives x = 50.0 (index 50, fraction 0), and u = 1
            // gives 100, which becomes index 99.
            splitPosition(unitClamp(us[k]) * w / divisor, lastX, &ix, &fx);
            splitPosition(unitClamp(vs[k]) * h / divisor, lastY, &iy, &fy);
            // The second tap is clamped too, so on the last column or row both taps read the same
            // pixel.
            const int32_t x1 = std::min(ix + 1, lastX), y1 = std::min(iy + 1, lastY);
            const V* r0 = src.rowAs<V>(iy);
            const V* r1 = src.rowAs<V>(y1);
            for (int32_t c = 0; c < n; ++c) {
                const float a = level(r0[ix * n + c]), b = level(r0[x1 * n + c]);
                const float e = level(r1[ix * n + c]), f = level(r1[x1 * n + c]);
                const float top = a + fx * (b - a);
                const float bottom = e + fx * (f - e);
                // The cast truncates the mixed level toward zero; levels are not negative, so this
                // rounds down.
                out[c] = static_cast<V>(top + fy * (bottom - top));
            }
        }
    }
}

} // namespace

void warpOntoQuad(const fx::Image& src, fx::Image& dst, const fx::Rect& dstRect, fx::Point origin, const Quad& quad,
                  float margin, float divisor)
{
    if (src.channels != dst.channels || src.bytesPerChannel != dst.bytesPerChannel)
        throw std::invalid_argument("warpOntoQuad: source and destination differ in channel layout");
    const fx::Rect rect = fx::clipToImage(dstRect, dst);
    // Writing !(divisor > 0) also rejects a NaN divisor.
    if (rect.empty() || src.width <= 0 || src.height <= 0 || !src.origin || !dst.origin || !(divisor > 0))
        return;
    // Margin 1 gives e = 0 and the plain unit square; margin 0 gives e = 0.5, so -0.5..1.5 is
    // mapped onto the quad.
    const float e = (1 - margin) * 0.5f;
    const std::optional<Matrix3> map = quadToRect(quad, -e, -e, 1 + e, 1 + e);
    // A quad with no area yields no matrix, and dst is left as it was.
    if (!map)
        return;
    fx::withChannelTraits(dst.sixteenBit(), [&](auto traits) {
        warp<decltype(traits)>(src, dst, rect, origin, *map, divisor);
    });
}

} // namespace imaging
