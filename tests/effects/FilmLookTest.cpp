// The film-look effects end to end: BlackAndWhite (and the shared black-and-white conversion),
// BleachBypass and CrossProcessing.

#include "EffectTestSupport.h"
#include "imaging/color/ColorOps.h"

#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorCorrector.h"
#include "imaging/color/ColorPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace effecttest;
using pixeltest::get;
using pixeltest::samePixels;

// The first pixel of image holds colour and alpha.
void expectFirstPixel(const fx::Image& image, const std::array<int, 3>& colour, int alpha)
{
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(get(image, 0, 0, ch), colour[ch]) << ch;
    EXPECT_EQ(get(image, 0, 0, 3), alpha);
}

TEST(FilmLookTables, IdentityAndParameters)
{
    struct Case {
        const char* name;
        const char* title;
        const char* description;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {"BlackAndWhite", "Orvo Black and White", "Creates the effect of a Night Vision lens.",
         {"background", "view", "filter", "brightness", "contrast", "gamma"}},
        {"BleachBypass", "Orvo Bleach Bypass", "Tint a gradiated portion of the image.",
         {"background", "view", "amount", "saturation", "contrast", "temperature"}},
        {"CrossProcessing", "Orvo Cross Processing", "Tint a gradiated portion of the image.",
         {"background", "view", "mode", "amount"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectPtr e = make(c.name);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->ops->title(e.get()), c.title);
        EXPECT_STREQ(e->ops->description(e.get()), c.description);
        ASSERT_EQ(e->parameterCount(), static_cast<int>(c.keys.size()));
        for (int i = 0; i < e->parameterCount(); ++i)
            EXPECT_STREQ(e->parameterAt(i)->key, c.keys[i]);
        EXPECT_EQ(e->parameterAt(1)->list.count, 2);
        EXPECT_STREQ(e->parameterAt(1)->list.items[1], "Original");
    }
    EffectPtr bw = make("BlackAndWhite");
    EXPECT_EQ(bw->parameterAt(2)->list.count, 6);
    EXPECT_STREQ(bw->parameterAt(2)->list.items[5], "Orange");
    EffectPtr cross = make("CrossProcessing");
    EXPECT_EQ(cross->parameterAt(2)->list.defaultIndex, 1);
    EXPECT_STREQ(cross->parameterAt(2)->list.items[0], "Print to Slide");
    EXPECT_TRUE(cross->parameterAt(3)->flags & 0x4000u);
    EXPECT_EQ(cross->parameterAt(3)->range.defaultValue, 100);
}

// The grey value of each taking filter; Yellow and Orange on white stay below full scale (their
// weights sum to less than it), so nothing clamps there.
TEST(BlackAndWhiteEffect, Filters)
{
    struct Case {
        int bpc;
        int filter;
        std::array<int, 3> in;
        int grey;
    };
    const Case cases[] = {
        {1, 0, {255, 255, 255}, 255},    {1, 0, {200, 10, 10}, 67},      {1, 1, {200, 10, 10}, 200},
        {1, 2, {10, 200, 30}, 200},      {1, 3, {10, 20, 230}, 230},     {1, 4, {255, 255, 255}, 239},
        {1, 5, {255, 255, 255}, 240},    {1, 4, {200, 100, 0}, 125},     {1, 5, {200, 100, 0}, 142},
        {1, 9, {200, 10, 10}, 67},  // a stored index beyond the list converts as "Normal"
        {2, 0, {32768, 32768, 32768}, 32768}, {2, 1, {25700, 1285, 1285}, 25700},
        {2, 4, {32768, 32768, 32768}, 30774}, {2, 5, {32768, 32768, 32768}, 31064},
        {2, 0, {65535, 65535, 65535}, 32768},  // levels above full scale read as full scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpc << " bytes, filter " << c.filter << ", " << c.in[0]);
        fx::ImageRef src = pixels(c.bpc, {{c.in[0], c.in[1], c.in[2], 77}});
        EffectPtr e = make("BlackAndWhite");
        setValue(*e, "filter", c.filter);
        fx::ImageRef out = render(*e, *src);
        EXPECT_TRUE(e->ops->isActive(*e));
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(get(*out, 0, 0, ch), c.grey) << ch;
        EXPECT_EQ(get(*out, 0, 0, 3), 77);
    }
}

TEST(BlackAndWhiteEffect, ToneAfterConversion)
{
    fx::ImageRef src = pixeltest::noise(13, 6, 4, 1, 3);
    EffectPtr e = make("BlackAndWhite");
    setValue(*e, "contrast", 100.0);  // a threshold at half scale
    fx::ImageRef out = render(*e, *src);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 13; ++x) {
            const int v = get(*out, x, y, 0);
            EXPECT_TRUE(v == 0 || v == 255);
            EXPECT_EQ(get(*out, x, y, 1), v);
        }
}

// The tone values reach the tone curve as percentages / 100 in double: at contrast 20 the 16-bit
// curve of 0.2 differs from that of the single-precision 0.2 in 3277 of its 32769 entries, and every
// level of a grey ramp comes out as the double curve says.
TEST(BlackAndWhiteEffect, ToneValuesInDouble)
{
    std::vector<uint16_t> curve(32769), single(32769);
    imaging::buildToneTable16(curve.data(), 0, 20 / 100.0, 0);
    imaging::buildToneTable16(single.data(), 0, 20 / 100.0f, 0);
    int differ = 0;
    for (int i = 0; i <= 32768; ++i)
        differ += curve[i] != single[i];
    EXPECT_EQ(differ, 3277);

    constexpr int w = 257, h = 128;  // every level 0..32768, then full scale
    fx::ImageRef ramp = fx::makeImage(w, h, 4, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                pixeltest::set(*ramp, x, y, c, std::min(y * w + x, 32768));
    EffectPtr e = make("BlackAndWhite");
    setValue(*e, "filter", 1);  // "Red": the grey is the level itself
    setValue(*e, "contrast", 20.0);
    fx::ImageRef out = render(*e, *ramp, 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int level = std::min(y * w + x, 32768);
            ASSERT_EQ(get(*out, x, y, 0), curve[level]) << level;
            ASSERT_EQ(get(*out, x, y, 2), curve[level]) << level;
        }
}

TEST(BleachBypassEffect, AmountZeroOnlyShiftsWarmCool)
{
    for (int bpc : {1, 2}) {
        fx::ImageRef src = pixeltest::noise(17, 7, 4, bpc, 9);
        EffectPtr e = make("BleachBypass");
        setValue(*e, "amount", 0.0);
        EXPECT_FALSE(e->ops->isActive(*e));
        setValue(*e, "saturation", 60.0);  // saturation and contrast do nothing at Amount 0
        setValue(*e, "contrast", 40.0);
        setValue(*e, "temperature", 20.0);
        EXPECT_TRUE(e->ops->isActive(*e));
        fx::ImageRef out = render(*e, *src);
        fx::ImageRef expect = pixeltest::copyOf(*src);
        imaging::warmCoolShift(*expect, {0, 0, 7, 17}, 0.2);
        EXPECT_TRUE(samePixels(*out, *expect)) << bpc;
    }
}

// Grey pixels at full Amount: the overlay of a grey with itself, mixed by Amount.
TEST(BleachBypassEffect, OverlayOfGreys)
{
    struct Case {
        int bpc;
        double amount;
        int level;
        int expect;
    };
    const Case cases[] = {
        {1, 100, 100, 78},  {1, 100, 200, 232},  {1, 50, 100, 89},  {1, 100, 0, 0},  {1, 100, 255, 255},
        {2, 100, 8192, 4096}, {2, 100, 16384, 16384}, {2, 100, 32768, 32768},
    };
    for (const Case& c : cases) {
        fx::ImageRef src = pixels(c.bpc, {{c.level, c.level, c.level, 33}});
        EffectPtr e = make("BleachBypass");
        setValue(*e, "amount", c.amount);
        fx::ImageRef out = render(*e, *src);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(get(*out, 0, 0, ch), c.expect) << c.bpc << " " << c.amount << " " << c.level;
        EXPECT_EQ(get(*out, 0, 0, 3), 33);
    }
    // Saturation -100 makes the overlaid colour grey before the overlay: a colour pixel comes out grey.
    fx::ImageRef colour = pixels(1, {{200, 100, 50, 255}});
    EffectPtr e = make("BleachBypass");
    setValue(*e, "saturation", -100.0);
    fx::ImageRef out = render(*e, *colour);
    EXPECT_EQ(get(*out, 0, 0, 0), get(*out, 0, 0, 1));
    EXPECT_EQ(get(*out, 0, 0, 0), get(*out, 0, 0, 2));
}

// Amount, saturation, contrast and temperature are the percentages / 100 in double, the saturation
// factor 1 + s in double with the product stored in single precision; in single precision these
// pixels would come out at the levels in the comments.
TEST(BleachBypassEffect, ValuesInDouble)
{
    struct Case {
        int bpc;
        double amount, saturation, contrast, temperature;
        std::array<int, 3> in, out;
    };
    const Case cases[] = {
        {2, 100, 0, 20, 0, {15098, 15098, 15098}, {13617, 13617, 13617}},       // not 13616
        {1, 100, 0, -60, 0, {165, 165, 165}, {176, 176, 176}},                  // not 175
        {1, 100, 30, 0, 0, {204, 94, 101}, {204, 59, 69}},                      // not 204, 60, 69
        {2, 100, -45, 0, 0, {19963, 623, 16394}, {13570, 4669, 10626}},         // not 13570, 4668, 10626
        {1, 70, 30, 10, 0, {190, 5, 12}, {163, 1, 5}},                          // not 162, 1, 5
        {1, 0, 0, 0, 80, {255, 100, 255}, {51, 100, 255}},                      // not 50, 100, 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpc << " bytes, " << c.amount << " " << c.saturation << " "
                                        << c.contrast << " " << c.temperature);
        fx::ImageRef src = pixels(c.bpc, {{c.in[0], c.in[1], c.in[2], 3}});
        EffectPtr e = make("BleachBypass");
        setValue(*e, "amount", c.amount);
        setValue(*e, "saturation", c.saturation);
        setValue(*e, "contrast", c.contrast);
        setValue(*e, "temperature", c.temperature);
        expectFirstPixel(*render(*e, *src), c.out, 3);
    }
}

// The overlay written out from its definition: base b (the input), blend v (the corrected value).
int overlayReference(int bpc, int b, int v)
{
    if (bpc == 1)
        return b < 128 ? 2 * v * b / 255 : 255 - (511 - 2 * b) * (255 - v) / 255;
    return b <= 0x3FFF ? 2 * b * v / 32768 : 32768 - 2 * (32768 - v) * (32768 - b) / 32768;
}

// Each output pixel is the overlay of the input with its own corrected value, mixed with the
// corrected value by Amount; A stays the input's.
TEST(CrossProcessingEffect, OverlayOfInputWithCorrectedSelf)
{
    struct Case {
        int mode;
        double amount;
        float saturation, gamma, red, blue;  // the corrector recipe at this amount
    };
    // x = amount / 100 and the recipe in double, handed over in single precision.
    auto f = [](double v) { return static_cast<float>(v); };
    const Case cases[] = {
        {1, 100, 0, 0.70f, -0.50f, 1.00f},
        {0, 100, 20, 0.10f, -0.70f, 0.20f},
        {0, 50, f(20 * 0.5), f(0.10 * 0.5), f(-0.70 * 0.5), f(0.20 * 0.5)},
        {0, 30, f(20 * 0.3), f(0.10 * 0.3), f(-0.70 * 0.3), f(0.20 * 0.3)},
        {1, 12, 0, f(0.70 * 0.12), f(-0.50 * 0.12), f(1.00 * 0.12)},
    };
    for (int bpc : {1, 2}) {
        const int full = pixeltest::fullScale(bpc);
        fx::ImageRef src = pixeltest::noise(21, 6, 4, bpc, 17);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpc << " bytes, mode " << c.mode << ", amount " << c.amount);
            EffectPtr e = make("CrossProcessing");
            setValue(*e, "mode", c.mode);
            setValue(*e, "amount", c.amount);
            fx::ImageRef out = render(*e, *src);
            EXPECT_TRUE(e->ops->isActive(*e));

            imaging::ColorCorrector cc;
            cc.setAll(0, c.saturation, 0, 0, c.gamma, c.red, 0, c.blue, bpc == 2);
            fx::ImageRef corrected = pixeltest::copyOf(*src);
            cc.applyRect(*corrected, {0, 0, 6, 21});
            const int h = static_cast<int>(c.amount / 100 * full);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 21; ++x) {
                    for (int ch = 0; ch < 3; ++ch) {
                        const int v = get(*corrected, x, y, ch);
                        const int o = overlayReference(bpc, get(*src, x, y, ch), v);
                        const int expect = h == full ? o : (v * (full - h) + o * h) / full;
                        ASSERT_EQ(get(*out, x, y, ch), expect) << x << "," << y << "," << ch;
                    }
                    ASSERT_EQ(get(*out, x, y, 3), get(*src, x, y, 3));
                }
        }
    }
    EffectPtr e = make("CrossProcessing");
    setValue(*e, "amount", 0.0);
    EXPECT_FALSE(e->ops->isActive(*e));
}

// The recipe is computed in double from x = Amount / 100 and handed to the corrector in single
// precision: at these amounts and 16-bit grey levels a recipe in single precision moves the corrected
// level, and so the output, by one (the levels in the comments).
TEST(CrossProcessingEffect, RecipeInDouble)
{
    struct Case {
        int mode;
        double amount;
        int level;
        std::array<int, 3> out;
    };
    const Case cases[] = {
        {1, 2, 20306, {20377, 20580, 20984}},  // not 20376, 20579, 20983
        {1, 4, 22172, {22276, 22714, 23587}},  // not 22275, 22713, 23586
        {0, 5, 4033, {3778, 3914, 3953}},      // not 3778, 3915, 3954
        {0, 9, 13992, {13079, 13950, 14197}},  // not 13080, 13951, 14198
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", amount " << c.amount);
        fx::ImageRef src = pixels(2, {{c.level, c.level, c.level, 40}});
        EffectPtr e = make("CrossProcessing");
        setValue(*e, "mode", c.mode);
        setValue(*e, "amount", c.amount);
        expectFirstPixel(*render(*e, *src), c.out, 40);
    }
}

} // namespace
