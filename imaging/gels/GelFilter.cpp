/*
 * Applies a colour gel in place to the RGB channels of a four-channel 8- or 16-bit image, and
 * blends highlights of an unfiltered copy back over a filtered one. apply clips the rectangle to
 * the image, picks channel traits from the bit depth and fetches per-level lookup tables built
 * from color_ and rounding_. Each pixel is then mapped through those tables, optionally shifted by
 * the luminance it lost times the exposure, and mixed with its original by opacity.
 * preserveHighlights looks up each unfiltered pixel's luma in a shared key curve, scales that by
 * amount and mixes the unfiltered colour back in. Neither path writes the fourth channel.
 */
#include "imaging/gels/GelFilter.h"

#include "imaging/color/ColorPrimitives.h"
#include "imaging/matte/Selection.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/PixelAccess.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace imaging {

using fx::Image;
using fx::Rect;

namespace {

// The luminance shift of a pixel that lost `loss` levels (-full..full): trunc(e × loss) in single
// precision, limited to -full..full, NaN giving 0. An exposure within -1..1 (every value the dialog
// offers) cannot leave that range, so only other stored values take the Limited path.
template <class Traits, bool Limited>
int32_t exposureShift(float e, int32_t loss)
{
    const float v = e * static_cast<float>(loss);
    if constexpr (Limited) {
        constexpr auto full = static_cast<float>(Traits::fullScale);
        // Only NaN fails a comparison with itself.
        if (!(v == v))
            return 0;
        if (v >= full)
            return Traits::fullScale;
        if (v <= -full)
            return -Traits::fullScale;
    }
    // On the unlimited path |e| ≤ 1 and |loss| ≤ full, so the cast stays in range; it truncates
    // toward zero, e.g. 0.5 × -7 = -3.5 gives -3.
    return static_cast<int32_t>(v);
}

// Entry i of a channel of factor t in the filter's rounding (GelRounding).
template <class Traits>
double tableEntry(int32_t i, double t, GelRounding rounding)
{
    constexpr double full = Traits::fullScale;
    // The modes compute the same real value i × t through different floating-point steps, so
    // truncated entries can differ by one level.
    switch (rounding) {
    case GelRounding::Scaled: return static_cast<double>(i) / full * t * full;
    case GelRounding::DoubleProduct: return t * static_cast<double>(i);
    case GelRounding::Product: break;
    }
    // Reached for Product and for any value outside the listed enumerators.
    return static_cast<float>(i) * static_cast<float>(t);
}

// Fills tableSize rows, one per stored level, each holding that level's filtered R, G and B; the
// caller supplies that much storage.
template <class Traits>
void buildTables(std::array<typename Traits::value_type, 3>* table, const std::array<double, 3>& color,
                 GelRounding rounding)
{
    for (int32_t i = 0; i < Traits::tableSize; ++i)
        for (int c = 0; c < 3; ++c)
            table[i][c] = truncToChannel<Traits>(tableEntry<Traits>(i, color[c], rounding));
}

template <class Traits, bool Limited>
void applyRows(Image& image, const Rect& r, const std::array<typename Traits::value_type, 3>* T, int32_t A,
               float exposure)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    // An exposure of exactly 0 skips compensation, leaving the plain table values.
    const bool compensate = exposure != 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = r.left; x < r.right; ++x, p += 4) {
            const int32_t c[3] = {fx::storedLevel<Traits>(p[0]), fx::storedLevel<Traits>(p[1]),
                                  fx::storedLevel<Traits>(p[2])};
            // Each channel reads its own column from the row chosen by its own level.
            int32_t f[3] = {T[c[0]][0], T[c[1]][1], T[c[2]][2]};
            if (compensate) {
                // Positive when the gel darkened the pixel, so a positive exposure raises all
                // three channels toward the original luminance.
                const int32_t loss = luma<Traits>(c[0], c[1], c[2]) - luma<Traits>(f[0], f[1], f[2]);
                const int32_t d = exposureShift<Traits, Limited>(exposure, loss);
                for (int k = 0; k < 3; ++k)
                    f[k] = fx::clampChannel<Traits>(f[k] + d);
            }
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<V>(A == full ? f[k] : mixLevels<Traits>(c[k], f[k], A));
        }
    }
}

template <class Traits>
void applyRect(Image& image, const Rect& r, const std::array<typename Traits::value_type, 3>* T, float opacity,
               float exposure)
{
    const int32_t A = truncToChannel<Traits>(opacity * static_cast<float>(Traits::fullScale));
    // A NaN exposure fails both tests and takes the Limited path, where its shift becomes 0.
    if (exposure >= -1 && exposure <= 1)
        applyRows<Traits, false>(image, r, T, A, exposure);
    else
        applyRows<Traits, true>(image, r, T, A, exposure);
}

template <class Traits>
void preserve(const Image& unfiltered, Image& filtered, const Rect& r, float amount)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const int32_t k = truncToChannel<Traits>(amount * static_cast<float>(full));
    const V* key = highlightKey<Traits>();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* u = unfiltered.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        V* f = filtered.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = r.left; x < r.right; ++x, u += 4, f += 4) {
            const int32_t uc[3] = {fx::storedLevel<Traits>(u[0]), fx::storedLevel<Traits>(u[1]),
                                   fx::storedLevel<Traits>(u[2])};
            // A zero weight, from a dark pixel or a small amount, leaves the filtered pixel
            // untouched.
            const int32_t h = mul<Traits>(key[luma<Traits>(uc[0], uc[1], uc[2])], k);
            if (h == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                f[c] = static_cast<V>(mixLevels<Traits>(fx::storedLevel<Traits>(f[c]), uc[c], h));
        }
    }
}

} // namespace

template <class Traits>
const std::array<typename Traits::value_type, 3>* GelFilter::tables()
{
    // The builder captures color_ and rounding_ by reference, so it reads their values at whatever
    // time tables_ calls it.
    return tables_.get<Traits>(color_, [&](std::array<typename Traits::value_type, 3>* t) {
        buildTables<Traits>(t, color_, rounding_);
    });
}

// Explicit instantiations for both channel widths, since the template is defined only in this
// file.
template const std::array<uint8_t, 3>* GelFilter::tables<fx::Channel8>();
template const std::array<uint16_t, 3>* GelFilter::tables<fx::Channel16>();

void GelFilter::apply(Image& image, const Rect& rect, float opacity, float exposure)
{
    if (!detail::hasPixels(image))
        return;
    // Checked after hasPixels, so an empty image returns quietly whatever its channel count.
    if (image.channels != 4)
        throw std::invalid_argument("GelFilter::apply needs a four-channel image");
    const Rect r = fx::clipToImage(rect, image);
    if (r.empty())
        return;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        applyRect<Traits>(image, r, tables<Traits>(), opacity, exposure);
    });
}

void preserveHighlights(const Image& unfiltered, Image& filtered, const Rect& rect, float amount)
{
    // Written as !(amount > 0) so a NaN amount also returns early.
    if (!(amount > 0) || !detail::hasPixels(unfiltered) || !detail::hasPixels(filtered))
        return;
    // Matching widths are needed because the traits chosen from filtered are used to read both
    // images.
    if (unfiltered.channels != 4 || filtered.channels != 4 || unfiltered.bytesPerChannel != filtered.bytesPerChannel)
        throw std::invalid_argument("preserveHighlights needs two four-channel images of one channel width");
    const Rect r = fx::clipToImage(fx::clipToImage(rect, filtered), unfiltered);
    if (r.empty())
        return;
    fx::withChannelTraits(filtered.sixteenBit(), [&](auto traits) {
        preserve<decltype(traits)>(unfiltered, filtered, r, amount);
    });
}

template <class Traits>
const typename Traits::value_type* highlightKey()
{
    using V = typename Traits::value_type;
    // Built once per channel width on first call; C++ guarantees a function-local static is
    // initialised only once, even with concurrent callers.
    static const std::vector<V> table = [] {
        ChannelKey key;
        key.setCurve(1.0f, 0.8f);
        const V* t = key.table<Traits>();
        // Copied out so the returned pointer stays valid after the local key is destroyed.
        return std::vector<V>(t, t + Traits::tableSize);
    }();
    return table.data();
}

template const uint8_t* highlightKey<fx::Channel8>();
template const uint16_t* highlightKey<fx::Channel16>();

} // namespace imaging
