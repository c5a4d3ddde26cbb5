/*
 * Implements the shape-into-matte combine, the luminance-displaced texture and the
 * light-and-shadow pass declared in Light.h. Each public entry point checks the image layouts and
 * throws std::invalid_argument on a mismatch. It returns early when pixel data is absent or the
 * clipped rect is empty, then picks 8- or 16-bit channel traits with fx::withChannelTraits and
 * runs a templated row loop. applyLight derives LightConstants, fetches per-level tables from the
 * caller's LightTables cache, and dispatches to one of eight lightRows instantiations, so no
 * per-pixel branch on blend, blur or shadow remains.
 */
#include "imaging/light/Light.h"

#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/glow/Glow.h"
#include "imaging/pixel/Arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <type_traits>

namespace imaging {

namespace {

using fx::Image;
using fx::Rect;

// Width, height and channel width must equal those of like, and the channel count must be exact;
// passing the image itself as like checks only its channel count.
void requireLayout(const Image& image, int32_t channels, const Image& like, const char* what)
{
    if (image.channels != channels || image.bytesPerChannel != like.bytesPerChannel || image.width != like.width ||
        image.height != like.height)
        throw std::invalid_argument(what);
}

// trunc(v) limited to 0..limit; NaN gives 0.
inline int32_t truncLimited(float v, int32_t limit)
{
    // The negated comparison sends NaN, zero and negatives to 0, so -0.3 gives 0 while 3.9 gives
    // 3.
    if (!(v > 0))
        return 0;
    // The limit is tested before the cast, so a value beyond the int32 range is never converted.
    if (v >= static_cast<float>(limit))
        return limit;
    return static_cast<int32_t>(v);
}

// ---- Shape into matte ---------------------------------------------------------------------------

template <class Traits, ShapeBlend mode>
void combineRows(const Image& shape, Image& matte, const Rect& r, float opacity)
{
    using V = typename Traits::value_type;
    constexpr int32_t M = Traits::fullScale;
    // Worked example: opacity 0.5 at 8 bits gives 0.5 × 255 = 127.5, truncated to q = 127.
    const int32_t q = truncLimited(opacity * static_cast<float>(M), M);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* s = shape.rowAs<V>(y) + r.left;
        V* m = matte.rowAs<V>(y) + r.left;
        for (int32_t x = 0; x < r.width(); ++x) {
            const int32_t sv = fx::storedLevel<Traits>(s[x]);
            const int32_t t = fx::storedLevel<Traits>(m[x]);
            // With q = 127 and sv = 200: 25400 / 255 = 99.6, truncated to h = 99.
            const int32_t h = q * sv / M;
            int64_t v = 0;
            // The mode is a template parameter, so only one formula is compiled per instantiation;
            // the final else serves Lighten.
            if constexpr (mode == ShapeBlend::ShapeOnly)
                v = h;
            else if constexpr (mode == ShapeBlend::Add)
                v = t + h;
            else if constexpr (mode == ShapeBlend::Subtract)
                v = t - h;
            else if constexpr (mode == ShapeBlend::Multiply)
                v = int64_t{truncLimited(opacity * static_cast<float>(sv), M)} * t / M;
            else if constexpr (mode == ShapeBlend::Screen)
                v = t + h - int64_t{t} * h / M;
            else if constexpr (mode == ShapeBlend::Difference)
                v = t + h - 2 * int64_t{t} * h / M;
            else if constexpr (mode == ShapeBlend::Darken)
                v = std::min(t, h);
            else
                v = std::max(t, h);
            // Add, Subtract, Screen and Difference can leave 0..M; for example, Add with t = 200
            // and h = 99 gives 299, stored as 255.
            m[x] = static_cast<V>(std::clamp<int64_t>(v, 0, M));
        }
    }
}

// ---- Displaced texture ----------------------------------------------------------------------------

template <class Traits>
void displaceRows(const Image& texture, const Image& picture, Image& shape, const Displacement& d)
{
    using V = typename Traits::value_type;
    const int32_t tw = texture.width, th = texture.height;
    const double W = d.imageWidth, H = d.imageHeight;
    // a and b are the largest shifts in image pixels; percent 10 over a width of 1000 gives a =
    // 100.
    const double a = W * d.percent * 0.01;
    const double b = H * d.percent * 0.01;
    // A texture level, 0 outside.
    auto tap = [&](int32_t x, int32_t y) -> double {
        if (x < 0 || y < 0 || x >= tw || y >= th)
            return 0.0;
        return fx::storedLevel<Traits>(texture.rowAs<V>(y)[x]);
    };
    for (int32_t i = 0; i < shape.height; ++i) {
        const V* p = picture.rowAs<V>(i);
        V* s = shape.rowAs<V>(i);
        const double y = static_cast<double>(d.origin.y) + i;
        for (int32_t j = 0; j < shape.width; ++j, p += 4) {
            const int32_t l = luma<Traits>(fx::storedLevel<Traits>(p[0]), fx::storedLevel<Traits>(p[1]),
                                           fx::storedLevel<Traits>(p[2]));
            // o runs from about -1 (black) to 1 (full level) and is 0 at mid-grey, where the pixel
            // is not shifted; at 16 bits, luma 32768 gives exactly 1.
            const double o = Traits::sixteenBit ? (l - 16384) / 16384.0 : (l - 127.5) * 2 / 255;
            const double x = static_cast<double>(d.origin.x) + j;
            // Adds the shift in image pixels, then rescales so the texture's Tw × Th spans the
            // whole W × H image.
            const double sx = (x + a * o) * tw / W;
            const double sy = (y + b * o) * th / H;
            // Every tap lies outside when the position is below -1 or at the far edge or beyond
            // (and a position that is not a number is no position).
            if (!(sx > -1.0 && sx < tw && sy > -1.0 && sy < th)) {
                s[j] = 0;
                continue;
            }
            // floor rather than truncation, so a position in (-1, 0) gives ix = -1 and its weight
            // lands on tap(0) through the ix + 1 term.
            const double fx0 = std::floor(sx), fy0 = std::floor(sy);
            const auto ix = static_cast<int32_t>(fx0), iy = static_cast<int32_t>(fy0);
            const double fx = sx - fx0, fy = sy - fy0;
            const double v = (1 - fx) * (1 - fy) * tap(ix, iy) + fx * (1 - fy) * tap(ix + 1, iy) +
                             (1 - fx) * fy * tap(ix, iy + 1) + fx * fy * tap(ix + 1, iy + 1);
            // For sx = 2.25, ix = 2 and fx = 0.25, weighting columns 2 and 3 by 0.75 and 0.25; the
            // cast truncates the mix before the clamp.
            s[j] = static_cast<V>(std::clamp(static_cast<int32_t>(v), 0, Traits::fullScale));
        }
    }
}

// ---- Light and shadow -----------------------------------------------------------------------------

// c screened with v n times; the level stops changing once screening does nothing more (a full
// level, or v = 0), so a strength of many passes costs no more than the levels it climbs.
template <class Traits>
inline int32_t screenTimes(int32_t c, int32_t v, int32_t n)
{
    // At most n rounds; the early break makes a large pass count cheap once the level settles.
    for (int32_t k = 0; k < n; ++k) {
        const int32_t next = fx::clampChannel<Traits>(screen<Traits>(c, v));
        if (next == c)
            break;
        c = next;
    }
    return c;
}

// The tables a setting reads, from the caches: the lift per colour channel for Add, the shade for
// a blurred light with a shadow; null where the setting reads none.
struct LevelTables {
    // Indexed by level 0..M; each table has M + 1 entries.
    const int32_t* lift[3] = {nullptr, nullptr, nullptr};
    const int32_t* shade = nullptr;
};

// Lift tables are fetched only for Add and the shade table only for a blurred light with a shadow;
// the cache rebuilds a table only when the factor differs from the one it was built for. Lift
// example: f = 1.5 at 8 bits maps g = 100 to 150 and g = 200 to 300, limited to 255.
template <class Traits>
LevelTables levelTables(const LightConstants& k, bool blurred, LightTables& cache)
{
    constexpr int32_t M = Traits::fullScale;
    LevelTables tables;
    if (!k.screen)
        for (int c = 0; c < 3; ++c) {
            const float f = k.addFactor[c];
            tables.lift[c] = cache.lift[c].get<Traits>(f, [&](int32_t* lift) {
                for (int32_t g = 0; g <= M; ++g)
                    lift[g] = truncLimited(static_cast<float>(g) * f, M);
            });
        }
    if (blurred && k.shadow > 0) {
        const float s = k.shadow;
        tables.shade = cache.shade.get<Traits>(s, [&](int32_t* shade) {
            // Entries are never positive, so the shade only darkens; s = 0.5 at 8 bits gives L =
            // 55 → -100.
            for (int32_t L = 0; L <= M; ++L)
                shade[L] = fx::truncToInt32(-s * static_cast<float>(M - L));
        });
    }
    return tables;
}

// One loop per combination of the blend, a blurred light and a shadow, so that none of them is
// decided per pixel.
template <class Traits, bool Screen, bool Blurred, bool Shadow>
void lightRows(const Image& picture, const Image& light, const Image* weight, Image& out, const Rect& r,
               const LightConstants& k, const LevelTables& tables)
{
    using V = typename Traits::value_type;
    constexpr int32_t M = Traits::fullScale;
    const float s = k.shadow;
    const int32_t* const* lift = tables.lift;
    const int32_t* shade = tables.shade;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* in = picture.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* lp = light.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        // The weight is dereferenced only without a blurred light; a blurred light passes weight
        // as null.
        const V* wp = Blurred ? nullptr : weight->rowAs<V>(y) + r.left;
        V* o = out.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = 0; x < r.width(); ++x, in += 4, lp += 4, o += 4) {
            // With a blurred light, t = M, so the lift below is indexed by L itself instead of
            // mul(L, t).
            const int32_t t = Blurred ? M : fx::storedLevel<Traits>(wp[x]);
            if (!Shadow && t == 0)
                continue;  // no light, no shadow: the copied input stays
            // Only the three colour channels are written; out's alpha keeps whatever it held.
            for (int ch = 0; ch < 3; ++ch) {
                const int32_t c0 = fx::storedLevel<Traits>(in[ch]);
                const int32_t L = fx::storedLevel<Traits>(lp[ch]);
                int32_t c = c0;
                if (t > 0) {
                    if constexpr (!Screen) {
                        // c0 plus a lift can reach 2M, so the sum is capped at M.
                        c = std::min(M, c0 + lift[ch][Blurred ? L : mul<Traits>(L, t)]);
                    } else {
                        c = screenTimes<Traits>(c0, mul<Traits>(mul<Traits>(k.tint[ch], t), L), k.passes);
                        // The remainder pass applies the fractional part of the brightness after
                        // the whole passes.
                        if (k.remainder > 0)
                            c = fx::clampChannel<Traits>(
                                screen<Traits>(c, mul<Traits>(mul<Traits>(k.remainderTint[ch], t), L)));
                    }
                }
                if constexpr (Shadow) {
                    if constexpr (Blurred) {
                        // The max keeps a large negative shade from driving the level below 0.
                        c = std::max(0, c + shade[L]);
                    } else if (t != M) {
                        // The products in single precision, in the order written; the quotient
                        // truncates toward zero.
                        const float dark = Traits::sixteenBit
                                               ? -s * static_cast<float>(M - t) * static_cast<float>(L)
                                               : -s * static_cast<float>(L) * static_cast<float>(M - t);
                        // 8-bit example: s = 0.5, L = 200 and t = 55 give -0.5 × 200 × 200 =
                        // -20000, and -20000 / 255 = -78 after truncation toward zero.
                        c = std::max(0, c + fx::truncToInt32(dark) / M);
                    }
                }
                o[ch] = static_cast<V>(c);
            }
        }
    }
}

// The nested lambdas turn three runtime flags into std::true_type or std::false_type, whose
// ::value becomes a template argument, giving 2 × 2 × 2 instantiations of lightRows.
template <class Traits>
void lightImage(const Image& picture, const Image& light, const Image* weight, Image& out, const Rect& r,
                const LightConstants& k, LightTables& cache)
{
    const bool blurred = weight == nullptr;
    const LevelTables tables = levelTables<Traits>(k, blurred, cache);
    auto run = [&](auto screen, auto blur, auto shadow) {
        lightRows<Traits, decltype(screen)::value, decltype(blur)::value, decltype(shadow)::value>(
            picture, light, weight, out, r, k, tables);
    };
    auto withShadow = [&](auto screen, auto blur) {
        if (k.shadow > 0)
            run(screen, blur, std::true_type{});
        else
            run(screen, blur, std::false_type{});
    };
    auto withBlur = [&](auto screen) {
        if (blurred)
            withShadow(screen, std::true_type{});
        else
            withShadow(screen, std::false_type{});
    };
    if (k.screen)
        withBlur(std::true_type{});
    else
        withBlur(std::false_type{});
}

} // namespace

void combineShape(const Image& shape, Image& matte, const Rect& rect, int32_t mode, float opacity)
{
    // Layouts are checked before the mode, so a bad layout throws even when the mode is out of
    // range.
    requireLayout(shape, 1, matte, "combineShape needs a one-channel shape of the matte's size");
    requireLayout(matte, 1, matte, "combineShape needs a one-channel matte");
    // A mode outside 0..7 or a missing pixel origin leaves the matte untouched.
    if (mode < 0 || mode >= kShapeBlendCount || !shape.origin || !matte.origin)
        return;
    const Rect r = fx::clipToImage(rect, matte);
    if (r.empty())
        return;
    fx::withChannelTraits(matte.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        // The mode is already range-checked, so every reachable value has a case.
        switch (static_cast<ShapeBlend>(mode)) {
        case ShapeBlend::ShapeOnly: combineRows<Traits, ShapeBlend::ShapeOnly>(shape, matte, r, opacity); break;
        case ShapeBlend::Add: combineRows<Traits, ShapeBlend::Add>(shape, matte, r, opacity); break;
        case ShapeBlend::Subtract: combineRows<Traits, ShapeBlend::Subtract>(shape, matte, r, opacity); break;
        case ShapeBlend::Multiply: combineRows<Traits, ShapeBlend::Multiply>(shape, matte, r, opacity); break;
        case ShapeBlend::Screen: combineRows<Traits, ShapeBlend::Screen>(shape, matte, r, opacity); break;
        case ShapeBlend::Difference: combineRows<Traits, ShapeBlend::Difference>(shape, matte, r, opacity); break;
        case ShapeBlend::Darken: combineRows<Traits, ShapeBlend::Darken>(shape, matte, r, opacity); break;
        case ShapeBlend::Lighten: combineRows<Traits, ShapeBlend::Lighten>(shape, matte, r, opacity); break;
        }
    });
}

void displaceTexture(const Image& texture, const Image& picture, Image& shape, const Displacement& d)
{
    requireLayout(shape, 1, picture, "displaceTexture needs a one-channel shape of the picture's size");
    requireLayout(picture, 4, picture, "displaceTexture needs a four-channel picture");
    // Unlike the other images, the texture may have any size; only its channel count and width are
    // fixed.
    if (texture.channels != 1 || texture.bytesPerChannel != shape.bytesPerChannel)
        throw std::invalid_argument("displaceTexture needs a one-channel texture of the shape's channel width");
    if (!shape.origin)
        return;
    // An unusable texture or image size still defines the output: every row of the whole shape is
    // zeroed byte by byte.
    if (!texture.origin || texture.width <= 0 || texture.height <= 0 || d.imageWidth <= 0 || d.imageHeight <= 0) {
        for (int32_t i = 0; i < shape.height; ++i)
            std::fill_n(shape.row(i), static_cast<std::size_t>(shape.width) * shape.bytesPerChannel, uint8_t{0});
        return;
    }
    fx::withChannelTraits(shape.sixteenBit(), [&](auto traits) {
        displaceRows<decltype(traits)>(texture, picture, shape, d);
    });
}

LightConstants lightConstants(const LightSettings& settings, bool sixteenBit)
{
    LightConstants k;
    k.screen = settings.blend == static_cast<int32_t>(LightBlend::Screen);
    // At 16 bits, full scale is 32768, not 65535.
    const int32_t M = sixteenBit ? 32768 : 255;
    // The brightness split of the glow's screen: whole passes and a remainder.
    const GlowStrength split = splitBrightness(settings.brightness, sixteenBit);
    k.passes = split.passes;
    k.remainder = split.remainder;
    const double rgb[3] = {settings.color.r, settings.color.g, settings.color.b};
    for (int c = 0; c < 3; ++c) {
        // The product is formed in double before narrowing; NaN and negatives fail f > 0 and give
        // 0.
        const auto f = static_cast<float>(static_cast<double>(settings.brightness) * rgb[c]);
        k.addFactor[c] = f > 0 ? f : 0.0f;
        // The whole passes screen with colour × full scale, while the remainder pass scales the
        // colour by the remainder instead.
        k.tint[c] = fx::scaleToChannel(rgb[c], M);
        k.remainderTint[c] = fx::scaleToChannel(rgb[c], k.remainder);
    }
    // A NaN or negative shadow becomes 0, so the shadow instantiations are chosen only for a
    // positive shadow.
    k.shadow = settings.shadow > 0 ? settings.shadow : 0.0f;
    return k;
}

void applyLight(const Image& picture, const Image& light, const Image* weight, Image& out, const Rect& rect,
                const LightSettings& settings, LightTables& tables)
{
    requireLayout(picture, 4, out, "applyLight needs a four-channel picture of the output's size");
    requireLayout(light, 4, out, "applyLight needs a four-channel light of the output's size");
    // The other images were compared with out; this checks out's own channel count.
    requireLayout(out, 4, out, "applyLight needs a four-channel output");
    if (weight)
        requireLayout(*weight, 1, out, "applyLight needs a one-channel weight of the output's size");
    if (!picture.origin || !light.origin || !out.origin || (weight && !weight->origin))
        return;
    const Rect r = fx::clipToImage(rect, out);
    if (r.empty())
        return;
    // The constants are rebuilt on every call, while the level tables persist in the caller's
    // cache.
    const LightConstants k = lightConstants(settings, out.sixteenBit());
    fx::withChannelTraits(out.sixteenBit(), [&](auto traits) {
        lightImage<decltype(traits)>(picture, light, weight, out, r, k, tables);
    });
}

} // namespace imaging
