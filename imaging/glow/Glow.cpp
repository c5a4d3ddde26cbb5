#include "imaging/glow/Glow.h"

#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/LaneArithmetic.h"
#include "imaging/pixel/PixelWords.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

// Two ways through every combine:
// - the lane kernels treat a row of R, G, B, A values as one run of channel values, with the
//   per-channel constants repeated over a block, and sweep it once per whole pass; every level and
//   every product of the formulas fits a 16-bit lane (lane::mul, lane::screen), so the compiler
//   vectorises them eight values at a time. The A positions get constants under which a level
//   stays (tint 0, mask 0).
// - the pixel routines follow the definition pixel by pixel: skip a pixel without glow, read every
//   stored value as a level. They take the rows the lane kernels cannot: pictures holding 16-bit
//   values above full scale (a skipped pixel keeps such a value, a glowing one has it read as full
//   scale), and strengths of more whole passes than kLanePasses.
// Where both apply they give the same levels: a pixel without glow (mask 0, or a blurred scratch
// alpha of 0, under which every blurred colour is 0 too, as the colours of the masked picture never
// exceed its alpha and the blur is monotonic) is left as it is by the formulas as well.

namespace imaging {

namespace {

using fx::Image;
using fx::Rect;

double unitOrZero(double v)
{
    return v > 0 ? (v < 1 ? v : 1.0) : 0.0;  // NaN -> 0
}

// x / full scale, truncating: / 255 for 8-bit, / 32768 for 16-bit.
template <class Traits>
constexpr int32_t divFull(int32_t x)
{
    return x / Traits::fullScale;
}

// Repeats c = clamp(screen(c, g)) `times` times. Screening never darkens, so the value climbs until
// it stops changing; from there on every further pass is the same, and the loop ends early.
template <class Traits>
int32_t screenRepeated(int32_t c, int32_t g, int32_t times)
{
    for (int32_t i = 0; i < times; ++i) {
        const int32_t next = fx::clampChannel<Traits>(screen<Traits>(c, g));
        if (next == c)
            break;
        c = next;
    }
    return c;
}

// Whole passes the lane kernels run (one sweep over the row each); more go pixel by pixel, where the
// passes stop once the level no longer changes (brightness 8, the controls' maximum, is 7 passes).
constexpr int32_t kLanePasses = 16;

// The constants of one call, per colour channel.
struct GlowConstants {
    GlowStrength strength;
    int32_t tint[3];            // k_c = trunc(color_c × full)
    int32_t remainderTint[3];   // k'_c = trunc(remainder × color_c)
    float addFactor[3];         // brightness × color_c in single precision
};

// ---- Lane kernels -----------------------------------------------------------------------------

// Channel values per block: 16 pixels of R, G, B, A. The per-channel constants are repeated over a
// block, so that a block's loop reads them as plain arrays.
constexpr int kBlock = 64;

// The constants of one call repeated over a block: the colour constants at the R, G, B positions,
// at A constants under which the level stays.
struct LaneConstants {
    uint16_t tint[kBlock];           // k_c
    uint16_t remainderTint[kBlock];  // Spread: k'_c; Subtle: mul(rem, k_c)
    float addFactor[kBlock];         // brightness × color_c (Spread ADD)
    int32_t passes = 0;
    uint16_t remainder = 0;

    template <class Traits>
    LaneConstants(const GlowConstants& k, bool subtle, Traits)
    {
        for (int j = 0; j < kBlock; ++j) {
            const int c = j & 3;
            tint[j] = remainderTint[j] = 0;
            addFactor[j] = 0.0f;
            if (c == 3)
                continue;
            tint[j] = static_cast<uint16_t>(k.tint[c]);
            remainderTint[j] = static_cast<uint16_t>(subtle ? mul<Traits>(k.strength.remainder, k.tint[c])
                                                            : k.remainderTint[c]);
            addFactor[j] = k.addFactor[c];
        }
        passes = k.strength.passes;
        remainder = static_cast<uint16_t>(k.strength.remainder);
    }
};

// Runs body(offset, count) over the blocks of `values` channel values (the last one may be short).
template <class Body>
inline void forBlocks(int32_t values, Body&& body)
{
    int32_t i = 0;
    for (; i + kBlock <= values; i += kBlock)
        body(i, kBlock);
    if (i < values)
        body(i, values - i);
}

// Spread, Screen: one screen of the picture's levels with mul(weight, G), G the blurred masked
// picture's level; the first pass reads the stored values as levels.
template <class Traits>
void spreadScreenPass(typename Traits::value_type* p, const typename Traits::value_type* s, int32_t values,
                      const uint16_t* weight)
{
    using V = typename Traits::value_type;
    forBlocks(values, [&](int32_t i, int count) {
        for (int j = 0; j < count; ++j) {
            const uint16_t G = lane::level<Traits>(s[i + j]);
            const uint16_t c = lane::level<Traits>(p[i + j]);
            p[i + j] = static_cast<V>(lane::screen<Traits>(c, lane::mul<Traits>(weight[j], G)));
        }
    });
}

// Spread, ADD: c = min(full, c + lift), lift = trunc(G × factor) within 0..full.
template <class Traits>
void spreadAdd(typename Traits::value_type* p, const typename Traits::value_type* s, int32_t values,
               const float* factor)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    forBlocks(values, [&](int32_t i, int count) {
        for (int j = 0; j < count; ++j) {
            const float a = static_cast<float>(lane::level<Traits>(s[i + j])) * factor[j];
            const int32_t lift = a >= static_cast<float>(full) ? full : (a > 0 ? static_cast<int32_t>(a) : 0);
            const int32_t v = lane::level<Traits>(p[i + j]) + lift;
            p[i + j] = static_cast<V>(v < full ? v : full);
        }
    });
}

// The mask of a row spread over the R, G, B positions of its pixels, 0 at A, as levels, into t;
// words is scratch of 2 × pixels words.
template <class Traits>
void spreadMask(const typename Traits::value_type* m, int32_t pixels, uint32_t* words, uint16_t* t)
{
    if constexpr (kPixelWords) {
        // Two 32-bit words per pixel, (t, t) and (t, 0), made where the compiler vectorises them.
        for (int32_t x = 0; x < pixels; ++x) {
            const uint32_t v = lane::level<Traits>(m[x]);
            words[2 * x] = v | (v << 16);
            words[2 * x + 1] = v;
        }
        std::memcpy(t, words, 2 * sizeof(uint32_t) * static_cast<std::size_t>(pixels));
    } else {
        for (int32_t x = 0; x < pixels; ++x) {
            const uint16_t v = lane::level<Traits>(m[x]);
            uint16_t* q = t + 4 * static_cast<std::ptrdiff_t>(x);
            q[0] = q[1] = q[2] = v;
            q[3] = 0;
        }
    }
}

// Subtle: t the spread mask of the row, g a row of scratch for the glow of the levels before the
// call. Every formula gives c0 where t is 0, so the A positions keep their level. The glow g of c0:
// untinted mul(c0, t), tinted mul(mul(k_c, t), c0).
template <class Traits, bool tinted>
inline uint16_t subtleGlow(uint16_t c0, uint16_t t, uint16_t tint)
{
    return tinted ? lane::mul<Traits>(lane::mul<Traits>(tint, t), c0) : lane::mul<Traits>(c0, t);
}

template <class Traits, bool tinted>
void subtleScreen(typename Traits::value_type* p, const uint16_t* t, uint16_t* g, int32_t values,
                  const LaneConstants& k)
{
    using V = typename Traits::value_type;
    const uint16_t rem = k.remainder;
    if (k.passes == 0) {
        // The remainder alone: untinted screens c0 with its glow scaled by it, tinted with
        // mul(c0, mul(mul(rem, k_c), t)).
        forBlocks(values, [&](int32_t i, int count) {
            for (int j = 0; j < count; ++j) {
                const uint16_t c0 = lane::level<Traits>(p[i + j]);
                const uint16_t w = tinted ? lane::mul<Traits>(k.remainderTint[j], t[i + j])
                                          : lane::mul<Traits>(subtleGlow<Traits, false>(c0, t[i + j], 0), rem);
                p[i + j] = static_cast<V>(lane::screen<Traits>(c0, tinted ? lane::mul<Traits>(c0, w) : w));
            }
        });
        return;
    }
    // The first whole pass from the stored values, keeping the glow of c0 for the others.
    forBlocks(values, [&](int32_t i, int count) {
        for (int j = 0; j < count; ++j) {
            const uint16_t c0 = lane::level<Traits>(p[i + j]);
            const uint16_t glow = subtleGlow<Traits, tinted>(c0, t[i + j], k.tint[j]);
            g[i + j] = glow;
            p[i + j] = static_cast<V>(lane::screen<Traits>(c0, glow));
        }
    });
    for (int32_t pass = 1; pass < k.passes; ++pass)
        for (int32_t i = 0; i < values; ++i)
            p[i] = static_cast<V>(lane::screen<Traits>(p[i], g[i]));
    if (rem == 0)
        return;
    // The remainder: untinted screens with the glow of c0 scaled by it, tinted with the glow of the
    // brightened level, mul(c, mul(mul(rem, k_c), t)).
    if constexpr (!tinted) {
        for (int32_t i = 0; i < values; ++i)
            p[i] = static_cast<V>(lane::screen<Traits>(p[i], lane::mul<Traits>(g[i], rem)));
    } else {
        forBlocks(values, [&](int32_t i, int count) {
            for (int j = 0; j < count; ++j) {
                const uint16_t v = p[i + j];
                const uint16_t w = lane::mul<Traits>(k.remainderTint[j], t[i + j]);
                p[i + j] = static_cast<V>(lane::screen<Traits>(v, lane::mul<Traits>(v, w)));
            }
        });
    }
}

// Subtle, ADD: c = min(full, c0 + g × passes + rest), rest = g × rem / full (untinted) or
// mul(mul(mul(rem, k_c), t), c0) (tinted). Passes beyond full scale saturate every glowing level as
// full scale passes do, so they are limited to it: the sum then fits 16 bits for 8-bit levels
// (255 + 255 × 255 + 255) and 32 bits for 16-bit ones.
template <class Traits, bool tinted>
void subtleAdd(typename Traits::value_type* p, const uint16_t* t, int32_t values, const LaneConstants& k)
{
    using V = typename Traits::value_type;
    using Sum = std::conditional_t<Traits::sixteenBit, uint32_t, uint16_t>;
    constexpr int32_t full = Traits::fullScale;
    const auto passes = static_cast<uint16_t>(std::min(k.passes, full));
    const uint16_t rem = k.remainder;
    forBlocks(values, [&](int32_t i, int count) {
        for (int j = 0; j < count; ++j) {
            const uint16_t c0 = lane::level<Traits>(p[i + j]);
            const uint16_t tj = t[i + j];
            const uint16_t glow = subtleGlow<Traits, tinted>(c0, tj, k.tint[j]);
            const uint16_t rest = tinted ? lane::mul<Traits>(lane::mul<Traits>(k.remainderTint[j], tj), c0)
                                         : lane::mul<Traits>(glow, rem);
            const auto v = static_cast<Sum>(static_cast<Sum>(c0) + static_cast<Sum>(static_cast<Sum>(glow) * passes) +
                                            static_cast<Sum>(rest));
            p[i + j] = static_cast<V>(v < full ? v : full);
        }
    });
}

// Whether any of count stored values lies above full scale (never for 8-bit values).
template <class Traits>
bool anyAboveFull(const typename Traits::value_type* v, std::size_t count)
{
    if constexpr (!Traits::sixteenBit) {
        return false;
    } else {
        uint16_t above = 0;  // the sign bit of v − 32769 is clear exactly for v > 32768
        for (std::size_t i = 0; i < count; ++i)
            above |= static_cast<uint16_t>(~static_cast<uint16_t>(v[i] - 32769u)) & (v[i] & 0x8000);
        return above != 0;
    }
}

// ---- Pixel routines ---------------------------------------------------------------------------

template <class Traits>
void spreadPixels(typename Traits::value_type* p, const typename Traits::value_type* s, int32_t pixels, bool add,
                  const GlowConstants& k)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const int32_t n = k.strength.passes;
    const int32_t rem = k.strength.remainder;
    for (int32_t x = 0; x < pixels; ++x, p += 4, s += 4) {
        if (s[3] == 0)
            continue;
        for (int c = 0; c < 3; ++c) {
            const int32_t G = fx::storedLevel<Traits>(s[c]);
            int32_t v = p[c];
            if (add) {
                const float a = static_cast<float>(G) * k.addFactor[c];
                const int32_t lift = a >= full ? full : (a > 0 ? static_cast<int32_t>(a) : 0);
                v = std::min(full, fx::storedLevel<Traits>(v) + lift);
            } else {
                v = screenRepeated<Traits>(fx::storedLevel<Traits>(v), mul<Traits>(k.tint[c], G), n);
                if (rem > 0)
                    v = fx::clampChannel<Traits>(screen<Traits>(v, mul<Traits>(k.remainderTint[c], G)));
            }
            p[c] = static_cast<V>(v);
        }
    }
}

template <class Traits>
void subtlePixels(typename Traits::value_type* p, const typename Traits::value_type* m, int32_t pixels, bool add,
                  bool tinted, const GlowConstants& k)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const int32_t n = k.strength.passes;
    const int32_t rem = k.strength.remainder;
    int32_t remTint[3];  // rem × k_c, as the tinted remainder weighs it
    for (int c = 0; c < 3; ++c)
        remTint[c] = mul<Traits>(rem, k.tint[c]);
    for (int32_t x = 0; x < pixels; ++x, p += 4) {
        const int32_t t = fx::storedLevel<Traits>(m[x]);
        if (t == 0)
            continue;
        for (int c = 0; c < 3; ++c) {
            const int32_t c0 = fx::storedLevel<Traits>(p[c]);
            int32_t v;
            if (!tinted) {
                const int32_t g = mul<Traits>(c0, t);
                if (add) {
                    const int64_t sum = int64_t{c0} + int64_t{g} * n + divFull<Traits>(g * rem);
                    v = static_cast<int32_t>(std::min<int64_t>(full, sum));
                } else {
                    v = screenRepeated<Traits>(c0, g, n);
                    if (rem > 0) {
                        const int32_t G = divFull<Traits>(g * rem);
                        v = fx::clampChannel<Traits>(v + G - divFull<Traits>(G * v));
                    }
                }
            } else {
                const int32_t g = mul<Traits>(mul<Traits>(k.tint[c], t), c0);
                if (add) {
                    const int64_t sum = int64_t{c0} + int64_t{g} * n + mul<Traits>(mul<Traits>(remTint[c], t), c0);
                    v = static_cast<int32_t>(std::min<int64_t>(full, sum));
                } else {
                    v = screenRepeated<Traits>(c0, g, n);
                    if (rem > 0) {
                        const int32_t w = mul<Traits>(remTint[c], t);
                        v = fx::clampChannel<Traits>(screen<Traits>(v, mul<Traits>(v, w)));
                    }
                }
            }
            p[c] = static_cast<V>(v);
        }
    }
}

// ---- The two modes ----------------------------------------------------------------------------

// Rows of the scratch image filled and blurred along rows together, while they are in cache.
constexpr int32_t kBandRows = 16;

template <class Traits>
void spread(Image& image, const Image& mask, const Rect& r, float blurX, float blurY, bool add,
            const GlowConstants& k, int32_t passes, GlowWorkspace& ws)
{
    using V = typename Traits::value_type;
    const int32_t width = image.width, height = image.height;
    const fx::ImageRef scratch = ws.picture.get(width, height, 4, Traits::bytes);
    SeparableBlur& blur = ws.blur;
    blur.setPasses(passes);
    // The rows are blurred band by band right after they are filled (a row's blur depends on that
    // row alone), then the columns over the whole image: the same as blurring the whole image.
    blur.setAmounts(blurX, 0.0f);
    bool aboveFull = false;  // a stored value above full scale in the picture (16-bit only)
    for (int32_t top = 0; top < height; top += kBandRows) {
        const int32_t bottom = std::min(height, top + kBandRows);
        for (int32_t y = top; y < bottom; ++y) {
            aboveFull |= premultiplyByMask(image.rowAs<V>(y), mask.rowAs<V>(y), scratch->rowAs<V>(y), width);
        }
        if (blurX > 0)
            blur.blurRect(*scratch, Rect{top, 0, bottom, width});
    }
    if (blurY > 0) {
        blur.setAmounts(0.0f, blurY);
        blur.blurRect(*scratch, Rect{0, 0, height, width});
    }

    const bool lanes = !aboveFull && (add || k.strength.passes <= kLanePasses);
    const LaneConstants lk(k, false, Traits{});
    const int32_t pixels = r.width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* s = scratch->rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        if (!lanes) {
            spreadPixels<Traits>(p, s, pixels, add, k);
        } else if (add) {
            spreadAdd<Traits>(p, s, 4 * pixels, lk.addFactor);
        } else {
            for (int32_t pass = 0; pass < lk.passes; ++pass)
                spreadScreenPass<Traits>(p, s, 4 * pixels, lk.tint);
            if (lk.remainder > 0)
                spreadScreenPass<Traits>(p, s, 4 * pixels, lk.remainderTint);
        }
    }
}

template <class Traits>
void subtle(Image& image, const Image& mask, const Rect& r, bool add, bool tinted, const GlowConstants& k,
            GlowWorkspace& ws)
{
    using V = typename Traits::value_type;
    const LaneConstants lk(k, true, Traits{});
    const bool lanePasses = add || k.strength.passes <= kLanePasses;
    const int32_t pixels = r.width();
    const int32_t values = 4 * pixels;
    std::vector<uint16_t>& spreadRow = ws.spreadRow;
    std::vector<uint16_t>& glowRow = ws.glowRow;
    std::vector<uint32_t>& words = ws.words;
    spreadRow.resize(static_cast<std::size_t>(values));
    glowRow.resize(static_cast<std::size_t>(values));
    words.resize(static_cast<std::size_t>(2 * pixels));
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* m = mask.rowAs<V>(y) + r.left;
        if (!lanePasses || anyAboveFull<Traits>(p, static_cast<std::size_t>(values))) {
            subtlePixels<Traits>(p, m, pixels, add, tinted, k);
            continue;
        }
        spreadMask<Traits>(m, pixels, words.data(), spreadRow.data());
        if (add && tinted)
            subtleAdd<Traits, true>(p, spreadRow.data(), values, lk);
        else if (add)
            subtleAdd<Traits, false>(p, spreadRow.data(), values, lk);
        else if (tinted)
            subtleScreen<Traits, true>(p, spreadRow.data(), glowRow.data(), values, lk);
        else
            subtleScreen<Traits, false>(p, spreadRow.data(), glowRow.data(), values, lk);
    }
}

template <class Traits>
void glow(Image& image, const Image& mask, const Rect& r, float blurX, float blurY, double brightness,
          bool spreadMode, bool add, const fx::ColorD& color, int32_t passes, bool forceTinted, GlowWorkspace& ws)
{
    constexpr int32_t full = Traits::fullScale;
    GlowConstants k;
    k.strength = splitBrightness(brightness, Traits::sixteenBit);
    const bool tinted = forceTinted || !(color.r == 1 && color.g == 1 && color.b == 1);
    const double rgb[3] = {unitOrZero(color.r), unitOrZero(color.g), unitOrZero(color.b)};
    for (int c = 0; c < 3; ++c) {
        k.tint[c] = fx::scaleToChannel(rgb[c], full);
        k.remainderTint[c] = fx::scaleToChannel(rgb[c], k.strength.remainder);
        k.addFactor[c] = static_cast<float>(brightness * rgb[c]);
    }
    if (spreadMode) {
        spread<Traits>(image, mask, r, blurX, blurY, add, k, passes, ws);
        return;
    }
    if (blurX > 0 || blurY > 0) {
        const fx::ImageRef blurred = ws.blurredMask.get(mask.width, mask.height, 1, Traits::bytes);
        blurred->copyPixels(mask);
        ws.blur.setAmounts(blurX, blurY);
        ws.blur.setPasses(passes);
        ws.blur.blurRect(*blurred, Rect{0, 0, mask.height, mask.width});
        subtle<Traits>(image, *blurred, r, add, tinted, k, ws);
    } else {
        subtle<Traits>(image, mask, r, add, tinted, k, ws);
    }
}

} // namespace

GlowStrength splitBrightness(double brightness, bool sixteenBit)
{
    const double b = brightness > 0 ? brightness : 0.0;  // NaN -> 0
    GlowStrength s;
    if (!sixteenBit) {
        const int32_t e = fx::truncToInt32(255 * b);
        if (e >= 256) {
            s.passes = e / 256;
            s.remainder = e % 256;
        } else {
            s.remainder = e;
        }
    } else {
        const int32_t e = fx::truncToInt32(32768 * b);
        if (e > 32768) {
            s.passes = (e - 32769) / 32769 + 1;
            s.remainder = (e - 32769) % 32769;
        } else {
            s.remainder = e;
        }
    }
    return s;
}

namespace {

void runGlow(Image& image, const Image& mask, const Rect& rect, const GlowSettings& settings, bool forceTinted,
             GlowWorkspace& ws)
{
    if (image.channels != 4 || mask.channels != 1 || image.bytesPerChannel != mask.bytesPerChannel ||
        image.width != mask.width || image.height != mask.height)
        throw std::invalid_argument("applyGlow needs a four-channel image and a one-channel mask of one size");
    if (!image.origin || !mask.origin)
        return;
    const Rect r = fx::clipToSize(rect, image.width, image.height);
    if (r.empty())
        return;
    const bool spreadMode = settings.mode == static_cast<int32_t>(GlowMode::Spread);
    const bool add = settings.blend == static_cast<int32_t>(GlowBlend::Add);
    const auto bx = static_cast<float>(settings.blurX);
    const auto by = static_cast<float>(settings.blurY);
    const double b = settings.brightness > 0 ? settings.brightness : 0.0;
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        glow<decltype(traits)>(image, mask, r, bx, by, b, spreadMode, add, settings.color, settings.passes,
                               forceTinted, ws);
    });
}

} // namespace

void GlowWorkspace::release()
{
    picture.release();
    blurredMask.release();
}

void GlowWorkspace::releaseAfterLastTile(const fx::RenderInfo& info)
{
    if (info.tileIndex + 1 >= info.tileCount)
        release();
}

void applyGlow(Image& image, const Image& mask, const Rect& rect, const GlowSettings& glow, GlowWorkspace& workspace)
{
    runGlow(image, mask, rect, glow, false, workspace);
}

void applyGlow(Image& image, const Image& mask, const Rect& rect, double blurX, double blurY, double brightness,
               int32_t mode, int32_t blend, const fx::ColorD& color, int32_t passes)
{
    GlowWorkspace workspace;
    runGlow(image, mask, rect,
            {.mode = mode, .blend = blend, .brightness = brightness, .blurX = blurX, .blurY = blurY, .color = color,
             .passes = passes},
            false, workspace);
}

void applyTintedGlow(Image& image, const Image& mask, const Rect& rect, const GlowSettings& glow,
                     GlowWorkspace& workspace)
{
    runGlow(image, mask, rect, glow, true, workspace);
}

} // namespace imaging
