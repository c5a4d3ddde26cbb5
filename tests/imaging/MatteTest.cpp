/*
 * Checks the matte pipeline at both channel widths. It covers ChannelKey tables built by setCurve
 * and setClip, extractMatte for each extraction index against the table and a reference key, and
 * shrinkGrowMatte. It also covers Selection, which gathers settings, keeps an extraction across
 * frames, and runs extraction, shrink/grow, blur and invert in buildMatte. Tables are copied into
 * plain vectors through tableOf so that whole curves can be compared. The Selection cases depend
 * on call order: settings first, then setReuse before the first buildMatte, then info.frame raised
 * past 0 before a kept extraction is expected back.
 */
#include "imaging/matte/Selection.h"

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "framework/RenderInfo.h"
#include "imaging/ExtractKeyReference.h"
#include "imaging/PixelTestImages.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/ColorPrimitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using imaging::ChannelKey;
using imaging::ExtractOn;
using imaging::Selection;
using pixeltest::get;
using pixeltest::set;

// Copies the key's lookup table for the given width into a vector of Traits::tableSize entries;
// callers index it from 0 up to Traits::fullScale, so every level has an entry.
template <class Traits>
std::vector<int32_t> tableOf(ChannelKey& key)
{
    const auto* t = key.table<Traits>();
    return std::vector<int32_t>(t, t + Traits::tableSize);
}

// Typed fixture: each TYPED_TEST below runs once with 8-bit and once with 16-bit channel traits.
template <class T>
struct MatteWidths : ::testing::Test {};
using Widths = ::testing::Types<fx::Channel8, fx::Channel16>;
TYPED_TEST_SUITE(MatteWidths, Widths);

TYPED_TEST(MatteWidths, GlowFamilyDefaultTentIsFullAtWhiteAndReachesTheShadows)
{
    using Traits = TypeParam;
    ChannelKey key;
    key.setCurve(1.0f, 1.6f);
    const std::vector<int32_t> t = tableOf<Traits>(key);
    // Position 1 puts the tent's peak at white, so the top level must map to full scale; the loop
    // then requires the table never to fall as the index rises.
    EXPECT_EQ(t[Traits::fullScale], Traits::fullScale);
    EXPECT_GT(t[0], 0) << "the tent's lower zero lies at -0.6, below black";
    for (int32_t i = 1; i <= Traits::fullScale; ++i)
        ASSERT_GE(t[i], t[i - 1]) << "decreases towards the shadows, at " << i;
}

TYPED_TEST(MatteWidths, ClipSixtySixtyIsAHardThreshold)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    // black is limited to 1 - 0.6 in single precision (0.39999998): 8-bit lo 101, hi 102.
    const int32_t lastDark = Traits::sixteenBit ? 13107 : 101;
    ChannelKey key;
    key.setCurve(1.0f, 1.6f);  // rises gently across the whole range: every level from T[0] up occurs
    const std::vector<int32_t> unclipped = tableOf<Traits>(key);
    key.setClip(0.6f, 0.6f);
    const std::vector<int32_t> clipped = tableOf<Traits>(key);
    bool sawDark = false, sawBright = false;
    for (int32_t i = 0; i <= full; ++i) {
        // The clipped output depends only on the unclipped output at the same level, so the clip
        // thresholds the curve's results rather than the input index.
        ASSERT_EQ(clipped[i], unclipped[i] <= lastDark ? 0 : full) << i;
        // Both flags must end true, proving that some level lands exactly on lastDark and some
        // exactly one above it, so the threshold is really crossed.
        sawDark |= unclipped[i] == lastDark;
        sawBright |= unclipped[i] == lastDark + 1;
    }
    EXPECT_TRUE(sawDark && sawBright) << "the curve passes through both sides of the threshold";
}

TYPED_TEST(MatteWidths, ZeroRangeKeepsOnlyTheLevelAtThePosition)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    ChannelKey key;
    key.setCurve(0.5f, 0.0f);
    const std::vector<int32_t> t = tableOf<Traits>(key);
    // A zero range keeps only the exact level at the position: 0.5 × 255 = 127.5 lands on 128, and
    // 0.5 × 32768 on 16384.
    const int32_t at = Traits::sixteenBit ? 16384 : 128;
    for (int32_t i = 0; i <= full; ++i)
        ASSERT_EQ(t[i], i == at ? full : 0) << i;
    // A curve at a position outside the channel range keeps nothing.
    key.setCurve(1.5f, 0.0f);
    for (int32_t v : tableOf<Traits>(key))
        ASSERT_EQ(v, 0);
}

TYPED_TEST(MatteWidths, HueKeyOnGreyIsAllZero)
{
    using Traits = TypeParam;
    // Fills a 16-wide ramp from black to full scale in all four channels, so every pixel is a grey
    // with equal red, green and blue.
    fx::ImageRef grey = fx::makeImage(16, 4, 4, Traits::bytes);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
                set(*grey, x, y, c, x * Traits::fullScale / 15);
    ChannelKey key;
    key.setCurve(0.0f, 1.6f);  // full weight at index 0: a table lookup of hue 0 would show
    fx::ImageRef matte = fx::makeImage(16, 4, 1, Traits::bytes);
    // The rect names rows before columns: rows 0 to 4 and columns 0 to 16, the whole image.
    imaging::extractMatte(*grey, *matte, {0, 0, 4, 16}, static_cast<int32_t>(ExtractOn::Hue), key);
    // No grey has a hue, so every matte pixel must be 0 rather than the full weight the table
    // gives index 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(get(*matte, x, y, 0), 0) << x;
}

TEST(Matte, ExtractionIndexPerChannel)
{
    // (200, 100, 50): luminance 124, hue 20 degrees, saturation 0.75, average 116, cyan 75,
    // magenta 125, yellow 150.
    const int32_t expected[imaging::kExtractOnCount] = {124, 14, 191, 116, 200, 100, 50, 75, 125, 150};
    fx::ImageRef source = fx::makeImage(1, 1, 4, 1);
    const int32_t rgba[4] = {200, 100, 50, 255};
    for (int c = 0; c < 4; ++c)
        set(*source, 0, 0, c, rgba[c]);
    ChannelKey key;
    key.setCurve(0.4f, 0.6f);
    const std::vector<int32_t> t = tableOf<fx::Channel8>(key);
    fx::ImageRef matte = fx::makeImage(1, 1, 1, 1);
    for (int32_t on = 0; on < imaging::kExtractOnCount; ++on) {
        imaging::extractMatte(*source, *matte, {0, 0, 1, 1}, on, key);
        // The matte must equal the key table read at the level the index picks, so a wrong
        // extraction shows as a different table entry.
        EXPECT_EQ(get(*matte, 0, 0, 0), t[expected[on]]) << imaging::kExtractOnLabels[on];
    }
}

// The key function and the matte extraction agree with the written rule for every list entry (and
// indices outside the list) on hostile pixels; the extraction reads an identity table, so the matte
// is the key itself, and 0 for a pixel without hue.
TYPED_TEST(MatteWidths, ExtractKeyFollowsTheWrittenRule)
{
    using Traits = TypeParam;
    using extractkeytest::KeyPixel;
    using extractkeytest::referenceKey;
    const std::vector<KeyPixel> pixels = extractkeytest::hostilePixels<Traits>();
    const int32_t n = static_cast<int32_t>(pixels.size());
    const fx::ImageRef source = extractkeytest::imageOf<Traits>(pixels);
    ChannelKey identity;
    const std::vector<int32_t> t = tableOf<Traits>(identity);
    for (int32_t i = 0; i <= Traits::fullScale; ++i)
        ASSERT_EQ(t[i], i) << "a key without curve is the identity";
    fx::ImageRef matte = fx::makeImage(n, 1, 1, Traits::bytes);

    // Runs from -1 to kExtractOnCount inclusive, so one index on each side of the list is checked
    // as well and labelled "outside".
    for (int32_t on = -1; on <= imaging::kExtractOnCount; ++on) {
        const char* label = on >= 0 && on < imaging::kExtractOnCount ? imaging::kExtractOnLabels[on] : "outside";
        // withExtractKey hands the lambda the key function chosen for the index; each hostile
        // pixel's key must match referenceKey exactly, kUndefinedKey included.
        imaging::withExtractKey<Traits>(on, [&](auto key) {
            for (const KeyPixel& p : pixels)
                ASSERT_EQ(key(p.r, p.g, p.b), referenceKey(Traits::sixteenBit, on, p.r, p.g, p.b))
                    << label << " (" << p.r << ", " << p.g << ", " << p.b << ")";
        });
        // Rect {0, 0, 1, n}: one row and n columns, one hostile pixel per column.
        imaging::extractMatte(*source, *matte, {0, 0, 1, n}, on, identity);
        for (int32_t x = 0; x < n; ++x) {
            const KeyPixel& p = pixels[x];
            const int32_t k = referenceKey(Traits::sixteenBit, on, p.r, p.g, p.b);
            ASSERT_EQ(get(*matte, x, 0, 0), k == imaging::kUndefinedKey ? 0 : k)
                << label << " (" << p.r << ", " << p.g << ", " << p.b << ")";
        }
    }
}

TEST(Matte, ShrinkRemovesASinglePixelAndGrowWeighsTheOuterTap)
{
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        fx::ImageRef dot = pixeltest::constant(9, 9, 1, bpc, 0);
        set(*dot, 4, 4, 0, full);
        fx::ImageRef shrunk = pixeltest::copyOf(*dot);
        // An adjust of -1.5 shrinks; the lone lit pixel has no lit neighbours, so every pixel of
        // the 9×9 matte must end at 0.
        imaging::shrinkGrowMatte(*shrunk, {0, 0, 9, 9}, -1.5, 1.0f, 1.0f);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(get(*shrunk, x, y, 0), 0) << x << "," << y;

        // Grow 1.5: r = 2 with the outer tap at half weight; vertical first, then horizontal.
        fx::ImageRef grown = pixeltest::copyOf(*dot);
        imaging::shrinkGrowMatte(*grown, {0, 0, 9, 9}, 1.5, 1.0f, 1.0f);
        const int32_t half = full / 2;  // trunc(0.5 * full)
        const int32_t row4[9] = {0, 0, half, full, full, full, half, 0, 0};
        // Row 4 holds the dot: full within one column of it, half at two columns. Row 2 is two
        // rows away, so it gets half from the vertical pass, and half of that at columns 2 and 6.
        // For example, in 8-bit: 127 and 63. Row 0 lies beyond radius 2 and stays 0.
        const int32_t row2[9] = {0, 0, half / 2, half, half, half, half / 2, 0, 0};
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(get(*grown, x, 4, 0), row4[x]) << x;
            EXPECT_EQ(get(*grown, x, 2, 0), row2[x]) << x;
            EXPECT_EQ(get(*grown, x, 0, 0), 0) << x;
        }
    }
}

// Sets only the image size and the 16-bit flag; frame and passes keep the base class's values, and
// the tests set frame themselves.
struct TestRenderInfo : fx::HostRenderInfo {
    TestRenderInfo(int32_t w, int32_t h, bool sixteen)
    {
        imageWidth = w;
        imageHeight = h;
        sixteenBit = sixteen ? 1 : 0;
    }
};

TEST(Selection, UpdateTakesAllSettingsAndReportsChanges)
{
    Selection s;
    TestRenderInfo info(8, 8, false);
    imaging::SelectionSettings settings;
    // update reports true only when some setting differs from what the selection already holds;
    // repeating identical settings must return false.
    EXPECT_FALSE(s.update(settings)) << "the defaults are the selection's own values";
    settings.position = 1.0f;
    settings.range = 1.6f;
    settings.adjust = -1.5;
    settings.invert = true;
    EXPECT_TRUE(s.update(settings));
    EXPECT_EQ(s.position(), 1.0f);
    EXPECT_EQ(s.range(), 1.6f);
    EXPECT_EQ(s.adjust(), -1.5);
    EXPECT_TRUE(s.invert());
    EXPECT_FALSE(s.update(settings));

    // The key follows: the table is the tent at (1, 1.6).
    ChannelKey reference;
    reference.setCurve(1.0f, 1.6f);
    // Taking new position and range rebuilds the key, so its 8-bit table equals a fresh key given
    // the same curve.
    EXPECT_EQ(tableOf<fx::Channel8>(s.key), tableOf<fx::Channel8>(reference));

    // A clip of 0.6 / 0.6 is a hard threshold.
    settings.clipBlack = 0.6f;
    settings.clipWhite = 0.6f;
    EXPECT_TRUE(s.update(settings));
    // With a 0.6 / 0.6 clip, each 16-bit entry must be 0 or full scale 32768.
    for (int32_t v : tableOf<fx::Channel16>(s.key))
        ASSERT_TRUE(v == 0 || v == 32768) << v;

    // Any change discards the kept extraction: after one, a later frame extracts again.
    fx::ImageRef dark = pixeltest::constant(8, 8, 4, 1, 0);
    fx::ImageRef light = pixeltest::constant(8, 8, 4, 1, 255);
    const fx::Rect all{0, 0, 8, 8};
    settings.clipBlack = settings.clipWhite = 0.0f;
    s.update(settings);
    // Reuse must be on before the first buildMatte. Frame 0 extracts from the light image, and
    // frame 1 then returns that kept matte even for the dark image.
    s.setReuse(true, false);
    const int32_t fromLight = get(*s.buildMatte(*light, all, info), 0, 0, 0);
    info.frame = 1;
    const int32_t fromDark = get(*s.buildMatte(*dark, all, info), 0, 0, 0);
    EXPECT_EQ(fromDark, fromLight) << "kept";
    settings.blurY = 3;
    EXPECT_TRUE(s.update(settings)) << "a vertical blur that is not used while ganged is still a change";
    // After the change the dark image is extracted afresh, so its matte differs from the light
    // one.
    EXPECT_NE(get(*s.buildMatte(*dark, all, info), 0, 0, 0), fromLight) << "discarded";
}

TEST(Selection, UnchangedStoredNaNKeepsTheKeptExtraction)
{
    // A stored NaN equals itself: taking the same settings again is no change, so the table and
    // the kept extraction stay; the glow family's setters follow the same rule.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using Edit = void (*)(imaging::SelectionSettings&);
    // Each case sets one field to NaN. A fresh Selection per case takes the settings (true), takes
    // them again (false), and must then return the light frame's matte for the dark frame 1.
    const struct {
        const char* field;
        Edit edit;
    } cases[] = {
        {"position", [](imaging::SelectionSettings& s) { s.position = std::numeric_limits<float>::quiet_NaN(); }},
        {"range", [](imaging::SelectionSettings& s) { s.range = std::numeric_limits<float>::quiet_NaN(); }},
        {"adjust", [](imaging::SelectionSettings& s) { s.adjust = std::numeric_limits<double>::quiet_NaN(); }},
        {"blurX", [](imaging::SelectionSettings& s) { s.blurX = std::numeric_limits<double>::quiet_NaN(); }},
        {"blurY", [](imaging::SelectionSettings& s) { s.blurY = std::numeric_limits<double>::quiet_NaN(); }},
    };
    fx::ImageRef dark = pixeltest::constant(8, 8, 4, 1, 0);
    fx::ImageRef light = pixeltest::constant(8, 8, 4, 1, 255);
    const fx::Rect all{0, 0, 8, 8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        imaging::SelectionSettings settings;
        settings.position = 1.0f;
        settings.range = 1.6f;
        c.edit(settings);
        Selection s;
        s.setReuse(true, false);
        EXPECT_TRUE(s.update(settings));
        TestRenderInfo info(8, 8, false);
        const int32_t fromLight = get(*s.buildMatte(*light, all, info), 0, 0, 0);
        EXPECT_FALSE(s.update(settings)) << "the same settings again";
        info.frame = 1;
        EXPECT_EQ(get(*s.buildMatte(*dark, all, info), 0, 0, 0), fromLight) << "kept";
    }

    // The same rule through the setters: repeating setPosition and setBlur with NaN must not
    // discard the kept extraction.
    Selection s;
    s.setReuse(true, false);
    s.setPosition(nan);
    s.setRange(1.6f);
    s.setBlur(std::numeric_limits<double>::quiet_NaN());
    TestRenderInfo info(8, 8, false);
    const int32_t fromLight = get(*s.buildMatte(*light, all, info), 0, 0, 0);
    s.setPosition(nan);
    s.setBlur(std::numeric_limits<double>::quiet_NaN());
    info.frame = 1;
    EXPECT_EQ(get(*s.buildMatte(*dark, all, info), 0, 0, 0), fromLight) << "kept through the setters";
}

TEST(Selection, MatteReachIsTheShrinkGrowRadiusPlusTheBlurBorder)
{
    TestRenderInfo info(100, 200, false);
    imaging::SelectionSettings s;
    EXPECT_EQ(imaging::matteReach(s, info).x, 0);
    EXPECT_EQ(imaging::matteReach(s, info).y, 0);
    s.adjust = -2.5;
    s.blurX = 40;   // 8 pixels of 200 rows
    s.blurY = 100;  // not used while ganged
    // While ganged, both axes use blurX's 8 pixels; the adjust of -2.5 contributes 3 pixels of
    // reach on each axis.
    const imaging::MatteReach ganged = imaging::matteReach(s, info);
    const int32_t border = imaging::blurBorder(8.0f, info.passes);
    EXPECT_EQ(ganged.x, 3 + border);
    EXPECT_EQ(ganged.y, 3 + border);
    s.gang = false;
    // Ungang: y follows blurY, 100 thousandths of 200 rows, that is 20 pixels, while the shrink
    // part stays 3.
    EXPECT_EQ(imaging::matteReach(s, info).y, 3 + imaging::blurBorder(20.0f, info.passes));
}

TEST(Selection, BuildMatteRunsExtractionShrinkBlurAndInvert)
{
    for (bool sixteen : {false, true}) {
        const int bpc = sixteen ? 2 : 1;
        const int32_t full = pixeltest::fullScale(bpc);
        fx::ImageRef source = pixeltest::noise(40, 30, 4, bpc, 7);
        TestRenderInfo info(40, 30, sixteen);
        // Rows before columns: 30 rows by 40 columns, the whole noise image.
        const fx::Rect all{0, 0, 30, 40};

        Selection plain;
        plain.setPosition(1.0f);
        plain.setRange(1.6f);
        fx::ImageRef extracted = plain.buildMatte(*source, all, info);
        ASSERT_EQ(extracted->channels, 1);
        ASSERT_EQ(extracted->bytesPerChannel, bpc);
        const std::vector<int32_t> t = sixteen ? tableOf<fx::Channel16>(plain.key) : tableOf<fx::Channel8>(plain.key);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int32_t r = get(*source, x, y, 0), g = get(*source, x, y, 1), b = get(*source, x, y, 2);
                // The default selection extracts luminance, so each matte pixel must be the table
                // read at the pixel's luma.
                const int32_t l = sixteen ? imaging::luma16(r, g, b) : imaging::luma8(r, g, b);
                ASSERT_EQ(get(*extracted, x, y, 0), t[l]);
            }

        // The copy keeps plain's curve, so inversion is the only difference and each pixel must be
        // full scale minus the plain matte.
        Selection inverted = plain;
        inverted.setInvert(true);
        fx::ImageRef inv = inverted.buildMatte(*source, all, info);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(get(*inv, x, y, 0), full - get(*extracted, x, y, 0));

        // A blur of 100 thousandths of 30 rows is 3 pixels each way, run after the extraction.
        Selection soft = plain;
        soft.setBlur(100);
        fx::ImageRef blurred = soft.buildMatte(*source, all, info);
        // Checked before the reference blur, because blurRect then overwrites extracted in place;
        // after that the two images must match exactly.
        EXPECT_FALSE(pixeltest::samePixels(*blurred, *extracted));
        imaging::SeparableBlur reference;
        reference.setAmounts(3.0f, 3.0f);
        reference.setPasses(info.passes);
        reference.blurRect(*extracted, all);
        EXPECT_TRUE(pixeltest::samePixels(*blurred, *extracted));
    }
}

TEST(Selection, KeptExtractionIsReusedOnlyAfterTheFirstFrame)
{
    fx::ImageRef dark = pixeltest::constant(8, 8, 4, 1, 0);
    fx::ImageRef light = pixeltest::constant(8, 8, 4, 1, 255);
    TestRenderInfo info(8, 8, false);
    const fx::Rect all{0, 0, 8, 8};
    Selection s;
    s.setPosition(1.0f);
    s.setRange(1.6f);
    s.setReuse(true, false);
    const int32_t fromDark = get(*s.buildMatte(*dark, all, info), 0, 0, 0);
    const int32_t fromLight = get(*s.buildMatte(*light, all, info), 0, 0, 0);
    // Frame 0 extracts on each call even with reuse on, so the dark and light images give
    // different mattes.
    EXPECT_NE(fromDark, fromLight) << "frame 0 always extracts";
    info.frame = 1;
    EXPECT_EQ(get(*s.buildMatte(*dark, all, info), 0, 0, 0), fromLight) << "later frames reuse the kept copy";
    s.setPosition(0.9f);
    // Moving the position is a change, so the next frame extracts the dark image again.
    EXPECT_NE(get(*s.buildMatte(*dark, all, info), 0, 0, 0), fromLight) << "a change discards it";
}

} // namespace
