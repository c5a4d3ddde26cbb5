#include "imaging/pixel/Blend.h"

#include "framework/ChannelTraits.h"
#include "imaging/pixel/PixelAccess.h"

#include <stdexcept>

namespace imaging {

namespace {

using detail::hasPixels;
using fx::Image;

template <class Traits>
void combine(int32_t mode, const Image& first, Image& second)
{
    using V = typename Traits::value_type;
    for (int32_t y = 0; y < second.height; ++y) {
        const V* a = first.rowAs<V>(y);
        V* b = second.rowAs<V>(y);
        for (int32_t x = 0; x < second.width; ++x)
            b[x] = static_cast<V>(blend<Traits>(mode, a[x], b[x]));
    }
}

} // namespace

void combineImages(int32_t mode, const Image& first, Image& second)
{
    if (first.channels != 1 || second.channels != 1 || first.width != second.width ||
        first.height != second.height || first.bytesPerChannel != second.bytesPerChannel)
        throw std::invalid_argument("combineImages needs two one-channel images of one size and width");
    if (mode <= 0 || mode >= kBlendModeCount || !hasPixels(first) || !hasPixels(second))
        return;
    fx::withChannelTraits(second.sixteenBit(), [&](auto traits) { combine<decltype(traits)>(mode, first, second); });
}

} // namespace imaging
