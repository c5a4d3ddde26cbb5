/*
 * Combines two one-channel images of one size pixel by pixel, writing the result into the second.
 * combineImages checks the shapes, then turns the runtime mode into a compile-time one through a
 * fold over every mode index, so each mode has a row loop without a per-pixel branch. Mode 0,
 * out-of-range modes and images without pixels leave the second image unchanged.
 */
#include "imaging/pixel/Blend.h"

#include "framework/ChannelTraits.h"
#include "imaging/pixel/LaneArithmetic.h"
#include "imaging/pixel/PixelAccess.h"

#include <stdexcept>
#include <utility>

namespace imaging {

namespace {

using detail::hasPixels;
using fx::Image;

// One mode known at compile time, so that the row loop has no branch and vectorises.
template <class Traits, int32_t Mode>
void combineRows(const Image& first, Image& second)
{
    using V = typename Traits::value_type;
    for (int32_t y = 0; y < second.height; ++y) {
        const V* a = first.rowAs<V>(y);
        V* b = second.rowAs<V>(y);
        if constexpr (Mode == static_cast<int32_t>(BlendMode::Screen)) {
            // On 16-bit lanes: the same value for levels, and levels from any stored value.
            for (int32_t x = 0; x < second.width; ++x)
                b[x] = static_cast<V>(lane::screen<Traits>(lane::level<Traits>(a[x]), lane::level<Traits>(b[x])));
        } else {
            for (int32_t x = 0; x < second.width; ++x)
                b[x] = static_cast<V>(blend<Traits>(Mode, a[x], b[x]));
        }
    }
}

template <class Traits, int32_t... Modes>
void combine(int32_t mode, const Image& first, Image& second, std::integer_sequence<int32_t, Modes...>)
{
    ((mode == Modes ? combineRows<Traits, Modes>(first, second) : void()), ...);
}

} // namespace

void combineImages(int32_t mode, const Image& first, Image& second)
{
    if (first.channels != 1 || second.channels != 1 || first.width != second.width ||
        first.height != second.height || first.bytesPerChannel != second.bytesPerChannel)
        throw std::invalid_argument("combineImages needs two one-channel images of one size and width");
    // The mode must lie in 1 .. kBlendModeCount - 1 for the fold to reach a row loop.
    if (mode <= 0 || mode >= kBlendModeCount || !hasPixels(first) || !hasPixels(second))
        return;
    fx::withChannelTraits(second.sixteenBit(), [&](auto traits) {
        combine<decltype(traits)>(mode, first, second, std::make_integer_sequence<int32_t, kBlendModeCount>{});
    });
}

} // namespace imaging
