/*
 * Implements bleach bypass, the cross-processing corrector recipe and the overlay-on-base mix.
 * Both pixel templates walk row pairs through forEachRowPair. For 8-bit channels they first fill a
 * 256 × 256 table indexed by two levels, so each pixel costs only look-ups. For 16-bit channels
 * they compute the overlay value by value, after reading levels through fx::storedLevel.
 * setCrossProcess only configures a ColorCorrector; overlayOnBase then mixes the corrected pixels
 * with the ones held before the correction. The explicit instantiations at the end supply both
 * channel widths for the header's template declarations.
 */
#include "imaging/color/FilmProcess.h"

#include "imaging/color/ColorCorrector.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/Blend.h"
#include "imaging/pixel/RowPairs.h"

#include <cstddef>
#include <vector>

namespace imaging {

template <class Traits>
void bleachBypass(const fx::Image& in, fx::Image& out, const fx::Rect& rect, const typename Traits::value_type* tone,
                  double saturation, int32_t k)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const float inv = kInvFullScale<Traits>;
    const double satFactor = 1 + saturation;
    // The result of a channel as a function of the grey level and the channel's level alone, for
    // 8-bit channels without a saturation change: one look-up of 256 x 256.
    if constexpr (!Traits::sixteenBit) {
        // The table applies only without a saturation change. A saturation change makes q depend
        // on all three channels, not on the channel's own level alone.
        if (saturation == 0) {
            std::vector<uint8_t> mixed(256 * 256);
            for (int32_t g = 0; g < 256; ++g)
                for (int32_t v = 0; v < 256; ++v)
                    mixed[static_cast<std::size_t>(g * 256 + v)] =
                        static_cast<uint8_t>((overlay<Traits>(v, g) * k + v * (full - k)) / full);
            forEachRowPair<Traits>(in, out, rect, [&](const V* s, V* d, int32_t n) {
                for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
                    // Alpha and all three colour values are read before any write, which keeps the
                    // pass correct when d and s are the same row.
                    const V alpha = s[3];
                    // For 8 bits every stored byte is already a level, so the raw values index
                    // luma and the table directly.
                    const uint8_t* row = mixed.data() + 256 * tone[luma<Traits>(s[0], s[1], s[2])];
                    const V r = row[s[0]], gr = row[s[1]], b = row[s[2]];
                    d[0] = r;
                    d[1] = gr;
                    d[2] = b;
                    d[3] = alpha;
                }
            });
            return;
        }
    }
    forEachRowPair<Traits>(in, out, rect, [&](const V* s, V* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
            // fx::storedLevel turns 16-bit values above full scale into levels before luma, HSV
            // and the mix use them.
            const int32_t p[3] = {fx::storedLevel<Traits>(s[0]), fx::storedLevel<Traits>(s[1]),
                                  fx::storedLevel<Traits>(s[2])};
            const V alpha = s[3];
            const int32_t g = tone[luma<Traits>(p[0], p[1], p[2])];
            int32_t q[3] = {p[0], p[1], p[2]};
            if (saturation != 0) {
                Hsv h = rgbToHsv(p[0] * inv, p[1] * inv, p[2] * inv);
                // A grey pixel keeps q = p, so its overlay uses its own levels.
                if (h.h != kUndefinedHue) {
                    const float sat = static_cast<float>(h.s * satFactor);
                    h.s = sat < 0 ? 0.0f : (sat > 1 ? 1.0f : sat);
                    const RgbF c = hsvToRgb(h.h, h.s, h.v);
                    q[0] = truncToChannel<Traits>(c.r * static_cast<float>(full));
                    q[1] = truncToChannel<Traits>(c.g * static_cast<float>(full));
                    q[2] = truncToChannel<Traits>(c.b * static_cast<float>(full));
                }
            }
            for (int c = 0; c < 3; ++c) {
                const int32_t o = overlay<Traits>(q[c], g);
                // The mix uses the original level p[c], not q[c], so the saturation change reaches
                // the result only through the overlay term.
                d[c] = static_cast<V>((o * k + p[c] * (full - k)) / full);
            }
            d[3] = alpha;
        }
    });
}

void setCrossProcess(ColorCorrector& corrector, int32_t mode, double x, bool sixteenBit)
{
    // Each recipe value is computed in double and narrowed here to the corrector's float.
    auto f = [](double v) { return static_cast<float>(v); };
    // Any mode other than PrintToSlide takes the Slide to Print recipe.
    if (mode == static_cast<int32_t>(CrossProcess::PrintToSlide))
        corrector.setAll(0, f(20 * x), 0, 0, f(0.10 * x), f(-0.70 * x), 0, f(0.20 * x), sixteenBit);
    else
        corrector.setAll(0, 0, 0, 0, f(0.70 * x), f(-0.50 * x), 0, f(1.00 * x), sixteenBit);
}

template <class Traits>
void overlayOnBase(const fx::Image& base, fx::Image& out, const fx::Rect& rect, int32_t h)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    // 8-bit channels: the result as a function of the two levels, one look-up of 256 x 256.
    if constexpr (!Traits::sixteenBit) {
        std::vector<uint8_t> mixed(256 * 256);
        for (int32_t b = 0; b < 256; ++b)
            for (int32_t v = 0; v < 256; ++v) {
                // The base level b is the overlay's first argument and the corrected level v is
                // the blend.
                const int32_t o = overlay<Traits>(b, v);
                mixed[static_cast<std::size_t>(b * 256 + v)] =
                    static_cast<uint8_t>(h == full ? o : (v * (full - h) + o * h) / full);
            }
        // s walks the base row and d the out row. d is read as v and overwritten in place, while
        // offset 3 (alpha) is skipped.
        forEachRowPair<Traits>(base, out, rect, [&](const V* s, V* d, int32_t n) {
            for (int32_t i = 0; i < 4 * n; i += 4)
                for (int c = 0; c < 3; ++c)
                    d[i + c] = mixed[static_cast<std::size_t>(s[i + c] * 256 + d[i + c])];
        });
        return;
    }
    forEachRowPair<Traits>(base, out, rect, [&](const V* s, V* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4)
            for (int c = 0; c < 3; ++c) {
                // Both levels pass through fx::storedLevel, so 16-bit values above full scale
                // count as full scale in the overlay and in the mix.
                const int32_t v = fx::storedLevel<Traits>(d[c]);
                const int32_t o = overlay<Traits>(fx::storedLevel<Traits>(s[c]), v);
                d[c] = static_cast<V>(h == full ? o : (v * (full - h) + o * h) / full);
            }
    });
}

template void bleachBypass<fx::Channel8>(const fx::Image&, fx::Image&, const fx::Rect&, const uint8_t*, double,
                                         int32_t);
template void bleachBypass<fx::Channel16>(const fx::Image&, fx::Image&, const fx::Rect&, const uint16_t*, double,
                                          int32_t);
template void overlayOnBase<fx::Channel8>(const fx::Image&, fx::Image&, const fx::Rect&, int32_t);
template void overlayOnBase<fx::Channel16>(const fx::Image&, fx::Image&, const fx::Rect&, int32_t);

} // namespace imaging
