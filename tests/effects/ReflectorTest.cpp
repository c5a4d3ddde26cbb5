/*
 * Checks the Gold and Silver reflector effects and the matte generator by building each effect by
 * name, setting parameters through the shared test helpers, rendering and comparing pixels. The
 * reflector tests use small striped pictures in which each row holds one colour and the alpha is
 * 99. This lets them find the keyed and unkeyed rows and confirm that the alpha passes through.
 * The matte generator tests check the parameter table, the blur gang rule, inversion and the
 * agreement between views. They also check that rendering in bands joins without seams.
 */
#include "effects/EffectTestSupport.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "imaging/PixelTestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <initializer_list>

namespace {

using effecttest::EffectPtr;
using effecttest::make;
using effecttest::parameter;
using effecttest::parameterChanged;
using effecttest::setValue;
using pixeltest::get;
using pixeltest::set;

// Reflector parameters.
enum : int { Input = 0, View, Brightness, Color, Position, Range };
// Matte generator parameters: the selection group starts at 2.
enum : int { ExtractOn = 2, MPosition, MRange, ClipGroup, ClipBlack, ClipWhite, ClipEnd, Adjust, BlurX, BlurY, Gang, Invert };

// The whole image as one band unless told otherwise.
fx::ImageRef render(fx::Effect& e, const fx::Image& source, int bandHeight = 1 << 20)
{
    // The default band height of 1 << 20 (1048576 rows) is taller than any picture here, so a call
    // without a height renders the whole picture as one band.
    return effecttest::render(e, source, bandHeight);
}

// A picture of one row per listed pixel colour, each repeated across `width` columns.
fx::ImageRef stripes(int bpc, std::initializer_list<std::array<int32_t, 3>> colours, int width = 4)
{
    // The picture is `width` columns wide with one row per listed colour and four channels at the
    // given bytes per channel.
    fx::ImageRef image = fx::makeImage(width, static_cast<int>(colours.size()), 4, bpc);
    int y = 0;
    for (const auto& rgb : colours) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                set(*image, x, y, c, rgb[c]);
            set(*image, x, y, 3, 99);
        }
        ++y;
    }
    return image;
}

TEST(Reflectors, ParametersTitlesAndRegistration)
{
    const struct {
        const char* name;
        const char* title;
        double colour[3];
    } reflectors[] = {
        {"GoldReflector", "Orvo Gold Reflector", {1.0, 0.5, 0.25}},
        {"SilverReflector", "Orvo Silver Reflector", {1, 1, 1}},
    };
    for (const auto& r : reflectors) {
        SCOPED_TRACE(r.name);
        EffectPtr e = make(r.name);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->ops->title(e.get()), r.title);
        EXPECT_STREQ(e->ops->description(e.get()), "");
        // The six rows are indexed by the first enum: Input, View, Brightness, Color, Position,
        // Range.
        ASSERT_EQ(e->parameterCount(), 6);
        const struct { const char* key; const char* label; double minimum, maximum, value; } ranges[] = {
            {"brightness", "Brightness", 0, 500, 50}, {"position", "Position", 0, 100, 0}, {"range", "Range", 0, 100, 80}};
        const int rangeIndex[] = {Brightness, Position, Range};
        for (int i = 0; i < 3; ++i) {
            const fx::Parameter& p = *e->parameterAt(rangeIndex[i]);
            EXPECT_STREQ(p.key, ranges[i].key);
            EXPECT_STREQ(p.label, ranges[i].label);
            EXPECT_EQ(p.range.minimum, ranges[i].minimum);
            EXPECT_EQ(p.range.maximum, ranges[i].maximum);
            EXPECT_EQ(p.range.defaultValue, ranges[i].value);
        }
        EXPECT_STREQ(e->parameterAt(Input)->key, "background");
        EXPECT_STREQ(e->parameterAt(View)->key, "view");
        EXPECT_EQ(e->parameterAt(View)->list.count, 3);
        EXPECT_STREQ(e->parameterAt(View)->list.items[1], "Selection");
        EXPECT_STREQ(e->parameterAt(Color)->key, "color");
        // The default colour is compared exactly, so each component must be stored as the listed
        // double.
        const fx::ColorD c = e->colorValue(Color);
        EXPECT_EQ(c.r, r.colour[0]);
        EXPECT_EQ(c.g, r.colour[1]);
        EXPECT_EQ(c.b, r.colour[2]);
    }
}

TEST(Reflectors, GoldLiftsShadowsTowardsOrangeAndKeepsBlack)
{
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        // Sampling at column 1 of each stripe: full / 5 is 51 at 8-bit and 32768 / 5 = 6553 at
        // 16-bit.
        const int32_t dark = full / 5;
        const fx::ImageRef source = stripes(bpc, {{0, 0, 0}, {dark, dark, dark}, {full, full, full}});
        EffectPtr gold = make("GoldReflector");
        ASSERT_TRUE(gold->ops->isActive(*gold));
        const fx::ImageRef out = render(*gold, *source);
        // Row 0 is black and must match the source in all four channels, alpha included.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(get(*out, 1, 0, c), get(*source, 1, 0, c)) << "black stays black";
        const int32_t r = get(*out, 1, 1, 0), g = get(*out, 1, 1, 1), b = get(*out, 1, 1, 2);
        // The order R > G > B follows the gold colour's order 1 > 0.5 > 0.25, and b > dark shows
        // that even blue was lifted.
        EXPECT_GT(r, g);
        EXPECT_GT(g, b);
        EXPECT_GT(b, dark);
        EXPECT_EQ(get(*out, 1, 1, 3), 99) << "alpha is the input's";
        // Only red is checked on the white row; a lift past full scale must clamp back to full.
        EXPECT_EQ(get(*out, 1, 2, 0), full) << "white stays white";
    }
}

TEST(Reflectors, BrightnessZeroAndOriginalAreInactive)
{
    const fx::ImageRef source = pixeltest::noise(12, 9, 4, 1, 21);
    for (const char* name : {"GoldReflector", "SilverReflector"}) {
        EffectPtr e = make(name);
        // Brightness 0 makes the effect inactive, and rendering must return the source unchanged.
        setValue(*e, "brightness", 0);
        EXPECT_FALSE(e->ops->isActive(*e));
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *source));
        setValue(*e, "brightness", 50);
        // View index 2 is also inactive and passes the source through.
        setValue(*e, "view", 2);
        EXPECT_FALSE(e->ops->isActive(*e));
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *source));
        // A stored view index past the three-item list must not crash and still passes the source
        // through.
        setValue(*e, "view", 9);  // a stored index outside the list
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *source));
    }
}

// A stored brightness far beyond the control (here infinite factors) lifts every keyed level to
// full scale and leaves keyed zero levels at 0: 0 × k must not become a NaN cast to an integer.
TEST(Reflectors, HugeStoredBrightnessSaturatesAndKeepsZeroLevels)
{
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        // These red levels are keyed at full weight by position 20 with range 0, as the Selection
        // view test below shows for the same levels (row 1 full).
        const std::array<int32_t, 3> red = bpc == 1 ? std::array<int32_t, 3>{172, 0, 0}
                                                    : std::array<int32_t, 3>{21919, 0, 0};
        const fx::ImageRef source = stripes(bpc, {red, red, red});
        // Both a finite huge factor and infinity must saturate: keyed R goes to full, while zero G
        // and B must stay 0 rather than becoming a NaN.
        for (double brightness : {1e300, std::numeric_limits<double>::infinity()}) {
            EffectPtr silver = make("SilverReflector");
            setValue(*silver, "brightness", brightness);
            setValue(*silver, "position", 20);
            setValue(*silver, "range", 0);
            const fx::ImageRef out = render(*silver, *source);
            EXPECT_EQ(get(*out, 1, 1, 0), full) << bpc << " " << brightness;
            EXPECT_EQ(get(*out, 1, 1, 1), 0) << bpc << " " << brightness;
            EXPECT_EQ(get(*out, 1, 1, 2), 0) << bpc << " " << brightness;
        }
    }
}

// Position 20 with range 0 keys exactly the luminance level 0.2 (51 of 255, 6554 of 32768) at full
// weight: those pixels double at brightness 100, up to the clamp; all others stay.
TEST(Reflectors, SilverAtHundredDoublesUnderAFullMatte)
{
    const struct {
        int bpc;
        std::array<int32_t, 3> grey, red, other;
        std::array<int32_t, 3> greyOut, redOut;
    } cases[] = {
        {1, {51, 51, 51}, {172, 0, 0}, {90, 90, 90}, {102, 102, 102}, {255, 0, 0}},
        {2, {6554, 6554, 6554}, {21919, 0, 0}, {9000, 9000, 9000}, {13108, 13108, 13108}, {32768, 0, 0}},
    };
    for (const auto& c : cases) {
        const fx::ImageRef source = stripes(c.bpc, {c.grey, c.red, c.other});
        EffectPtr silver = make("SilverReflector");
        setValue(*silver, "brightness", 100);
        setValue(*silver, "position", 20);
        setValue(*silver, "range", 0);
        const fx::ImageRef out = render(*silver, *source);
        for (int ch = 0; ch < 3; ++ch) {
            // Grey is keyed and doubles: 51 → 102 and 6554 → 13108.
            EXPECT_EQ(get(*out, 2, 0, ch), c.greyOut[ch]) << c.bpc;
            // Keyed red doubles past the range and clamps: 172 × 2 = 344 → 255, and 21919 × 2 =
            // 43838 → 32768; its zero channels stay 0.
            EXPECT_EQ(get(*out, 2, 1, ch), c.redOut[ch]) << c.bpc;
            // The third stripe (90 or 9000) is outside the zero-width tent and keeps its levels.
            EXPECT_EQ(get(*out, 2, 2, ch), c.other[ch]) << c.bpc;
        }

        // The "Selection" view shows that matte as grey with a full alpha.
        setValue(*silver, "view", 1);
        const fx::ImageRef matte = render(*silver, *source);
        const int32_t full = pixeltest::fullScale(c.bpc);
        // The expected matte per row is full for grey and red and 0 for the other colour.
        const int32_t expected[3] = {full, full, 0};
        for (int y = 0; y < 3; ++y)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(get(*matte, 0, y, ch), ch == 3 ? full : expected[y]) << c.bpc << " row " << y;
    }
}

TEST(MatteGenerator, ParametersAndGangRule)
{
    EffectPtr e = make("MatteGenerator");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ops->title(e.get()), "Orvo Selection");
    EXPECT_STREQ(e->ops->description(e.get()), "Extract a matte");
    ASSERT_EQ(e->parameterCount(), 14);
    // The matte generator reuses the first two enum slots: row 0 is the "matte" input labelled
    // "Selection", and row 1 is the view chooser.
    EXPECT_STREQ(e->parameterAt(Input)->key, "matte");
    EXPECT_STREQ(e->parameterAt(Input)->label, "Selection");
    EXPECT_TRUE(e->parameterAt(View)->flags & fx::ParamFlag::Chooser);
    EXPECT_EQ(e->parameterAt(View)->list.count, 3);
    const struct { int index; const char* key; double value; } defaults[] = {
        {MPosition, "position", 100}, {MRange, "range", 80}, {ClipBlack, "clipBlack", 0}, {ClipWhite, "clipWhite", 0},
        {Adjust, "matteAdjust", 0}, {BlurX, "matteBlurX", 0}, {BlurY, "matteBlurY", 0}};
    for (const auto& d : defaults) {
        EXPECT_STREQ(e->parameterAt(d.index)->key, d.key);
        EXPECT_EQ(e->parameterAt(d.index)->range.defaultValue, d.value) << d.key;
    }
    EXPECT_EQ(e->valueAsInt(ExtractOn), 0);
    // Gang is on by default, which is why matteBlurY starts out disabled.
    EXPECT_EQ(e->valueAsBool(Gang), 1);
    EXPECT_EQ(e->valueAsBool(Invert), 0);
    EXPECT_TRUE(e->ops->isActive(*e));

    // setValue alone does not update the enabled state; parameterChanged must follow for
    // matteBlurY's enabled flag to track the gang.
    setValue(*e, "matteBlurGang", false);
    parameterChanged(*e, "matteBlurGang");
    EXPECT_TRUE(parameter(*e, "matteBlurY").enabled());
    setValue(*e, "matteBlurGang", true);
    parameterChanged(*e, "matteBlurGang");
    EXPECT_FALSE(parameter(*e, "matteBlurY").enabled());
}

TEST(MatteGenerator, InvertShowsTheInvertedTentAndViewsAgree)
{
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        const fx::ImageRef source = pixeltest::noise(20, 14, 4, bpc, 31);
        EffectPtr e = make("MatteGenerator");
        // With the default view 0, the output is already the matte, so it serves as the reference
        // for the Selection view.
        const fx::ImageRef plain = render(*e, *source);
        setValue(*e, "view", 1);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *plain)) << "Output and Selection both show the matte";
        setValue(*e, "view", 0);
        setValue(*e, "invert", true);
        const fx::ImageRef inverted = render(*e, *source);
        bool varied = false;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 20; ++x) {
                const int32_t m = get(*plain, x, y, 0);
                // The `varied` flag ensures the noise gives at least two matte levels, so an
                // inversion that returned a constant could not pass.
                varied |= m != get(*plain, 0, 0, 0);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(get(*plain, x, y, c), m);
                    // The inverted matte is exactly full - m on R, G and B, with the alpha staying
                    // full in both renders.
                    ASSERT_EQ(get(*inverted, x, y, c), full - m);
                }
                ASSERT_EQ(get(*plain, x, y, 3), full);
                ASSERT_EQ(get(*inverted, x, y, 3), full);
            }
        EXPECT_TRUE(varied);
        // View 2 returns the source picture unchanged.
        setValue(*e, "view", 2);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *source));
    }
}

// Shrink/grow and blur reach across band borders: the input rect grows by their reach, so bands join
// without seams.
TEST(MatteGenerator, BandsJoinWithoutSeams)
{
    // The cases cover negative and positive adjust values and ganged and unganged blur, including
    // unequal X and Y reach when ungang is set.
    const struct { double adjust, blurX, blurY; bool gang; } cases[] = {
        {-2.5, 40, 0, true}, {3.0, 0, 0, true}, {0, 25, 60, false}, {1.5, 30, 10, false}};
    for (int bpc : {1, 2}) {
        // A height of 100 rows with bands of 7 gives 14 full bands and a last band of 2 rows, so a
        // short final band is also checked.
        const fx::ImageRef source = pixeltest::noise(48, 100, 4, bpc, 41);
        for (const auto& c : cases) {
            EffectPtr e = make("MatteGenerator");
            setValue(*e, "matteAdjust", c.adjust);
            setValue(*e, "matteBlurX", c.blurX);
            setValue(*e, "matteBlurY", c.blurY);
            setValue(*e, "matteBlurGang", c.gang);
            const fx::ImageRef whole = render(*e, *source);
            const fx::ImageRef banded = render(*e, *source, 7);
            EXPECT_TRUE(pixeltest::samePixels(*whole, *banded))
                << bpc << "-bit adjust " << c.adjust << " blur " << c.blurX << "/" << c.blurY;
        }
    }
}

} // namespace
