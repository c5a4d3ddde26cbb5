/*
 * Blends a picture with a blurred copy of itself in two ways. mixWithOriginal writes into the
 * blurred image a fixed share of the original, computed once by originalShare. overexpose adds the
 * spread copy scaled by intensity and amount, then fades toward white by a weight derived from the
 * amount. Both require four-channel images of one size and channel width, clip the rect to them,
 * change only R, G and B, and select 8- or 16-bit arithmetic through withChannelTraits.
 */
#include "imaging/blur/MixBlurred.h"

#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/gels/GelFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace imaging {

namespace {

// Unlike a plain channel check, this also requires equal sizes, because rows of both images are
// read at the same coordinates.
void checkPair(const fx::Image& a, const fx::Image& b, const char* what)
{
    if (a.channels != 4 || b.channels != 4 || a.bytesPerChannel != b.bytesPerChannel || a.width != b.width ||
        a.height != b.height)
        throw std::invalid_argument(what);
}

// Example, 8-bit: opacity 0.25 gives share trunc(0.75 × 255) = 191, so the blurred level is
// weighted by 64.
template <class Traits>
void mixRows(const fx::Image& original, fx::Image& blurred, const fx::Rect& r, int32_t share)
{
    using V = typename Traits::value_type;
    // mixLevels(O, B, w) weighs B by w: the blurred picture's weight is full - f.
    const int32_t w = Traits::fullScale - share;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* o = original.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        V* b = blurred.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t i = 0; i < r.width(); ++i, o += 4, b += 4)
            for (int c = 0; c < 3; ++c)
                b[c] = static_cast<V>(mixLevels<Traits>(fx::storedLevel<Traits>(o[c]), fx::storedLevel<Traits>(b[c]), w));
    }
}

template <class Traits>
void overexposeRows(fx::Image& image, const fx::Image& spread, const fx::Rect& r, double k, double w)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    // w is exactly 1 only when the amount is 1, because sin(0) + 1 is exact; then every colour
    // channel becomes full and the lift and fade are skipped.
    const bool white = w == 1.0;
    const int32_t fade = white ? full : fx::truncToInt32(w * full);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* s = spread.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t i = 0; i < r.width(); ++i, p += 4, s += 4)
            for (int c = 0; c < 3; ++c) {
                if (white) {
                    p[c] = static_cast<V>(full);
                    continue;
                }
                // Example: intensity 1000 and amount 0.5 give k = 5, so S = 40 over a level of 30
                // lifts it to 230. In 8-bit, fade 64 then gives (16320 + 43930) / 255 = 236.
                const double lifted = k * fx::storedLevel<Traits>(s[c]) + fx::storedLevel<Traits>(p[c]);
                int32_t v = lifted >= full ? full : static_cast<int32_t>(lifted);
                // A zero fade would leave the value unchanged, so the division is skipped.
                if (fade != 0)
                    v = (fade * full + v * (full - fade)) / full;
                p[c] = static_cast<V>(v);
            }
    }
}

} // namespace

int32_t originalShare(double opacity, int32_t full)
{
    // A NaN opacity counts as 0, which makes the share full: the original replaces the blurred
    // colour.
    const double a = std::isnan(opacity) ? 0.0 : opacity;
    return std::clamp(fx::truncToInt32((1 - a) * full), 0, full);
}

void mixWithOriginal(const fx::Image& original, fx::Image& blurred, const fx::Rect& rect, double opacity)
{
    checkPair(original, blurred, "mixWithOriginal needs two four-channel images of one size and width");
    const fx::Rect r = fx::clipToImage(rect, blurred);
    // The layout is checked before these early returns, so a mismatched pair throws even when
    // there is nothing to mix.
    if (r.empty() || !original.origin || !blurred.origin)
        return;
    fx::withChannelTraits(blurred.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        mixRows<Traits>(original, blurred, r, originalShare(opacity, Traits::fullScale));
    });
}

void overexpose(fx::Image& image, const fx::Image& spread, const fx::Rect& rect, const Overexposure& settings)
{
    checkPair(image, spread, "overexpose needs two four-channel images of one size and width");
    const fx::Rect r = fx::clipToImage(rect, image);
    if (r.empty() || !image.origin || !spread.origin)
        return;
    const double a = std::clamp(std::isnan(settings.amount) ? 0.0 : settings.amount, 0.0, 1.0);
    // NaN and negative intensities fail the comparison and become 0; the 1e9 cap keeps k finite.
    const double intensity = settings.intensity > 0 ? std::min(settings.intensity, 1.0e9) : 0.0;
    const double k = intensity * a * 0.01;
    const double w = std::sin(a * 1.57079632675 - 1.57079632675) + 1;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        overexposeRows<decltype(traits)>(image, spread, r, k, std::clamp(w, 0.0, 1.0));
    });
}

} // namespace imaging
