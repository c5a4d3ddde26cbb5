#include "imaging/glow/Glow.h"

#include "effects/blocks/GlowBlock.h"
#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/Image.h"
#include "framework/RenderInfo.h"
#include "imaging/PixelTestImages.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/LaneArithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using imaging::applyGlow;
using pixeltest::get;
using pixeltest::set;

constexpr int32_t Subtle = 0, Spread = 1, Screen = 0, Add = 1;
const fx::ColorD kWhite{1, 1, 1};

// A one-pixel picture (r, g, b, alpha 77) with a one-pixel mask t.
struct OnePixel {
    fx::ImageRef image;
    fx::ImageRef mask;
    OnePixel(int bpc, int32_t r, int32_t g, int32_t b, int32_t t)
        : image(fx::makeImage(1, 1, 4, bpc)), mask(fx::makeImage(1, 1, 1, bpc))
    {
        const int32_t v[4] = {r, g, b, 77};
        for (int c = 0; c < 4; ++c)
            set(*image, 0, 0, c, v[c]);
        set(*mask, 0, 0, 0, t);
    }
    void glow(double brightness, int32_t mode, int32_t blend, const fx::ColorD& color)
    {
        applyGlow(*image, *mask, {0, 0, 1, 1}, 0, 0, brightness, mode, blend, color, 1);
    }
    int32_t operator[](int c) const { return get(*image, 0, 0, c); }
};

TEST(Glow, BrightnessSplitsIntoPassesAndRemainder)
{
    const struct {
        double brightness;
        bool sixteen;
        int32_t passes, remainder;
    } cases[] = {
        {0.0, false, 0, 0},     {1.0, false, 0, 255},     {2.0, false, 1, 254},    {0.5, false, 0, 127},
        {-1.0, false, 0, 0},    {0.0, true, 0, 0},        {1.0, true, 0, 32768},   {2.0, true, 1, 32767},
        {3.0, true, 2, 32766},  {8.0, false, 7, 248},
    };
    for (const auto& c : cases) {
        const imaging::GlowStrength s = imaging::splitBrightness(c.brightness, c.sixteen);
        EXPECT_EQ(s.passes, c.passes) << c.brightness << (c.sixteen ? " 16-bit" : " 8-bit");
        EXPECT_EQ(s.remainder, c.remainder) << c.brightness << (c.sixteen ? " 16-bit" : " 8-bit");
    }
}

TEST(Glow, ZeroMaskChangesNothingInAnyMode)
{
    for (int bpc : {1, 2}) {
        const fx::ImageRef original = pixeltest::noise(24, 20, 4, bpc, 3);
        const fx::ImageRef mask = pixeltest::constant(24, 20, 1, bpc, 0);
        for (int32_t mode : {Subtle, Spread})
            for (int32_t blend : {Screen, Add})
                for (const fx::ColorD& color : {kWhite, fx::ColorD{1.0, 0.5, 0.25}}) {
                    fx::ImageRef image = pixeltest::copyOf(*original);
                    applyGlow(*image, *mask, {0, 0, 20, 24}, 6, 4, 2.5, mode, blend, color, 1);
                    EXPECT_TRUE(pixeltest::samePixels(*image, *original)) << bpc << " " << mode << " " << blend;
                }
    }
}

TEST(Glow, SubtleUntintedKnownValues)
{
    const struct {
        int bpc;
        int32_t value, mask;
        double brightness;
        int32_t blend, expected;
    } cases[] = {
        {1, 128, 255, 1.0, Screen, 192},        // 128 + 128 - 64
        {2, 16384, 32768, 1.0, Screen, 24576},  // 16384 + 16384 - 8192
        {1, 100, 255, 2.0, Add, 255},           // 100 + 100 + 99 = 299, clamped
        {1, 100, 255, 0.5, Add, 149},           // 100 + 100 * 127 / 255
        {2, 10000, 32768, 2.0, Add, 29999},     // 10000 + 10000 + 9999
        {1, 128, 0, 1.0, Screen, 128},          // no mask, no glow
        {1, 100, 255, 0.0, Screen, 100},        // no strength, no glow
    };
    for (const auto& c : cases) {
        OnePixel p(c.bpc, c.value, c.value, c.value, c.mask);
        p.glow(c.brightness, Subtle, c.blend, kWhite);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(p[k], c.expected) << c.bpc << "-bit " << c.value << " at " << c.brightness;
        EXPECT_EQ(p[3], 77) << "alpha is kept";
    }
}

TEST(Glow, WhiteUsesTheUntintedRoutinesAnyOtherColourTheTinted)
{
    // Brightness 2 at value 100 under a full mask: one screen pass gives 161. The untinted remainder
    // scales the glow of the original value (99) to 198; the tinted one recomputes it from 161 (160)
    // and reaches 220.
    OnePixel white(1, 100, 100, 100, 255);
    white.glow(2.0, Subtle, Screen, kWhite);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(white[k], 198);

    OnePixel nearWhite(1, 100, 100, 100, 255);
    nearWhite.glow(2.0, Subtle, Screen, {1, 1, 0.999});
    EXPECT_EQ(nearWhite[0], 220);
    EXPECT_EQ(nearWhite[1], 220);

    // Tinted ADD at brightness 1: c0 + mul8(mul8(mul8(255, k), t), c0), with k = 127 for half red.
    OnePixel tintedAdd(1, 100, 100, 100, 255);
    tintedAdd.glow(1.0, Subtle, Add, {0.5, 1, 1});
    EXPECT_EQ(tintedAdd[0], 149);
    EXPECT_EQ(tintedAdd[1], 200);
}

// Spread without blur is a glow whose source is the masked picture itself.
TEST(Glow, SpreadWithoutBlurGlowsTheMaskedPicture)
{
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        const fx::ImageRef original = pixeltest::noise(16, 12, 4, bpc, 11);
        const fx::ImageRef mask = pixeltest::noise(16, 12, 1, bpc, 12);
        for (int x = 0; x < 16; ++x)
            set(*mask, x, 0, 0, 0);
        for (int32_t blend : {Screen, Add}) {
            fx::ImageRef image = pixeltest::copyOf(*original);
            applyGlow(*image, *mask, {0, 0, 12, 16}, 0, 0, 1.0, Spread, blend, kWhite, 1);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    const int32_t m = get(*mask, x, y, 0);
                    for (int c = 0; c < 4; ++c) {
                        const int32_t v = get(*original, x, y, c);
                        // The masked picture: v × m / full (exact at m = full).
                        const int32_t g = m == full ? v : (bpc == 2 ? m * v / 32768 : v * m / 255);
                        int32_t expected = v;
                        if (m != 0 && c < 3)
                            expected = blend == Add ? std::min(full, v + g) : v + g - (bpc == 2 ? v * g / 32768 : v * g / 255);
                        ASSERT_EQ(get(*image, x, y, c), expected) << bpc << " " << blend << " " << x << "," << y;
                    }
                }
        }
    }
}

TEST(Glow, SpreadCarriesLightBeyondItsSourceAndIntoTheRect)
{
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        fx::ImageRef image = pixeltest::constant(21, 21, 4, bpc, 0);
        fx::ImageRef mask = pixeltest::constant(21, 21, 1, bpc, full);
        for (int c = 0; c < 4; ++c)
            set(*image, 10, 10, c, full);
        // Only the left half is modified; the light source sits on its right edge.
        const fx::Rect left{0, 0, 21, 10};
        applyGlow(*image, *mask, left, 8, 8, 1.0, Spread, Screen, kWhite, 1);
        EXPECT_GT(get(*image, 9, 10, 0), 0) << "light from outside the rect reaches it";
        EXPECT_GT(get(*image, 9, 8, 1), 0);
        EXPECT_EQ(get(*image, 11, 10, 0), 0) << "outside the rect nothing changes";
        EXPECT_EQ(get(*image, 9, 10, 3), 0) << "alpha is kept";
        EXPECT_EQ(get(*image, 0, 0, 0), 0);
    }
}

TEST(Glow, BlurredMaskSoftensSubtle)
{
    fx::ImageRef image = pixeltest::constant(21, 9, 4, 1, 100);
    fx::ImageRef mask = pixeltest::constant(21, 9, 1, 1, 0);
    for (int y = 0; y < 9; ++y)
        set(*mask, 10, y, 0, 255);
    const fx::ImageRef maskBefore = pixeltest::copyOf(*mask);
    applyGlow(*image, *mask, {0, 0, 9, 21}, 6, 0, 1.0, Subtle, Screen, kWhite, 1);
    EXPECT_TRUE(pixeltest::samePixels(*mask, *maskBefore)) << "the mask itself is not blurred";
    EXPECT_GT(get(*image, 8, 4, 0), 100);
    EXPECT_LT(get(*image, 10, 4, 0), 160) << "the peak is spread out";
    EXPECT_EQ(get(*image, 0, 4, 0), 100);
}

// The glow as defined, pixel by pixel (the strength split is the engine's, tested above): Spread
// fills a scratch picture with the masked picture (0 where the mask is 0, the colour itself where it
// is full, mul(c, m) between; alpha m), blurs it whole and combines every rect pixel whose scratch
// alpha is not 0; Subtle combines every rect pixel whose (blurred copy of the) mask is not 0. Every
// stored value is read as a level; alpha is kept.
fx::ImageRef definedGlow(const fx::Image& source, const fx::Image& mask, const fx::Rect& rect, double blur,
                         double brightness, int32_t mode, int32_t blend, const fx::ColorD& color)
{
    const int bpc = source.bytesPerChannel;
    const bool sixteen = bpc == 2;
    const int64_t full = pixeltest::fullScale(bpc);
    auto level = [&](int64_t v) { return std::min(v, full); };
    auto mulf = [&](int64_t a, int64_t b) { return sixteen ? (a * b) >> 15 : a * b / 255; };
    auto screenf = [&](int64_t a, int64_t b) { return std::min(full, a + b - (sixteen ? a * b / 32768 : a * b / 255)); };
    const imaging::GlowStrength strength = imaging::splitBrightness(brightness, sixteen);
    const int64_t n = strength.passes, rem = strength.remainder;
    const bool tinted = !(color.r == 1 && color.g == 1 && color.b == 1);
    const double rgb[3] = {color.r, color.g, color.b};
    int64_t k[3], kRem[3];
    float addFactor[3];
    for (int c = 0; c < 3; ++c) {
        k[c] = static_cast<int64_t>(rgb[c] * static_cast<double>(full));
        kRem[c] = static_cast<int64_t>(rgb[c] * static_cast<double>(rem));
        addFactor[c] = static_cast<float>(brightness * rgb[c]);
    }
    const int w = source.width, h = source.height;
    fx::ImageRef out = pixeltest::copyOf(source);
    fx::ImageRef glowSource;  // Spread: the blurred masked picture; Subtle: the (blurred) mask
    if (mode == Spread) {
        glowSource = fx::makeImage(w, h, 4, bpc);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t m = get(mask, x, y, 0);
                for (int c = 0; c < 3; ++c) {
                    const int64_t v = get(source, x, y, c);
                    set(*glowSource, x, y, c, static_cast<int32_t>(m == 0 ? 0 : (m == full ? v : (sixteen ? m * v / 32768 : v * m / 255))));
                }
                set(*glowSource, x, y, 3, static_cast<int32_t>(m));
            }
    } else {
        glowSource = pixeltest::copyOf(mask);
    }
    if (blur > 0) {
        imaging::SeparableBlur b;
        b.setAmounts(static_cast<float>(blur), static_cast<float>(blur));
        b.setPasses(1);
        b.blurRect(*glowSource, {0, 0, h, w});
    }
    const fx::Rect r = fx::clipToSize(rect, w, h);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const int64_t t = level(get(*glowSource, x, y, mode == Spread ? 3 : 0));
            if (t == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                const int64_t c0 = level(get(source, x, y, c));
                int64_t v = c0;
                if (mode == Spread) {
                    const int64_t G = level(get(*glowSource, x, y, c));
                    if (blend == Add) {
                        const float a = static_cast<float>(G) * addFactor[c];
                        v = std::min(full, c0 + (a >= full ? full : (a > 0 ? static_cast<int64_t>(a) : 0)));
                    } else {
                        for (int64_t i = 0; i < n; ++i)
                            v = screenf(v, mulf(k[c], G));
                        if (rem > 0)
                            v = screenf(v, mulf(kRem[c], G));
                    }
                } else if (!tinted) {
                    const int64_t g = mulf(c0, t);
                    if (blend == Add) {
                        v = std::min(full, c0 + g * n + (sixteen ? g * rem / 32768 : g * rem / 255));
                    } else {
                        for (int64_t i = 0; i < n; ++i)
                            v = screenf(v, g);
                        if (rem > 0) {
                            const int64_t G = sixteen ? g * rem / 32768 : g * rem / 255;
                            v = std::min(full, v + G - (sixteen ? G * v / 32768 : G * v / 255));
                        }
                    }
                } else {
                    const int64_t g = mulf(mulf(k[c], t), c0);
                    if (blend == Add) {
                        v = std::min(full, c0 + g * n + mulf(mulf(mulf(rem, k[c]), t), c0));
                    } else {
                        for (int64_t i = 0; i < n; ++i)
                            v = screenf(v, g);
                        if (rem > 0)
                            v = screenf(v, mulf(v, mulf(mulf(rem, k[c]), t)));
                    }
                }
                set(*out, x, y, c, static_cast<int32_t>(v));
            }
        }
    return out;
}

// Every way through the engine against the definition: both modes and blends, white and a tint,
// strengths from a fraction to more whole passes than the lane kernels take, with and without blur
// (on more rows than the engine blurs along rows at a time), rows wider than the engine's blocks
// with a partial one, a rect that leaves borders, and 16-bit pictures with stored values above full
// scale (kept where nothing glows, read as full scale where something does).
TEST(Glow, EveryRouteFollowsTheDefinition)
{
    const int w = 83, h = 37;
    for (int bpc : {1, 2})
        for (bool aboveFull : {false, true}) {
            if (aboveFull && bpc == 1)
                continue;
            fx::ImageRef source = pixeltest::noise(w, h, 4, bpc, 21);
            fx::ImageRef mask = pixeltest::noise(w, h, 1, bpc, 22);
            for (int x = 0; x < w; ++x) {
                set(*mask, x, 1, 0, 0);  // a row and a column without glow
                set(*mask, x % 5, 3, 0, 0);
            }
            if (aboveFull)
                for (int x = 0; x < w; x += 4) {
                    set(*source, x, x % h, x % 4, 32769 + 331 * x);
                    set(*source, x, 1, 1, 65535);
                    set(*mask, x, 5, 0, 32769 + x);
                }
            for (int32_t mode : {Subtle, Spread})
                for (int32_t blend : {Screen, Add})
                    for (const fx::ColorD& color : {kWhite, fx::ColorD{0.9, 0.35, 1.0}})
                        for (double brightness : {0.3, 0.75, 1.0, 2.6, 7.9, 20.0})
                            for (double blur : {0.0, 3.5})
                                for (const fx::Rect& rect : {fx::Rect{0, 0, h, w}, fx::Rect{1, 3, h - 1, w - 2}}) {
                                    SCOPED_TRACE(testing::Message()
                                                 << 8 * bpc << "-bit" << (aboveFull ? " above full" : "") << " mode " << mode
                                                 << " blend " << blend << " tint " << color.g << " brightness "
                                                 << brightness << " blur " << blur << " rect left " << rect.left);
                                    fx::ImageRef image = pixeltest::copyOf(*source);
                                    applyGlow(*image, *mask, rect, blur, blur, brightness, mode, blend, color, 1);
                                    const fx::ImageRef expected =
                                        definedGlow(*source, *mask, rect, blur, brightness, mode, blend, color);
                                    for (int y = 0; y < h; ++y)
                                        for (int x = 0; x < w; ++x)
                                            for (int c = 0; c < 4; ++c)
                                                ASSERT_EQ(get(*image, x, y, c), get(*expected, x, y, c))
                                                    << x << "," << y << " channel " << c;
                                }
        }
}

// Tiles of one render glow through one workspace: its images are reused while a tile fits the held
// block (the same size, or a smaller last band, over the block's rows), grown when one does not,
// made anew for the other channel width, and the picture is the same as with fresh memory for
// every call, although the held images keep what the last call left in them.
TEST(Glow, WorkspaceIsReusedAcrossTilesWithTheSameResults)
{
    const fx::ColorD tint{0.9, 0.35, 1.0};
    enum Block { Picture, BlurredMask };
    const struct {
        int w, h, bpc;
        int32_t mode, blend;
        double blur;
        bool tinted;
        Block block;  // the image the call works in
        bool reused;  // over the block the workspace held before the call
    } calls[] = {
        {83, 37, 1, Spread, Screen, 3.5, false, Picture, false},
        {83, 37, 1, Spread, Add, 0.0, true, Picture, true},
        {83, 20, 1, Spread, Screen, 3.5, true, Picture, true},
        {90, 40, 1, Spread, Screen, 2.0, false, Picture, false},
        {83, 37, 1, Spread, Screen, 3.5, false, Picture, true},
        {83, 37, 1, Subtle, Screen, 3.5, false, BlurredMask, false},
        {60, 37, 1, Subtle, Add, 3.5, true, BlurredMask, true},
        {83, 37, 2, Spread, Screen, 3.5, true, Picture, false},
        {83, 30, 2, Spread, Add, 3.5, false, Picture, true},
        {83, 37, 2, Subtle, Screen, 3.5, true, BlurredMask, false},
        {83, 37, 2, Subtle, Screen, 0.0, false, BlurredMask, true},
    };
    imaging::GlowWorkspace workspace;
    uint32_t seed = 40;
    for (const auto& c : calls) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << 8 * c.bpc << "-bit mode " << c.mode
                                        << " blend " << c.blend << " blur " << c.blur);
        const fx::ImageRef source = pixeltest::noise(c.w, c.h, 4, c.bpc, ++seed);
        const fx::ImageRef mask = pixeltest::noise(c.w, c.h, 1, c.bpc, ++seed);
        const fx::Rect rect{1, 2, c.h - 1, c.w - 3};
        const imaging::GlowSettings glow{.mode = c.mode, .blend = c.blend, .brightness = 2.6, .blurX = c.blur,
                                         .blurY = c.blur, .color = c.tinted ? tint : kWhite, .passes = 1};
        const imaging::ScratchImage& held = c.block == Picture ? workspace.picture : workspace.blurredMask;
        const uint8_t* before = held.held() ? held.held()->data : nullptr;

        fx::ImageRef reused = pixeltest::copyOf(*source);
        applyGlow(*reused, *mask, rect, glow, workspace);
        fx::ImageRef fresh = pixeltest::copyOf(*source);
        applyGlow(*fresh, *mask, rect, glow);
        EXPECT_TRUE(pixeltest::samePixels(*reused, *fresh));
        ASSERT_NE(held.held(), nullptr);
        EXPECT_EQ(held.held()->data == before, c.reused);
    }

    // The images go after the render's last tile, not before.
    struct Info : fx::HostRenderInfo {} info;
    info.tileCount = 3;
    info.tileIndex = 1;
    workspace.releaseAfterLastTile(info);
    EXPECT_NE(workspace.picture.held(), nullptr);
    info.tileIndex = 2;
    workspace.releaseAfterLastTile(info);
    EXPECT_EQ(workspace.picture.held(), nullptr);
    EXPECT_EQ(workspace.blurredMask.held(), nullptr);
}

// The lane arithmetic equals the channel arithmetic on every pair of 8-bit levels, on 16-bit levels
// around the places where halves and signs change, and reads every stored 16-bit value as its level.
TEST(Glow, LaneArithmeticIsTheChannelArithmetic)
{
    using fx::Channel16;
    using fx::Channel8;
    for (int32_t a = 0; a <= 255; ++a)
        for (int32_t b = 0; b <= 255; ++b) {
            ASSERT_EQ(imaging::lane::mul<Channel8>(static_cast<uint16_t>(a), static_cast<uint16_t>(b)), imaging::mul8(a, b));
            ASSERT_EQ(imaging::lane::screen<Channel8>(static_cast<uint16_t>(a), static_cast<uint16_t>(b)),
                      imaging::screen8(a, b));
        }
    std::vector<int32_t> levels;
    for (int32_t v : {0, 1, 2, 255, 256, 257, 16383, 16384, 16385, 32766, 32767, 32768})
        levels.push_back(v);
    for (int32_t v = 0; v <= 32768; v += 97)
        levels.push_back(v);
    for (int32_t a : levels)
        for (int32_t b : levels) {
            ASSERT_EQ(imaging::lane::mul<Channel16>(static_cast<uint16_t>(a), static_cast<uint16_t>(b)), imaging::mul16(a, b));
            ASSERT_EQ(imaging::lane::screen<Channel16>(static_cast<uint16_t>(a), static_cast<uint16_t>(b)),
                      imaging::screen16(a, b));
        }
    for (int32_t v = 0; v <= 65535; ++v)
        ASSERT_EQ(imaging::lane::level<Channel16>(static_cast<uint16_t>(v)), fx::storedLevel<Channel16>(v)) << v;
}

// The masked picture of the Spread glow, in place or into another row, and whether the row held a
// stored value above full scale.
TEST(Glow, MaskedPictureRowsAndLevelsAboveFullScale)
{
    const int w = 150;
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        for (bool aboveFull : {false, true}) {
            if (aboveFull && bpc == 1)
                continue;
            fx::ImageRef row = pixeltest::noise(w, 1, 4, bpc, 31);
            fx::ImageRef mask = pixeltest::noise(w, 1, 1, bpc, 32);
            for (int x = 0; x < w; x += 7)
                set(*mask, x, 0, 0, x % 2 ? full : 0);
            if (aboveFull)
                set(*row, 149, 0, 3, 32769);
            for (bool inPlace : {false, true}) {
                fx::ImageRef out = inPlace ? pixeltest::copyOf(*row) : fx::makeImage(w, 1, 4, bpc);
                bool reported;
                if (bpc == 2)
                    reported = imaging::premultiplyByMask(row->rowAs<uint16_t>(0), mask->rowAs<uint16_t>(0),
                                                          out->rowAs<uint16_t>(0), w);
                else
                    reported = imaging::premultiplyByMask(row->row(0), mask->row(0), out->row(0), w);
                EXPECT_EQ(reported, aboveFull);
                for (int x = 0; x < w; ++x) {
                    const int64_t m = get(*mask, x, 0, 0);
                    for (int c = 0; c < 4; ++c) {
                        const int64_t v = get(*row, x, 0, c);
                        const int64_t expected = c == 3 ? m : (m == 0 ? 0 : (m == full ? v : (bpc == 2 ? m * v / 32768 : v * m / 255)));
                        ASSERT_EQ(get(*out, x, 0, c), expected) << bpc << " in place " << inPlace << " at " << x << " channel " << c;
                    }
                }
            }
        }
    }
}

TEST(Glow, RejectsMismatchedMask)
{
    fx::ImageRef image = pixeltest::constant(4, 4, 4, 1, 0);
    fx::ImageRef wide = pixeltest::constant(5, 4, 1, 1, 0);
    fx::ImageRef deep = pixeltest::constant(4, 4, 1, 2, 0);
    EXPECT_THROW(applyGlow(*image, *wide, {0, 0, 4, 4}, 0, 0, 1, Subtle, Screen, kWhite, 1), std::invalid_argument);
    EXPECT_THROW(applyGlow(*image, *deep, {0, 0, 4, 4}, 0, 0, 1, Subtle, Screen, kWhite, 1), std::invalid_argument);
}

using orvo::blocks::GlowBlock;

// An owner with the glow block at 4, inside its group: background, view, filter, group, block, end.
struct GlowOwner : fx::Effect {
    static constexpr int kFirst = 4;
    GlowOwner() : Effect(nullptr)
    {
        static const char* const views[] = {"Output", "Selection", "Original"};
        static const char* const filters[] = {"Normal", "Red"};
        static constexpr orvo::blocks::GlowDefaults defaults{.brightness = 150, .blurH = 100, .blurV = 20};
        static constexpr auto rows = fx::join(fx::input("background", "Background"), fx::list("view", "View", views),
                                              fx::list("filter", "Black and White", filters),
                                              fx::group("glow", "Glow"),
                                              GlowBlock::rows(orvo::blocks::kMistGlowKeys, defaults), fx::groupEnd());
        fx::declareParameters(*this, table, rows);
    }
};

TEST(Glow, DriverReadsTheBlockAndScalesOnRequest)
{
    struct Info : fx::HostRenderInfo {} info;
    info.imageWidth = 30;
    info.imageHeight = 40;
    info.scaleX = 0.5f;
    info.scaleY = 1.0f;
    GlowOwner owner;
    const fx::ImageRef original = pixeltest::noise(30, 40, 4, 1, 5);
    const fx::ImageRef mask = pixeltest::noise(30, 40, 1, 1, 6);
    const fx::Rect all{0, 0, 40, 30};
    const float h = info.unitsToPixelsX(100);  // ganged: the vertical amount is the horizontal value
    const float v = info.unitsToPixelsY(100);
    for (bool scaled : {false, true}) {
        fx::ImageRef driven = pixeltest::copyOf(*original);
        applyGlow(*driven, *mask, all, GlowBlock{GlowOwner::kFirst, scaled}.read(owner, info));
        fx::ImageRef direct = pixeltest::copyOf(*original);
        const float s = scaled ? 0.5f : 1.0f;  // the render's horizontal scale; the vertical one is 1
        applyGlow(*direct, *mask, all, h * s, v, 1.5, Spread, Screen, kWhite, info.passes);
        EXPECT_TRUE(pixeltest::samePixels(*driven, *direct)) << scaled;
    }
}

TEST(Glow, BlockRowsAndGangRule)
{
    GlowOwner owner;
    const GlowBlock glow{GlowOwner::kFirst};
    const struct { int row; const char* key; fx::ParamKind kind; uint32_t flags; } rows[] = {
        {GlowBlock::Mode, "mist", fx::ParamKind::List, 0},
        {GlowBlock::Blend, "glowBlend", fx::ParamKind::List, 0},
        {GlowBlock::Brightness, "glowBrightness", fx::ParamKind::Range, fx::ParamFlag::Percent},
        {GlowBlock::BlurH, "glowBlurH", fx::ParamKind::Range, fx::ParamFlag::NotifyOnChange},
        {GlowBlock::BlurV, "glowBlurV", fx::ParamKind::Range, fx::ParamFlag::NotifyOnChange},
        {GlowBlock::Gang, "glowBlurGang", fx::ParamKind::Boolean, fx::ParamFlag::NotifyOnChange},
        {GlowBlock::Color, "glowColor", fx::ParamKind::Color, 0},
    };
    for (const auto& r : rows) {
        const fx::Parameter& p = *owner.parameterAt(GlowOwner::kFirst + r.row);
        EXPECT_STREQ(p.key, r.key);
        EXPECT_EQ(p.kind, r.kind) << r.key;
        EXPECT_EQ(p.flags & ~fx::ParamFlag::Initial, r.flags) << r.key;
    }
    EXPECT_EQ(owner.parameterAt(GlowOwner::kFirst + GlowBlock::Mode)->list.defaultIndex, Spread);
    EXPECT_STREQ(owner.parameterAt(GlowOwner::kFirst + GlowBlock::Blend)->list.items[1], "ADD");

    // Ganged: a change of the horizontal blur is copied into the vertical one, marked changed.
    const int h = GlowOwner::kFirst + GlowBlock::BlurH, v = GlowOwner::kFirst + GlowBlock::BlurV;
    const int gang = GlowOwner::kFirst + GlowBlock::Gang;
    owner.parameterAt(h)->range.current = 300;
    glow.parameterChanged(owner, h);
    EXPECT_EQ(owner.valueAsDouble(v), 300);
    EXPECT_TRUE(owner.parameterAt(v)->flags & fx::ParamFlag::Dirty);
    // The gang's change enables the vertical blur exactly when it is off; then each keeps its value.
    owner.parameterAt(gang)->boolean.current = 0;
    glow.parameterChanged(owner, gang);
    EXPECT_TRUE(owner.parameterAt(v)->enabled());
    owner.parameterAt(h)->range.current = 40;
    glow.parameterChanged(owner, h);
    EXPECT_EQ(glow.verticalBlur(owner), 300);
    owner.parameterAt(gang)->boolean.current = 1;
    glow.parameterChanged(owner, gang);
    EXPECT_FALSE(owner.parameterAt(v)->enabled());
    EXPECT_EQ(glow.verticalBlur(owner), 40) << "while ganged the horizontal value is read for both";
}

} // namespace
