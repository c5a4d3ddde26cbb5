/*
 * Mask-driven compositing for the focus effects. maskedBlurComposite premultiplies the picture by
 * a mask into a scratch image, blurs that, and lays it over the picture. spotMatte draws a radial
 * matte, which SpotMatteCache keeps until its inputs change. edgeMap writes a Sobel edge strength,
 * maskedMix blends two pictures through a mask, and vignetteComposite tints the blurred picture
 * outside a shape. Each public function returns quietly on images without pixels, throws
 * std::invalid_argument on mismatched channel layouts, and then works only inside the rect clipped
 * to every image involved, choosing 8- or 16-bit arithmetic through withChannelTraits.
 */
#include "imaging/blur/MaskedBlur.h"

#include "framework/ChannelTraits.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/PixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

using detail::hasPixels;

// Requires a four-channel picture and a one-channel companion of the same bytes per channel; sizes
// are not compared here, because the rect is clipped to both images instead.
void checkPair(const fx::Image& picture, const fx::Image& mask, const char* what)
{
    if (picture.channels != 4 || mask.channels != 1 || picture.bytesPerChannel != mask.bytesPerChannel)
        throw std::invalid_argument(what);
}

fx::Rect clipBoth(const fx::Rect& rect, const fx::Image& a, const fx::Image& b)
{
    return fx::clipToImage(fx::clipToImage(rect, a), b);
}

// ---- masked blur composite ----

template <class Traits>
void compositeOver(fx::Image& picture, const fx::Image& spread, const fx::Rect& r)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* out = picture.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* s = spread.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = 0; x < r.width(); ++x, out += 4, s += 4) {
            // keep is what the original colour still counts for: where the blurred mask alpha is
            // full, keep is 0 and the spread colour replaces the original. In 8-bit with s[3] =
            // 128, keep = 127, so out = mul(out, 127) + s[c].
            const int32_t keep = full - static_cast<int32_t>(s[3]);
            for (int c = 0; c < 3; ++c)
                out[c] = fx::clampChannel<Traits>(mul<Traits>(fx::storedLevel<Traits>(out[c]), keep) + s[c]);
        }
    }
}

// Fills only the rect of the spread image, with the picture's colour weighted by the mask and
// alpha set from the mask; the blur then reads only that rect.
template <class Traits>
void premultiplyRows(const fx::Image& picture, const fx::Image& mask, fx::Image& spread, const fx::Rect& r)
{
    using V = typename Traits::value_type;
    for (int32_t y = r.top; y < r.bottom; ++y)
        premultiplyByMask(picture.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left),
                          mask.rowAs<V>(y) + r.left, spread.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left),
                          r.width());
}

// ---- spot matte ----

template <class Traits>
void drawSpot(fx::Image& matte, const SpotSettings& spot, double size, fx::Point origin)
{
    using V = typename Traits::value_type;
    constexpr double full = Traits::fullScale;
    // 8-bit offsets are multiplied by 255, 16-bit ones shifted left by 15 (× 32768): exact in double.
    const double half = std::max(spot.diameter, 1) * 0.5;
    // Dividing by aspect shrinks the horizontal half-width, so a larger aspect makes horizontal
    // distances count more.
    const double across = half / spot.aspect;
    // The horizontal term depends only on the column, so its square is computed once per column
    // and reused for every row.
    std::vector<double> hh(static_cast<std::size_t>(matte.width));
    for (int32_t j = 0; j < matte.width; ++j) {
        // Example, 8-bit: diameter 100 gives half 50; with aspect 1 and size 1, a pixel 25 columns
        // from the centre gets h = 25 × 255 / 50 = 127.5, so the value is 127, and at 50 columns
        // it reaches 255.
        const double h = (static_cast<double>(spot.centerX) - origin.x - j) * full / across;
        hh[static_cast<std::size_t>(j)] = h * h;
    }
    for (int32_t i = 0; i < matte.height; ++i) {
        const double g = (static_cast<double>(spot.centerY) - origin.y - i) * full / half;
        const double gg = g * g;
        V* row = matte.rowAs<V>(i);
        for (int32_t j = 0; j < matte.width; ++j) {
            const double v = std::sqrt(gg + hh[static_cast<std::size_t>(j)]) / size;
            row[j] = static_cast<V>(v < full ? v : full);  // a NaN (no aspect) gives full
        }
    }
}

// ---- edge map ----

template <class Traits>
void lumaRow(const fx::Image& picture, int32_t y, const fx::Rect& r, int32_t* out)
{
    using V = typename Traits::value_type;
    // The row starts at the rect's left column; each luma value lands one slot to the right,
    // leaving slot 0 for the replicated border.
    const V* p = picture.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
    for (int32_t x = 0; x < r.width(); ++x, p += 4)
        out[x + 1] = luma<Traits>(fx::storedLevel<Traits>(p[0]), fx::storedLevel<Traits>(p[1]),
                                  fx::storedLevel<Traits>(p[2]));
    // Border columns replicated.
    out[0] = out[1];
    out[r.width() + 1] = out[r.width()];
}

template <class Traits>
void edges(const fx::Image& picture, fx::Image& edgesImage, const fx::Rect& r)
{
    using V = typename Traits::value_type;
    const int32_t w = r.width();
    // Each buffer holds the rect's width plus one replicated column on either side.
    const std::size_t span = static_cast<std::size_t>(w) + 2;
    // Three luminance rows, each with one replicated column on either side.
    std::vector<int32_t> lines(3 * span);
    int32_t* above = lines.data();
    int32_t* here = above + span;
    int32_t* below = here + span;
    lumaRow<Traits>(picture, r.top, r, here);
    // The top row is its own upper neighbour, so the first output row sees a replicated border
    // above.
    std::copy(here, here + span, above);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // On the last row the current row is copied as the lower neighbour, replicating the bottom
        // border.
        if (y + 1 < r.bottom)
            lumaRow<Traits>(picture, y + 1, r, below);
        else
            std::copy(here, here + span, below);
        V* out = edgesImage.rowAs<V>(y) + r.left;
        for (int32_t x = 0; x < w; ++x) {
            // |gx|, |gy| <= 4 × 32768 fit 32 bits; their squares are summed in double, exactly
            // (below 2^36), as a 64-bit sum would hold them.
            const int32_t a0 = above[x], a1 = above[x + 1], a2 = above[x + 2];
            const int32_t h0 = here[x], h2 = here[x + 2];
            const int32_t b0 = below[x], b1 = below[x + 1], b2 = below[x + 2];
            // Vertical gradient: the upper row minus the lower row, with the centre column
            // weighted twice.
            const auto gy = static_cast<double>(2 * (a1 - b1) + a0 + a2 - b0 - b2);
            // Horizontal gradient: the left column minus the right column, with the centre row
            // weighted twice. Example, 8-bit: luma 0 on the left and 255 on the right of a flat
            // vertical edge gives gx = −1020, gy = 0, magnitude 1020, and E = trunc(1020 ×
            // 0.17667844522968199) = 180.
            const auto gx = static_cast<double>(2 * (h0 - h2) + a0 + b0 - a2 - b2);
            const double magnitude = std::trunc(std::sqrt(gx * gx + gy * gy));
            out[x] = static_cast<V>(static_cast<int32_t>(magnitude * 0.17667844522968199));
        }
        // Rotating the three pointers reuses the oldest buffer for the next lower row, so no row
        // is copied.
        int32_t* const oldest = above;
        above = here;
        here = below;
        below = oldest;
    }
}

// ---- masked mix ----

template <class Traits>
void mix(const fx::Image& base, const fx::Image& top, const fx::Image& mask, int32_t weight, fx::Image& dst,
         const fx::Rect& r)
{
    using V = typename Traits::value_type;
    // full is unsigned so that the weighted sums below are computed in 32-bit unsigned arithmetic.
    constexpr uint32_t full = Traits::fullScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* b = base.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* t = top.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* m = mask.rowAs<V>(y) + r.left;
        V* d = dst.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = 0; x < r.width(); ++x, b += 4, t += 4, d += 4) {
            // One formula for every weight: c = 0 gives the base pixel exactly, c = full the top
            // pixel, whose alpha is then replaced by the base's. Unsigned 32 bits: even stored
            // levels of 65535 cannot overflow.
            const auto c = static_cast<uint32_t>(mul<Traits>(fx::storedLevel<Traits>(m[x]), weight));
            // The base alpha is saved first because dst may be base, and the channel loop
            // overwrites b[3] before the c == full test needs it.
            const V baseAlpha = b[3];
            for (int k = 0; k < 4; ++k)
                d[k] = static_cast<V>((t[k] * c + b[k] * (full - c)) / full);
            if (c == full)
                d[3] = baseAlpha;
        }
    }
}

// ---- vignette ----

template <class Traits>
void vignette(const fx::Image& in, fx::Image& blurred, const fx::Image& shape, const VignetteTint& tint,
              const fx::Rect& r)
{
    using V = typename Traits::value_type;
    constexpr uint32_t full = Traits::fullScale;
    // o and k are computed once per call; o weighs the tint colour against the blurred picture.
    const uint32_t o = truncToChannel<Traits>(tint.opacity * full);
    const uint32_t k[3] = {truncToChannel<Traits>(tint.red * full), truncToChannel<Traits>(tint.green * full),
                           truncToChannel<Traits>(tint.blue * full)};
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* src = in.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        V* out = blurred.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* s = shape.rowAs<V>(y) + r.left;
        for (int32_t x = 0; x < r.width(); ++x, src += 4, out += 4) {
            const uint32_t inside = static_cast<uint32_t>(fx::storedLevel<Traits>(s[x]));
            for (int c = 0; c < 3; ++c) {
                // Tint first: o = 0 leaves the blurred level unchanged, and o = full gives the
                // tint colour k.
                const uint32_t tinted = (k[c] * o + fx::storedLevel<Traits>(out[c]) * (full - o)) / full;
                // Then the shape chooses between them: a shape value of full gives the input level
                // exactly, and 0 gives the tinted level. Alpha at out[3] is never written, so the
                // blurred alpha stays.
                out[c] = static_cast<V>((fx::storedLevel<Traits>(src[c]) * inside + tinted * (full - inside)) / full);
            }
        }
    }
}

} // namespace

void maskedBlurComposite(fx::Image& picture, const fx::Image& mask, const fx::Rect& rect, SeparableBlur& blur)
{
    // Images without pixels return before the layout checks, so they never throw.
    if (!hasPixels(picture) || !hasPixels(mask))
        return;
    checkPair(picture, mask, "maskedBlurComposite needs a four-channel picture and a mask of one channel width");
    const fx::Rect r = clipBoth(rect, picture, mask);
    if (r.empty())
        return;
    // The scratch image has the picture's full size and channel width, so rows and columns line up
    // by the same coordinates as in the picture.
    fx::ImageRef spread = makeScratchImage(picture.width, picture.height, 4, picture.bytesPerChannel);
    fx::withChannelTraits(picture.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        // The three steps must run in this order: premultiply, blur, composite. The composite
        // reads the blurred alpha as the blurred mask coverage.
        premultiplyRows<Traits>(picture, mask, *spread, r);
        blur.blurRect(*spread, r);
        compositeOver<Traits>(picture, *spread, r);
    });
}

void spotMatte(fx::Image& matte, const SpotSettings& spot, fx::Point origin)
{
    if (!hasPixels(matte))
        return;
    if (matte.channels != 1)
        throw std::invalid_argument("spotMatte needs a one-channel image");
    // A size that is not a positive number would divide by zero: such a size counts as 1.
    const double size = spot.size > 0 ? spot.size : 1.0;
    fx::withChannelTraits(matte.sixteenBit(),
                          [&](auto traits) { drawSpot<decltype(traits)>(matte, spot, size, origin); });
}

const fx::Image& SpotMatteCache::get(int32_t width, int32_t height, bool sixteenBit, const SpotSettings& spot,
                                     fx::Point origin)
{
    // Every spot field and the origin take part in the comparison; aspect and size are compared
    // through sameKey rather than ==.
    const bool same = matte_ && matte_->width == width && matte_->height == height &&
                      matte_->sixteenBit() == sixteenBit && origin_ == origin && spot_.centerX == spot.centerX &&
                      spot_.centerY == spot.centerY && spot_.diameter == spot.diameter &&
                      fx::detail::sameKey(spot_.aspect, spot.aspect) && fx::detail::sameKey(spot_.size, spot.size);
    if (!same) {
        // The old matte is released before the new one is built. If allocation or drawing throws,
        // matte_ stays null, so the next call rebuilds, and spot_ and origin_ are updated only
        // after success.
        matte_.reset();
        fx::ImageRef fresh = makeScratchImage(width, height, 1, sixteenBit ? 2 : 1);
        spotMatte(*fresh, spot, origin);
        matte_ = fresh;
        spot_ = spot;
        origin_ = origin;
    }
    return *matte_;
}

void edgeMap(const fx::Image& picture, fx::Image& edgesImage, const fx::Rect& rect)
{
    if (!hasPixels(picture) || !hasPixels(edgesImage))
        return;
    checkPair(picture, edgesImage, "edgeMap needs a four-channel picture and a one-channel image of one width");
    const fx::Rect r = clipBoth(rect, picture, edgesImage);
    if (r.empty())
        return;
    fx::withChannelTraits(picture.sixteenBit(),
                          [&](auto traits) { edges<decltype(traits)>(picture, edgesImage, r); });
}

void maskedMix(const fx::Image& base, const fx::Image& top, const fx::Image& mask, double opacity, fx::Image& dst,
               const fx::Rect& rect)
{
    if (!hasPixels(base) || !hasPixels(top) || !hasPixels(mask) || !hasPixels(dst))
        return;
    // base must be four-channel, and the mask one-channel with base's bytes per channel; top and
    // dst are checked against base next.
    checkPair(base, mask, "maskedMix needs four-channel pictures and a one-channel mask of one width");
    if (top.channels != 4 || dst.channels != 4 || top.bytesPerChannel != base.bytesPerChannel ||
        dst.bytesPerChannel != base.bytesPerChannel)
        throw std::invalid_argument("maskedMix needs four-channel pictures of one channel width");
    // The rect is clipped to all four images, so no row or column falls outside any of them.
    const fx::Rect r = clipBoth(clipBoth(rect, base, top), mask, dst);
    if (r.empty())
        return;
    fx::withChannelTraits(base.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        // Example, 8-bit: opacity 0.5 gives a weight of trunc(127.5) = 127, which is then scaled
        // by the mask at each pixel.
        mix<Traits>(base, top, mask, truncToChannel<Traits>(opacity * Traits::fullScale), dst, r);
    });
}

void vignetteComposite(const fx::Image& in, fx::Image& blurred, const fx::Image& shape, const VignetteTint& tint,
                       const fx::Rect& rect)
{
    if (!hasPixels(in) || !hasPixels(blurred) || !hasPixels(shape))
        return;
    checkPair(in, shape, "vignetteComposite needs four-channel pictures and a one-channel shape of one width");
    if (blurred.channels != 4 || blurred.bytesPerChannel != in.bytesPerChannel)
        throw std::invalid_argument("vignetteComposite needs four-channel pictures of one channel width");
    // Clipped to in, blurred and shape, so every pixel read or written lies inside each image.
    const fx::Rect r = clipBoth(clipBoth(rect, in, blurred), shape, shape);
    if (r.empty())
        return;
    fx::withChannelTraits(in.sixteenBit(),
                          [&](auto traits) { vignette<decltype(traits)>(in, blurred, shape, tint, r); });
}

} // namespace imaging
