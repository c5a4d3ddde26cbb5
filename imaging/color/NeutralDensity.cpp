#include "imaging/color/NeutralDensity.h"

#include "framework/ChannelTraits.h"
#include "imaging/color/LinearLight.h"
#include "imaging/pixel/PixelAccess.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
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

template <class Traits>
void darken(const fx::Image& src, fx::Image& dst, const fx::Rect& r, float factor)
{
    using V = typename Traits::value_type;
    const auto codec = linearLightCodec<Traits>();
    const uint16_t* decode = codec.decode;
    const V* encode = codec.encode;
    const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(r.left);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* s = src.rowAs<V>(y) + first;
        V* d = dst.rowAs<V>(y) + first;
        for (int32_t x = r.left; x < r.right; ++x, s += 4, d += 4) {
            for (int c = 0; c < 3; ++c)
                d[c] = encode[linearLevel(static_cast<float>(decode[fx::storedLevel<Traits>(s[c])]) * factor)];
            d[3] = encode[decode[fx::storedLevel<Traits>(s[3])]];
        }
    }
}

} // namespace

float stopFactor(double stops)
{
    if (std::isnan(stops))
        return 1.0f;
    return static_cast<float>(1.0 / std::exp2(stops));
}

void darkenByStops(const fx::Image& src, fx::Image& dst, const fx::Rect& rect, double stops)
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
    fx::withChannelTraits(src.sixteenBit(), [&](auto traits) { darken<decltype(traits)>(src, dst, r, factor); });
}

} // namespace imaging
