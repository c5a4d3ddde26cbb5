// The film lab's own stages against their definitions, written out pixel by pixel, over a table of
// settings in both channel widths.

#include "filmlab/FilmLabStages.h"
#include "filmlab/FilmLabTables.h"
#include "imaging/PixelTestImages.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/color/FilmProcess.h"
#include "imaging/gradient/Gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using orvo::filmlab::MultiplyTables;

// Clamps to 0 to full and truncates toward zero: 127.9 gives 127, -3 gives 0, and anything at or
// above full gives full.
int trunc0(double v, int full)
{
    return v > 0 ? (v >= full ? full : static_cast<int>(v)) : 0;
}

// Moves c toward other by weight w out of full, truncated. In 8 bits, c 100, other 200, w 51 gives
// (10200 + 20400) / 255 = 120.
int mix(int c, int other, int w, int full)
{
    return (other * w + c * (full - w)) / full;
}

// One static table set, rebuilt on every call, so each call overwrites what an earlier reference
// sees; the test uses one colour throughout.
const MultiplyTables& tablesOf(const fx::ColorD& colour)
{
    static auto t = std::make_unique<MultiplyTables>();
    orvo::filmlab::buildMultiplyTables(colour, *t);
    return *t;
}

int tableEntry(const MultiplyTables& t, int bpc, int c, int v)
{
    // Picks the table by channel width and looks up channel c at level v.
    return bpc == 1 ? t.channel8(c)[v] : t.channel16(c)[v];
}

// A one-channel ramp of the picture's size: levels rising along x and y.
fx::ImageRef ramp(const fx::Image& like)
{
    // The level at (x, y) is full × (x + 3y) / (width + 3 × height), 0 at the origin and never
    // reaching full. For 29 by 13 in 8 bits the last pixel gets 255 × 64 / 68 = 240.
    const int full = pixeltest::fullScale(like.bytesPerChannel);
    fx::ImageRef m = fx::makeImage(like.width, like.height, 1, like.bytesPerChannel);
    for (int y = 0; y < like.height; ++y)
        for (int x = 0; x < like.width; ++x)
            pixeltest::set(*m, x, y, 0, full * (x + 3 * y) / (like.width + 3 * like.height));
    return m;
}

// grad picks the colour grad with the ramp as its mask, otherwise the gel; a highlights value of 0
// means no matte is passed.
struct MultiplyCase {
    bool grad;
    float opacity, highlights; // single-precision fractions, their products with levels in float
};

TEST(FilmLabStages, ColourGradAndGelFollowTheirDefinition)
{
    const MultiplyCase cases[] = {{true, 1.0f, 0}, {true, 0.55f, 0}, {true, 0.8f, 0.7f}, {true, 0.3f, 1.0f},
                                  {false, 1.0f, 0}, {false, 0.37f, 0}, {false, 0.6f, 0.45f}, {false, 1.0f, 1.0f}};
    const fx::ColorD colour{0.93, 0.21, 0.55};
    for (int bpc : {1, 2})
        for (const MultiplyCase& k : cases) {
            SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, grad " << k.grad << ", opacity " << k.opacity
                                            << ", highlights " << k.highlights);
            const int full = pixeltest::fullScale(bpc);
            const fx::ImageRef source = pixeltest::noise(29, 13, 4, bpc, 51);
            // Covers the whole 29 by 13 picture; every pixel is checked below.
            const fx::Rect all{0, 0, 13, 29};
            const fx::ImageRef mask = ramp(*source);
            const fx::ImageRef matte = imaging::highlightMatte(*source, all);
            const MultiplyTables& t = tablesOf(colour);
            fx::ImageRef out = pixeltest::copyOf(*source);
            // The matte is passed only when highlights hold some of the colour back.
            const fx::Image* m = k.highlights > 0 ? matte.get() : nullptr;
            if (k.grad)
                orvo::filmlab::applyColorGrad(*out, *mask, m, all, t, k.opacity, k.highlights);
            else
                orvo::filmlab::applyGel(*out, m, all, t, k.opacity, k.highlights);
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 29; ++x) {
                    // Weight: for the grad, opacity times the mask level; for the gel, opacity
                    // times full. Both are single-precision products, then truncated; an 8-bit gel
                    // at 0.55f gives trunc(140.25) = 140.
                    int w = k.grad ? trunc0(k.opacity * static_cast<float>(pixeltest::get(*mask, x, y, 0)), full)
                                   : trunc0(k.opacity * static_cast<float>(full), full);
                    if (k.highlights > 0) {
                        // The matte holds back highlights × matte of the weight; the kept part
                        // scales w by kept/full, as a shift by 15 in 16 bits and a division by 255
                        // in 8 bits.
                        const int kept =
                            full - trunc0(k.highlights * static_cast<float>(pixeltest::get(*matte, x, y, 0)), full);
                        w = bpc == 2 ? (kept * w) >> 15 : kept * w / 255;
                    }
                    for (int c = 0; c < 3; ++c) {
                        const int v = pixeltest::get(*source, x, y, c);
                        // Each colour channel moves toward its own table entry at its own level.
                        ASSERT_EQ(pixeltest::get(*out, x, y, c), mix(v, tableEntry(t, bpc, c, v), w, full))
                            << x << "," << y << " channel " << c;
                    }
                    ASSERT_EQ(pixeltest::get(*out, x, y, 3), pixeltest::get(*source, x, y, 3));
                }
            // At highlights 1 a full-scale matte leaves kept at 0, so the weight is 0.
            if (k.highlights == 1.0) {
                // Where the matte is full scale the pixel is untouched.
                for (int y = 0; y < 13; ++y)
                    for (int x = 0; x < 29; ++x) {
                        if (pixeltest::get(*matte, x, y, 0) != full)
                            continue;
                        for (int c = 0; c < 3; ++c) {
                            ASSERT_EQ(pixeltest::get(*out, x, y, c), pixeltest::get(*source, x, y, c));
                        }
                    }
            }
        }
}

TEST(FilmLabStages, FlashingBlendsFollowTheirDefinition)
{
    const fx::ColorD colour{0.9, 0.45, 0.1};
    for (int bpc : {1, 2})
        for (int blend : {0, 1, 2, 7})
            for (float amount : {0.3f, 0.75f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, blend " << blend << ", amount " << amount);
                const int full = pixeltest::fullScale(bpc);
                const fx::ImageRef source = pixeltest::noise(31, 7, 4, bpc, 53);
                fx::ImageRef out = pixeltest::copyOf(*source);
                orvo::filmlab::flash(*out, {0, 0, 7, 31}, blend, amount, colour);
                // Per-channel flash levels, truncated: in 8 bits 0.9 × 255 gives 229.
                const int k[3] = {static_cast<int>(0.9 * full), static_cast<int>(0.45 * full),
                                  static_cast<int>(0.1 * full)};
                // The float amount is widened before scaling: in 8 bits 0.3f gives trunc(76.5) =
                // 76.
                const int A = static_cast<int>(static_cast<double>(amount) * full);
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < 31; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const int v = pixeltest::get(*source, x, y, c);
                            int expected;
                            // Blend 1 adds the scaled flash level, clamped at full.
                            if (blend == 1) {
                                expected = std::min(full, v + (bpc == 2 ? (k[c] * A) >> 15 : k[c] * A / 255));
                            } else if (blend == 2) {
                                const int s = bpc == 2 ? 32768 - (((32768 - v) * (32768 - k[c])) >> 15)
                                                       : 255 - (255 - v) * (255 - k[c]) / 255;
                                expected = (v * (full - A) + s * A) / full;
                            } else {
                                // Any other blend, including 0 and 7, mixes straight toward the
                                // flash level by A.
                                expected = (k[c] * A + v * (full - A)) / full;
                            }
                            ASSERT_EQ(pixeltest::get(*out, x, y, c), expected) << x << "," << y << " " << c;
                        }
            }
}

TEST(FilmLabStages, OverexposeFollowsItsDefinition)
{
    struct Case {
        double amount, intensity;
        float blur;
    };
    for (int bpc : {1, 2})
        for (Case k : {Case{0.2, 1.5, 0}, Case{0.35, 0.4, 6}, Case{0.9, 10, 3.5}, Case{0.004, 0, 2}}) {
            SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, amount " << k.amount << ", blur " << k.blur);
            const int full = pixeltest::fullScale(bpc);
            const fx::ImageRef source = pixeltest::noise(23, 19, 4, bpc, 57);
            fx::ImageRef blurred = pixeltest::copyOf(*source);
            // A blur of 0 leaves the comparison copy unblurred; otherwise one pass with the same
            // amount on both axes.
            if (k.blur > 0) {
                imaging::SeparableBlur blur;
                blur.setPasses(1);
                blur.setAmounts(k.blur, k.blur);
                blur.blurRect(*blurred, {0, 0, 19, 23});
            }
            fx::ImageRef out = pixeltest::copyOf(*source);
            orvo::filmlab::overexpose(*out, {0, 0, 19, 23}, k.amount, k.intensity, k.blur, k.blur, 1);
            // The mix toward white uses W = trunc(amount × full); 0.004 still gives 1 in 8 bits
            // and 131 in 16 bits.
            const int W = static_cast<int>(k.amount * full);
            for (int y = 0; y < 19; ++y)
                for (int x = 0; x < 23; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const int v = pixeltest::get(*source, x, y, c);
                        // The blurred level, scaled by amount × intensity, is added to the
                        // original and clamped at full; intensity 0 leaves v.
                        int e = std::min(full, static_cast<int>(k.amount * k.intensity *
                                                                 pixeltest::get(*blurred, x, y, c) + v));
                        // Only a non-zero W mixes toward full scale.
                        if (W != 0)
                            e = (full * W + e * (full - W)) / full;
                        ASSERT_EQ(pixeltest::get(*out, x, y, c), e) << x << "," << y << " " << c;
                    }
        }
}

// Temperature and Cyan/Magenta alone scale the channels by their gains (single precision).
TEST(FilmLabStages, PostCorrectionGains)
{
    for (int bpc : {1, 2})
        for (float T : {0.0f, 0.35f, -0.6f})
            for (float C : {0.0f, 0.25f, -0.5f}) {
                SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, T " << T << ", C " << C);
                const int full = pixeltest::fullScale(bpc);
                const fx::ImageRef source = pixeltest::noise(17, 9, 4, bpc, 59);
                fx::ImageRef out = pixeltest::copyOf(*source);
                orvo::filmlab::PostCorrection p;
                p.temperature = T;
                p.cyanMagenta = C;
                orvo::filmlab::postCorrect(*out, {0, 0, 9, 17}, p);
                // Gains: red (1-T)(1+C), green 1-C, blue (1+|C|)(1+T). At T 0.35, C 0: blue 1.35
                // turns 8-bit 200 into 270, clamped to 255.
                const float gains[3] = {(1 - T) * (1 + C), 1 - C, (1 + std::fabs(C)) * (1 + T)};
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 17; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const int v = pixeltest::get(*source, x, y, c);
                            // The gain-by-level product is in float; trunc0 truncates it and
                            // clamps it.
                            const int e = trunc0(static_cast<double>(gains[c] * static_cast<float>(v)), full);
                            ASSERT_EQ(pixeltest::get(*out, x, y, c), e) << x << "," << y << " " << c;
                        }
            }
}

// Diffusion "Normal" softens the whole picture by a blurred copy, without the matte. Given the
// unchanged picture it blurs the picture itself instead, with the same result, alpha included.
TEST(FilmLabStages, DiffusionNormalMixesTheBlurredPicture)
{
    for (int bpc : {1, 2}) {
        const int full = pixeltest::fullScale(bpc);
        const fx::ImageRef source = pixeltest::noise(21, 15, 4, bpc, 61);
        fx::ImageRef blurred = pixeltest::copyOf(*source);
        imaging::SeparableBlur blur;
        blur.setPasses(1);
        blur.setAmounts(5, 3);
        blur.blurRect(*blurred, {0, 0, 15, 21});
        // Brightness above 1 gives the full weight, so the largest value must match the blurred
        // picture exactly.
        for (double k : {0.4, 1.0, 9.99999977648258}) {
            orvo::filmlab::DiffusionSettings s;
            s.blend = 2;
            s.brightness = k;
            s.blurX = 5;
            s.blurY = 3;
            fx::ImageRef out = pixeltest::copyOf(*source);
            // One workspace is reused by both calls for each brightness.
            imaging::GlowWorkspace workspace;
            orvo::filmlab::diffusionComposite(*out, nullptr, {0, 0, 15, 21}, s, workspace);
            // The mix weight is brightness, capped at 1, times full, truncated.
            const int a = static_cast<int>(std::min(k, 1.0) * full);
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < 21; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(pixeltest::get(*out, x, y, c),
                                  mix(pixeltest::get(*source, x, y, c), pixeltest::get(*blurred, x, y, c), a, full));
            fx::ImageRef inPlace = pixeltest::copyOf(*source);
            // The extra argument is the unchanged picture, which is blurred in place of a separate
            // copy.
            orvo::filmlab::diffusionComposite(*inPlace, nullptr, {0, 0, 15, 21}, s, workspace, source.get());
            EXPECT_TRUE(pixeltest::samePixels(*inPlace, *out)) << "blurred in place";
        }
    }
}

// The overlay written out: base b, blend v.
int overlayOf(int bpc, int b, int v)
{
    // 16 bits: multiply below half scale (b at most 16383), screen above. In 8 bits b 64, v 200
    // gives 2 × 64 × 200 / 255 = 100, and b 200, v 100 gives 255 - 111 × 155 / 255 = 188.
    if (bpc == 2)
        return b <= 0x3FFF ? 2 * b * v / 32768 : 32768 - 2 * (32768 - b) * (32768 - v) / 32768;
    return b < 128 ? 2 * b * v / 255 : 255 - (511 - 2 * b) * (255 - v) / 255;
}

template <class Traits>
void checkFilmProcesses(int bpc)
{
    // Traits supply full scale, table size and level type; bpc must describe the same width, since
    // the pictures are made from bpc.
    const int full = Traits::fullScale;
    std::vector<typename Traits::value_type> tone(Traits::tableSize);
    imaging::buildToneTable<Traits>(tone.data(), 0, 0.35, 0);
    const fx::ImageRef source = pixeltest::noise(37, 11, 4, bpc, 67);
    const fx::ImageRef base = pixeltest::noise(37, 11, 4, bpc, 71);
    const fx::Rect all{0, 0, 11, 37};
    // Strength k from none through a third to full.
    for (int k : {0, full / 3, full}) {
        SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, k " << k);
        fx::ImageRef out = fx::makeImage(37, 11, 4, bpc);
        imaging::bleachBypass<Traits>(*source, *out, all, tone.data(), 0.0, k);
        fx::ImageRef inPlace = pixeltest::copyOf(*source);
        // Running with the same picture as source and destination must give the same result as
        // running into a separate picture.
        imaging::bleachBypass<Traits>(*inPlace, *inPlace, all, tone.data(), 0.0, k);
        EXPECT_TRUE(pixeltest::samePixels(*inPlace, *out));
        fx::ImageRef mixed = pixeltest::copyOf(*source);
        imaging::overlayOnBase<Traits>(*base, *mixed, all, k);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) {
                int p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = pixeltest::get(*source, x, y, c);
                // g is the tone table's entry at the pixel's luma; each channel is overlaid with
                // g, then mixed back by k.
                const int g = tone[static_cast<std::size_t>(imaging::luma<Traits>(p[0], p[1], p[2]))];
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(pixeltest::get(*out, x, y, c), (overlayOf(bpc, p[c], g) * k + p[c] * (full - k)) / full);
                    // Overlay with the base noise as base and the source level as blend, mixed
                    // with the source by k.
                    const int o = overlayOf(bpc, pixeltest::get(*base, x, y, c), p[c]);
                    ASSERT_EQ(pixeltest::get(*mixed, x, y, c), k == full ? o : (p[c] * (full - k) + o * k) / full);
                }
                // Bleach bypass keeps the source alpha.
                ASSERT_EQ(pixeltest::get(*out, x, y, 3), pixeltest::get(*source, x, y, 3));
            }
    }
}

// Bleach bypass (without a saturation change) and the cross-process mix against their definitions,
// in place and from a source.
TEST(FilmLabStages, BleachAndCrossProcessMixFollowTheirDefinition)
{
    // Each trait set is run with its own channel width in bytes.
    checkFilmProcesses<fx::Channel8>(1);
    checkFilmProcesses<fx::Channel16>(2);
}

} // namespace
