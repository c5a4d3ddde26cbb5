#include "filmlab/FilmLabStages.h"

#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/ColorCorrector.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/glow/Glow.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace orvo::filmlab {

namespace {

using fx::Image;
using fx::Rect;
using imaging::mixLevels;

// trunc(v) limited to 0..full; NaN gives 0.
int32_t limitedTrunc(double v, int32_t full)
{
    if (!(v > 0))
        return 0;
    return v >= full ? full : static_cast<int32_t>(v);
}

// Whether the picture is four channels with pixels, and its rect clipped to it.
bool usable(const Image& picture)
{
    return picture.channels == 4 && picture.origin;
}

// f(pixels, x, y) over each row of rect clipped to the picture (pixels at the row's first pixel).
template <class Traits, class F>
void forRows(Image& picture, const Rect& rect, F&& f)
{
    using V = typename Traits::value_type;
    const Rect r = fx::clipToImage(rect, picture);
    for (int32_t y = r.top; y < r.bottom; ++y)
        f(picture.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left), r.left, r.width(), y);
}

// c = mix of c and L[c] by w on R, G, B of one pixel.
template <class Traits>
void multiplyPixel(typename Traits::value_type* p, const typename Traits::value_type* const* tables, int32_t w)
{
    using V = typename Traits::value_type;
    for (int c = 0; c < 3; ++c) {
        const int32_t v = fx::storedLevel<Traits>(p[c]);
        p[c] = static_cast<V>(mixLevels<Traits>(v, tables[c][v], w));
    }
}

template <class Traits>
std::array<const typename Traits::value_type*, 3> channelTables(const MultiplyTables& t)
{
    if constexpr (Traits::sixteenBit)
        return {t.channel16(0), t.channel16(1), t.channel16(2)};
    else
        return {t.channel8(0), t.channel8(1), t.channel8(2)};
}

// The colour grad (mask given) or the gel (mask null, weight a everywhere). The weights are read
// from tables over the levels: trunc(opacity × g) per mask level, M - trunc(h × t) per matte level,
// each product in single precision; a gel without a matte mixes every pixel by one weight, through
// one table per channel.
template <class Traits>
void multiplyStage(Image& picture, const Image* mask, const Image* matte, const Rect& rect,
                   const MultiplyTables& tables, float opacity, float highlights)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const auto L = channelTables<Traits>(tables);
    const bool spare = matte && highlights > 0;
    std::vector<int32_t> maskWeight, kept;
    if (mask) {
        maskWeight.resize(Traits::tableSize);
        for (int32_t g = 0; g <= full; ++g)
            maskWeight[static_cast<std::size_t>(g)] = limitedTrunc(opacity * static_cast<float>(g), full);
    }
    if (spare) {
        kept.resize(Traits::tableSize);
        for (int32_t t = 0; t <= full; ++t)
            kept[static_cast<std::size_t>(t)] = full - limitedTrunc(highlights * static_cast<float>(t), full);
    }
    const int32_t a = limitedTrunc(opacity * static_cast<float>(full), full);
    if (!mask && !spare) {
        std::vector<V> mixed[3];
        for (int c = 0; c < 3; ++c) {
            mixed[c].resize(Traits::tableSize);
            for (int32_t v = 0; v <= full; ++v)
                mixed[c][static_cast<std::size_t>(v)] = static_cast<V>(mixLevels<Traits>(v, L[c][v], a));
        }
        forRows<Traits>(picture, rect, [&](V* p, int32_t, int32_t n, int32_t) {
            for (int32_t x = 0; x < n; ++x, p += 4)
                for (int c = 0; c < 3; ++c)
                    p[c] = mixed[c][static_cast<std::size_t>(fx::storedLevel<Traits>(p[c]))];
        });
        return;
    }
    forRows<Traits>(picture, rect, [&](V* p, int32_t left, int32_t n, int32_t y) {
        const V* g = mask ? mask->rowAs<V>(y) + left : nullptr;
        const V* t = spare ? matte->rowAs<V>(y) + left : nullptr;
        for (int32_t x = 0; x < n; ++x, p += 4) {
            int32_t w = g ? maskWeight[static_cast<std::size_t>(fx::storedLevel<Traits>(g[x]))] : a;
            if (t) {
                const int32_t k = kept[static_cast<std::size_t>(fx::storedLevel<Traits>(t[x]))];
                w = Traits::sixteenBit ? (k * w) >> 15 : k * w / 255;
            }
            multiplyPixel<Traits>(p, L.data(), w);
        }
    });
}

// True when the one-channel image matches the picture's size and channel width.
bool matches(const Image* single, const Image& picture)
{
    return single && single->channels == 1 && single->origin && single->width == picture.width &&
           single->height == picture.height && single->bytesPerChannel == picture.bytesPerChannel;
}

// Per pixel of rect, R, G, B = the original's levels mixed with the blurred ones by a, alpha = the
// original's. Either source may be the picture itself.
template <class Traits>
void mixNormal(Image& picture, const Image& original, const Image& blurred, const Rect& rect, int32_t a)
{
    using V = typename Traits::value_type;
    forRows<Traits>(picture, rect, [&](V* p, int32_t left, int32_t n, int32_t y) {
        const V* o = original.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(left);
        const V* s = blurred.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(left);
        for (int32_t x = 0; x < n; ++x, p += 4, o += 4, s += 4) {
            const V alpha = o[3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<V>(
                    mixLevels<Traits>(fx::storedLevel<Traits>(o[c]), fx::storedLevel<Traits>(s[c]), a));
            p[3] = alpha;
        }
    });
}

// Every blend maps a level to a level with constants only: one table per channel.
template <class Traits>
void flashT(Image& picture, const Rect& rect, int32_t blend, float amount, const fx::ColorD& color)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const int32_t k[3] = {fx::scaleToChannel(color.r, full), fx::scaleToChannel(color.g, full),
                          fx::scaleToChannel(color.b, full)};
    const int32_t A = limitedTrunc(static_cast<double>(amount) * full, full);
    const bool add = blend == static_cast<int32_t>(FlashBlend::Add);
    const bool screen = blend == static_cast<int32_t>(FlashBlend::Screen);
    std::vector<V> flashed[3];
    for (int c = 0; c < 3; ++c) {
        flashed[c].resize(Traits::tableSize);
        for (int32_t v = 0; v <= full; ++v) {
            int32_t out;
            if (add) {
                out = std::min(full, v + imaging::mul<Traits>(k[c], A));
            } else if (screen) {
                const int32_t s = full - imaging::mul<Traits>(full - v, full - k[c]);
                out = mixLevels<Traits>(v, s, A);
            } else {
                out = mixLevels<Traits>(v, k[c], A);
            }
            flashed[c][static_cast<std::size_t>(v)] = static_cast<V>(out);
        }
    }
    forRows<Traits>(picture, rect, [&](V* p, int32_t, int32_t n, int32_t) {
        for (int32_t x = 0; x < n; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = flashed[c][static_cast<std::size_t>(fx::storedLevel<Traits>(p[c]))];
    });
}

// k × B per blurred level and the fade toward white per level as tables; per channel value the sum
// k × B + c is the same double as the formula's.
template <class Traits>
void overexposeT(Image& picture, const Image& blurred, const Rect& rect, double k, int32_t W)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    std::vector<double> lift(Traits::tableSize);
    std::vector<V> fade(Traits::tableSize);
    for (int32_t v = 0; v <= full; ++v) {
        lift[static_cast<std::size_t>(v)] = k * v;
        fade[static_cast<std::size_t>(v)] = static_cast<V>(W != 0 ? mixLevels<Traits>(v, full, W) : v);
    }
    forRows<Traits>(picture, rect, [&](V* p, int32_t left, int32_t n, int32_t y) {
        const V* b = blurred.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(left);
        for (int32_t x = 0; x < n; ++x, p += 4, b += 4)
            for (int c = 0; c < 3; ++c) {
                const int32_t v = fx::storedLevel<Traits>(p[c]);
                const double sum = lift[static_cast<std::size_t>(fx::storedLevel<Traits>(b[c]))] + v;
                p[c] = fade[static_cast<std::size_t>(limitedTrunc(sum, full))];
            }
    });
}

// entry = trunc(gain × level) limited to 0..M, per colour channel whose gain is not 1.
template <class Traits>
void scaleChannels(Image& picture, const Rect& rect, const float gains[3])
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    std::vector<V> tables[3];
    for (int c = 0; c < 3; ++c) {
        if (gains[c] == 1.0f)
            continue;
        tables[c].resize(Traits::tableSize);
        for (int32_t i = 0; i <= full; ++i)
            tables[c][static_cast<std::size_t>(i)] =
                static_cast<V>(limitedTrunc(static_cast<double>(gains[c] * static_cast<float>(i)), full));
    }
    forRows<Traits>(picture, rect, [&](V* p, int32_t, int32_t n, int32_t) {
        for (int32_t x = 0; x < n; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                if (!tables[c].empty())
                    p[c] = tables[c][static_cast<std::size_t>(fx::storedLevel<Traits>(p[c]))];
    });
}

} // namespace

void applyColorGrad(Image& picture, const Image& mask, const Image* matte, const Rect& rect,
                    const MultiplyTables& tables, float opacity, float highlights)
{
    if (!usable(picture) || !matches(&mask, picture))
        return;
    const Image* t = matches(matte, picture) ? matte : nullptr;
    fx::withChannelTraits(picture.sixteenBit(), [&](auto traits) {
        multiplyStage<decltype(traits)>(picture, &mask, t, rect, tables, opacity, highlights);
    });
}

void applyGel(Image& picture, const Image* matte, const Rect& rect, const MultiplyTables& tables, float opacity,
              float highlights)
{
    if (!usable(picture))
        return;
    const Image* t = matches(matte, picture) ? matte : nullptr;
    fx::withChannelTraits(picture.sixteenBit(), [&](auto traits) {
        multiplyStage<decltype(traits)>(picture, nullptr, t, rect, tables, opacity, highlights);
    });
}

void diffusionComposite(Image& picture, const Image* matte, const Rect& rect, const DiffusionSettings& s,
                        imaging::GlowWorkspace& workspace, const Image* unchanged)
{
    if (!usable(picture))
        return;
    if (s.blend != static_cast<int32_t>(DiffusionBlend::Normal)) {
        if (!matches(matte, picture))
            return;
        const auto blend = s.blend == static_cast<int32_t>(DiffusionBlend::Add) ? imaging::GlowBlend::Add
                                                                                 : imaging::GlowBlend::Screen;
        imaging::applyGlow(picture, *matte, rect,
                           {.mode = static_cast<int32_t>(imaging::GlowMode::Spread),
                            .blend = static_cast<int32_t>(blend),
                            .brightness = s.brightness,
                            .blurX = s.blurX,
                            .blurY = s.blurY,
                            .color = s.color,
                            .passes = s.passes},
                           workspace);
        return;
    }
    const Rect r = fx::clipToImage(rect, picture);
    if (r.empty())
        return;
    const bool blurred = s.blurX > 0 || s.blurY > 0;
    const bool inPlace = blurred && unchanged && unchanged->origin && unchanged->origin != picture.origin &&
                         unchanged->channels == 4 &&
                         unchanged->bytesPerChannel == picture.bytesPerChannel &&
                         unchanged->width == picture.width && unchanged->height == picture.height;
    // Without a blur the picture is mixed with itself. A blurred copy is held by the workspace's
    // picture image (the glow's only in the other blends), so that the tiles of a render share one
    // block; only rect is copied, blurred and read.
    fx::ImageRef copy;
    if (blurred && !inPlace) {
        copy = workspace.picture.get(picture.width, picture.height, 4, picture.bytesPerChannel);
        imaging::copyRect(*copy, picture, r);
    }
    if (blurred) {
        imaging::SeparableBlur& blur = workspace.blur;
        blur.setPasses(s.passes);
        blur.setAmounts(s.blurX, s.blurY);
        blur.blurRect(copy ? *copy : picture, r);
    }
    fx::withChannelTraits(picture.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        const double w = std::min(s.brightness, 1.0);
        const int32_t a = limitedTrunc(w * Traits::fullScale, Traits::fullScale);
        mixNormal<Traits>(picture, inPlace ? *unchanged : picture, copy ? *copy : picture, r, a);
    });
}

void flash(Image& picture, const Rect& rect, int32_t blend, float amount, const fx::ColorD& color)
{
    if (!usable(picture))
        return;
    fx::withChannelTraits(picture.sixteenBit(),
                          [&](auto traits) { flashT<decltype(traits)>(picture, rect, blend, amount, color); });
}

void overexpose(Image& picture, const Rect& rect, double amount, double intensity, float blurX, float blurY,
                int32_t passes, imaging::GlowWorkspace& workspace)
{
    if (!usable(picture))
        return;
    if (amount == 1.0) {
        if (picture.sixteenBit())
            imaging::fillImage(picture, fx::Color16{32768, 32768, 32768, 32768});
        else
            imaging::fillImage(picture, fx::Color8{255, 255, 255, 255});
        return;
    }
    fx::ImageRef blurred;
    if (blurX > 0 || blurY > 0) {
        blurred = workspace.picture.get(picture.width, picture.height, 4, picture.bytesPerChannel);
        blurred->copyPixels(picture);
        imaging::SeparableBlur& blur = workspace.blur;
        blur.setPasses(passes);
        blur.setAmounts(blurX, blurY);
        blur.blurRect(*blurred, Rect{0, 0, picture.height, picture.width});
    }
    const double k = amount * intensity;
    fx::withChannelTraits(picture.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        const int32_t W = limitedTrunc(amount * Traits::fullScale, Traits::fullScale);
        overexposeT<Traits>(picture, blurred ? *blurred : picture, rect, k, W);
    });
}

void postCorrect(Image& picture, const Rect& rect, const PostCorrection& v)
{
    if (!usable(picture))
        return;
    imaging::ColorCorrector corrector;
    corrector.setAll(v.hueShift, v.saturation, v.brightness, v.contrast, v.gamma, 0, 0, 0, picture.sixteenBit());
    const float T = v.temperature, C = v.cyanMagenta;
    if (!corrector.active() && T == 0 && C == 0)
        return;
    // The gains in single precision. They scale the corrector's channel tables, its last step, so
    // they are applied as tables of their own after it.
    const float gains[3] = {(1 - T) * (1 + C), 1 - C, (1 + std::fabs(C)) * (1 + T)};
    if (corrector.active())
        corrector.applyRect(picture, rect);
    if (gains[0] != 1.0f || gains[1] != 1.0f || gains[2] != 1.0f)
        fx::withChannelTraits(picture.sixteenBit(),
                              [&](auto traits) { scaleChannels<decltype(traits)>(picture, rect, gains); });
}

} // namespace orvo::filmlab
