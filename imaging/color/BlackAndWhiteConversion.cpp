/*
 * Converts RGBA pixels to grey in place using one of six taking filters, at 8 or 16 bits per
 * channel. The public entry checks the image, maps the filter index and dispatches on channel
 * depth. convert walks the clipped rect and writes one value to R, G and B. grey picks the formula
 * for each filter, and weighted and limited supply the integer mix and the upper clamp that Yellow
 * and Orange share.
 */
#include "imaging/color/BlackAndWhiteConversion.h"

#include "framework/ChannelTraits.h"
#include "framework/Image.h"

#include <algorithm>

namespace imaging {

namespace {

template <class Traits>
int32_t weighted(int32_t r, int32_t g)
{
    // 8-bit Yellow with r = g = 255: (76·255 + 150·255) / 255 = 226, then 226 × 1.06 = 239.56,
    // which limited truncates to 239.
    if constexpr (Traits::sixteenBit)
        return (9798 * r + 19235 * g) >> 15;
    else
        return (76 * r + 150 * g) / 255;
}

template <class Traits>
int32_t limited(double y)
{
    // Every operand is a level 0..max, so y is never negative.
    return y >= Traits::fullScale ? Traits::fullScale : static_cast<int32_t>(y);
}

template <class Traits>
int32_t grey(BlackAndWhiteFilter filter, int32_t r, int32_t g, int32_t b)
{
    constexpr double offset = Traits::sixteenBit ? 0.000068359375 : 0.008784313725490198;
    switch (filter) {
    case BlackAndWhiteFilter::Red: return r;
    case BlackAndWhiteFilter::Green: return g;
    case BlackAndWhiteFilter::Blue: return b;
    case BlackAndWhiteFilter::Yellow: return limited<Traits>(weighted<Traits>(r, g) * 1.06);
    // Orange with r = 200, g = 100 at 8 bits: g / 2 = 50, (15200 + 7500) / 255 = 89, and 89 × 1.6
    // = 142.4 gives 142.
    case BlackAndWhiteFilter::Orange: return limited<Traits>(weighted<Traits>(r, g / 2) * 1.6);
    case BlackAndWhiteFilter::Normal:
    // With r = g = b = 100 the weighted sum is about 100, plus the offset, which truncates to 100.
    default: return limited<Traits>(0.30 * r + 0.59 * g + 0.11 * b + offset);
    }
}

template <class Traits>
void convert(fx::Image& image, const fx::Rect& rect, BlackAndWhiteFilter filter)
{
    using V = typename Traits::value_type;
    const fx::Rect r = fx::clipToImage(rect, image);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Pixels are four values apart; alpha at index 3 is skipped and stays as it was.
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = r.left; x < r.right; ++x, p += 4) {
            const V v = static_cast<V>(grey<Traits>(filter, fx::storedLevel<Traits>(p[0]),
                                                    fx::storedLevel<Traits>(p[1]), fx::storedLevel<Traits>(p[2])));
            p[0] = p[1] = p[2] = v;
        }
    }
}

} // namespace

void convertToBlackAndWhite(fx::Image& image, const fx::Rect& rect, int32_t filter)
{
    if (image.channels != 4 || !image.origin)
        return;
    // Negative or too large indices fall back to Normal instead of being rejected.
    const auto f = filter >= 0 && filter < kBlackAndWhiteFilterCount ? static_cast<BlackAndWhiteFilter>(filter)
                                                                      : BlackAndWhiteFilter::Normal;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) { convert<decltype(traits)>(image, rect, f); });
}

} // namespace imaging
