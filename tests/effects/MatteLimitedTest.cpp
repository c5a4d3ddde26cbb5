// The matte-limited colour filters: Selective Color and Polarizer blend a corrected copy into the
// picture by a matte (pixels outside it keep every level, alpha included); Polarizer's matte may be
// multiplied by a gradient and an opacity; Enhancing's matte only gates its saturation boost.

#include "effects/EffectTestSupport.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "imaging/PixelTestImages.h"
#include "imaging/color/ColorOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using effecttest::EffectPtr;
using effecttest::make;
using effecttest::parameter;
using effecttest::setValue;
using pixeltest::fullScale;
using pixeltest::get;

enum : int32_t { OutputView = 0, SelectionView = 1 };

// The whole image as one band unless told otherwise.
fx::ImageRef render(fx::Effect& e, const fx::Image& source, int bandHeight = 1 << 20)
{
    return effecttest::render(e, source, bandHeight);
}

fx::ImageRef renderView(fx::Effect& e, const fx::Image& source, int32_t view)
{
    const int32_t kept = parameter(e, "view").list.current;
    setValue(e, "view", static_cast<int>(view));
    fx::ImageRef out = render(e, source);
    setValue(e, "view", static_cast<int>(kept));
    return out;
}

// The grey levels of a view that shows a one-channel picture (R = G = B = level, A = full).
std::vector<int32_t> greyOf(const fx::Image& shown)
{
    std::vector<int32_t> levels;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const int32_t v = get(shown, x, y, 0);
            EXPECT_EQ(get(shown, x, y, 1), v);
            EXPECT_EQ(get(shown, x, y, 2), v);
            EXPECT_EQ(get(shown, x, y, 3), fullScale(shown.bytesPerChannel));
            levels.push_back(v);
        }
    return levels;
}

struct Setting {
    const char* key;
    double value;
};

EffectPtr configured(const char* name, std::initializer_list<Setting> settings)
{
    EffectPtr e = make(name);
    EXPECT_TRUE(e) << name;
    for (const Setting& s : settings)
        setValue(*e, s.key, s.value);
    return e;
}

// ---- Selective Color and Polarizer ----------------------------------------------------------------

TEST(MatteLimited, PixelsOutsideTheMatteKeepEveryLevel)
{
    const struct {
        const char* name;
        std::initializer_list<Setting> settings;
    } cases[] = {
        // A narrow highlight tent on luminance: the darker half of the picture is outside it.
        {"SelectiveColor", {{"hue", 40}, {"saturation", 30}, {"ccContrast", 20}, {"warmCool", 25}, {"range", 20}}},
        // The defaults (saturation 50, brightness -20, keyed on blue) with a narrower tent.
        {"Polarizer", {{"range", 20}}},
        {"Polarizer", {{"range", 20}, {"ccMasterR", 30}, {"hue", -90}}},
    };
    for (const auto& c : cases)
        for (int bpc : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << 8 * bpc << "-bit");
            EffectPtr e = configured(c.name, c.settings);
            const fx::ImageRef source = pixeltest::noise(29, 17, 4, bpc, 3);
            const std::vector<int32_t> matte = greyOf(*renderView(*e, *source, SelectionView));
            const fx::ImageRef out = render(*e, *source, 5);
            int outside = 0, changed = 0;
            for (int y = 0; y < source->height; ++y)
                for (int x = 0; x < source->width; ++x) {
                    bool same = true;
                    for (int ch = 0; ch < 4; ++ch)
                        same = same && get(*out, x, y, ch) == get(*source, x, y, ch);
                    EXPECT_EQ(get(*out, x, y, 3), get(*source, x, y, 3)) << "alpha at " << x << "," << y;
                    if (matte[static_cast<std::size_t>(y * source->width + x)] == 0) {
                        ++outside;
                        EXPECT_TRUE(same) << "outside the matte at " << x << "," << y;
                    } else if (!same) {
                        ++changed;
                    }
                }
            EXPECT_GT(outside, 0);
            EXPECT_GT(changed, 0);
        }
}

// The corrected colour (here the temperature alone: R × 0.5, B × 1.5) mixes with the input by the
// matte m: (corrected × m + input × (full - m)) / full, the input where m = 0, the corrected colour
// where m = full; the alpha is the input's.
TEST(MatteLimited, TheCorrectedColourMixesByTheMatte)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit");
        const int32_t full = fullScale(bpc);
        EffectPtr e = configured("SelectiveColor", {{"warmCool", 50}, {"range", 60}});
        const fx::ImageRef source = pixeltest::noise(23, 11, 4, bpc, 8);
        const std::vector<int32_t> matte = greyOf(*renderView(*e, *source, SelectionView));
        const fx::ImageRef out = render(*e, *source, 4);
        int partial = 0;
        for (int y = 0; y < source->height; ++y)
            for (int x = 0; x < source->width; ++x) {
                const int32_t m = matte[static_cast<std::size_t>(y * source->width + x)];
                partial += m > 0 && m < full;
                const int32_t in[3] = {get(*source, x, y, 0), get(*source, x, y, 1), get(*source, x, y, 2)};
                const int32_t corrected[3] = {static_cast<int32_t>(0.5f * static_cast<float>(in[0])), in[1],
                                              std::min(full, static_cast<int32_t>(1.5f * static_cast<float>(in[2])))};
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(get(*out, x, y, c), (corrected[c] * m + in[c] * (full - m)) / full)
                        << x << "," << y << " channel " << c << " matte " << m;
                EXPECT_EQ(get(*out, x, y, 3), get(*source, x, y, 3));
            }
        EXPECT_GT(partial, 0);
    }
}

// The HSV stage normalises with 1/255 and scales back by 255 in both widths: a pure red at full
// scale turned by 120 degrees is a pure green at full scale, and a 16-bit level keeps its range.
TEST(MatteLimited, TheHueTurnsInBothWidths)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit");
        const int32_t full = fullScale(bpc);
        // Keyed on red, full at full red.
        EffectPtr e = configured("SelectiveColor", {{"hue", 120}, {"position", 100}, {"range", 100}});
        setValue(*e, "extractOn", 4);
        const fx::ImageRef source = effecttest::pixels(bpc, {{full, 0, 0, 7}});
        const fx::ImageRef out = render(*e, *source);
        EXPECT_EQ(get(*out, 0, 0, 0), 0);
        EXPECT_EQ(get(*out, 0, 0, 1), full);
        EXPECT_EQ(get(*out, 0, 0, 2), 0);
        EXPECT_EQ(get(*out, 0, 0, 3), 7);
    }
}

// The matte's blur reaches past the band: any band height gives the picture of one whole band.
TEST(MatteLimited, BandsJoinUnderABlurredMatte)
{
    const struct {
        const char* name;
        std::initializer_list<Setting> settings;
    } cases[] = {
        {"SelectiveColor", {{"saturation", 60}, {"range", 30}, {"matteBlurX", 40}, {"matteAdjust", 3}}},
        {"Polarizer", {{"range", 30}, {"matteBlurX", 40}, {"grad_opacity", 70}, {"grad_nd", 30}}},
        {"Enhancing", {{"matteRange", 60}, {"matteBlur", 40}}},
    };
    for (const auto& c : cases)
        for (int bpc : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << 8 * bpc << "-bit");
            EffectPtr e = configured(c.name, c.settings);
            const fx::ImageRef source = pixeltest::noise(31, 40, 4, bpc, 12);
            const fx::ImageRef whole = render(*e, *source);
            for (int band : {1, 6})
                EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, band), *whole)) << "band " << band;
        }
}

// ---- Polarizer's gradient ----------------------------------------------------------------------------

enum : int32_t { GradView = 2, SkyView = 3 };

// "Sky" shows the matte in use: the extracted one while "Enable" is off, and with "Enable" on the
// matte × gradient × opacity as mul products, mul(mul(matte, gradient), trunc(opacity × full)).
TEST(MatteLimited, PolarizerSkyIsTheMatteTimesGradientAndOpacity)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit");
        const int32_t full = fullScale(bpc);
        EffectPtr e = configured("Polarizer", {{"grad_opacity", 60}, {"grad_size", 70}});
        setValue(*e, "dir", 2);  // left to right
        const fx::ImageRef source = pixeltest::noise(33, 9, 4, bpc, 21);
        const std::vector<int32_t> matte = greyOf(*renderView(*e, *source, SelectionView));
        EXPECT_EQ(greyOf(*renderView(*e, *source, SkyView)), matte) << "\"Enable\" off";

        setValue(*e, "gradEnable", true);
        const std::vector<int32_t> gradient = greyOf(*renderView(*e, *source, GradView));
        const std::vector<int32_t> sky = greyOf(*renderView(*e, *source, SkyView));
        const int32_t k = static_cast<int32_t>(0.6 * full);
        auto mul = [&](int32_t a, int32_t b) { return bpc == 2 ? (a * b) >> 15 : a * b / 255; };
        int between = 0;
        for (std::size_t i = 0; i < matte.size(); ++i) {
            EXPECT_EQ(sky[i], mul(mul(matte[i], gradient[i]), k)) << "pixel " << i;
            between += gradient[i] > 0 && gradient[i] < full && matte[i] > 0;
        }
        EXPECT_GT(between, 0);
        // The "Selection" view shows the extracted matte whatever the gradient.
        EXPECT_EQ(greyOf(*renderView(*e, *source, SelectionView)), matte);
    }
}

// "ND Brightness" darkens under the matte in use, with "Enable" off (the plain matte) as with it on
// (the matte times the gradient and the opacity): with k = trunc(nd × full) and t = full - mul(m, k),
// each of R, G, B becomes mul(c, t); the alpha is kept.
TEST(MatteLimited, PolarizerDarkensUnderTheMatte)
{
    for (int bpc : {1, 2})
        for (bool enable : {false, true}) {
            SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, Enable " << enable);
            const int32_t full = fullScale(bpc);
            EffectPtr e = configured("Polarizer", {{"saturation", 0}, {"ccBrightness", 0}, {"grad_nd", 40}});
            setValue(*e, "gradEnable", enable);
            const fx::ImageRef source = pixeltest::noise(19, 13, 4, bpc, 5);
            ASSERT_TRUE(e->ops->isActive(*e)) << "ND alone is an active setting";
            const std::vector<int32_t> sky = greyOf(*renderView(*e, *source, SkyView));
            const fx::ImageRef out = render(*e, *source, 4);
            auto mul = [&](int32_t a, int32_t b) { return bpc == 2 ? (a * b) >> 15 : a * b / 255; };
            const int32_t k = static_cast<int32_t>(0.4 * full);
            for (int y = 0; y < source->height; ++y)
                for (int x = 0; x < source->width; ++x) {
                    const int32_t m = sky[static_cast<std::size_t>(y * source->width + x)];
                    for (int c = 0; c < 3; ++c) {
                        const int32_t in = get(*source, x, y, c);
                        EXPECT_EQ(get(*out, x, y, c), m == 0 ? in : mul(in, full - mul(m, k))) << x << "," << y;
                    }
                    EXPECT_EQ(get(*out, x, y, 3), get(*source, x, y, 3));
                }
        }
}

// ---- Enhancing --------------------------------------------------------------------------------------

// Every pixel the hue matte touches, however faintly, gets the whole saturation boost
// (hueSaturationShift by Enhancing / 100); the others keep every level.
TEST(MatteLimited, EnhancingGatesButDoesNotWeight)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit");
        const int32_t full = fullScale(bpc);
        EffectPtr e = configured("Enhancing", {{"enhancing", 70}, {"mattePosition", 10}, {"matteRange", 25}});
        const fx::ImageRef source = pixeltest::noise(41, 7, 4, bpc, 17);
        const std::vector<int32_t> matte = greyOf(*renderView(*e, *source, SelectionView));
        const fx::ImageRef out = render(*e, *source, 3);
        const fx::ImageRef boosted = pixeltest::copyOf(*source);
        imaging::hueSaturationShift(*boosted, {0, 0, source->height, source->width}, 0, 70.0f / 100.0f);
        int partial = 0, outside = 0;
        for (int y = 0; y < source->height; ++y)
            for (int x = 0; x < source->width; ++x) {
                const int32_t m = matte[static_cast<std::size_t>(y * source->width + x)];
                partial += m > 0 && m < full;
                outside += m == 0;
                const fx::Image& expected = m == 0 ? *source : *boosted;
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(get(*out, x, y, c), get(expected, x, y, c)) << x << "," << y << " matte " << m;
            }
        EXPECT_GT(partial, 0);
        EXPECT_GT(outside, 0);
    }
}

// Enhancing is a percent divided by 100 in single precision, (float)value / 100.0f, before the shift
// takes it as a double: at these amounts the double quotient moves some samples of the boosted
// picture by a level.
TEST(MatteLimited, EnhancingAmountIsASinglePrecisionPercent)
{
    struct Case {
        int bpc;
        double amount;
    };
    for (const Case& k : {Case{1, 10}, Case{1, 30}, Case{2, 70}, Case{2, 90}}) {
        SCOPED_TRACE(testing::Message() << 8 * k.bpc << "-bit, Enhancing " << k.amount);
        // A matte over every pixel: the whole picture is boosted.
        EffectPtr e = configured("Enhancing", {{"enhancing", k.amount}, {"matteRange", 100}});
        const fx::ImageRef source = pixeltest::noise(61, 47, 4, k.bpc, 29);
        const std::vector<int32_t> matte = greyOf(*renderView(*e, *source, SelectionView));
        ASSERT_EQ(std::count(matte.begin(), matte.end(), 0), 0);
        const fx::Rect all{0, 0, source->height, source->width};
        const fx::ImageRef want = pixeltest::copyOf(*source);
        imaging::hueSaturationShift(*want, all, 0, static_cast<float>(k.amount) / 100.0f);
        const fx::ImageRef inDouble = pixeltest::copyOf(*source);
        imaging::hueSaturationShift(*inDouble, all, 0, k.amount / 100.0);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, 5), *want));
        EXPECT_FALSE(pixeltest::samePixels(*want, *inDouble));
    }
}

// ---- Parameter tables ------------------------------------------------------------------------------

struct Row {
    int index;
    const char* key;
    double value;  // Range default, List default index or Boolean default
};

void expectRows(fx::Effect& e, int count, std::initializer_list<Row> rows)
{
    ASSERT_EQ(e.parameterCount(), count);
    for (const Row& r : rows) {
        const fx::Parameter& p = *e.parameterAt(r.index);
        SCOPED_TRACE(r.key);
        ASSERT_STREQ(p.key, r.key);
        switch (p.kind) {
        case fx::ParamKind::Range: EXPECT_EQ(p.range.defaultValue, r.value); EXPECT_EQ(p.range.current, r.value); break;
        case fx::ParamKind::List: EXPECT_EQ(p.list.defaultIndex, r.value); EXPECT_EQ(p.list.current, r.value); break;
        case fx::ParamKind::Boolean: EXPECT_EQ(p.boolean.defaultValue, r.value); break;
        default: break;
        }
    }
}

TEST(MatteLimited, SelectiveColorDefaults)
{
    EffectPtr e = make("SelectiveColor");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ops->description(e.get()), "Selectively adjust color.");
    expectRows(*e, 27,
               {{0, "background", 0}, {1, "view", 0}, {2, "cc", 0}, {3, "hue", 0}, {4, "saturation", 0},
                {5, "ccBrightness", 0}, {6, "ccContrast", 0}, {7, "ccGamma", 0}, {8, "ccMasterR", 0},
                {9, "ccMasterG", 0}, {10, "ccMasterB", 0}, {11, "warmCool", 0}, {13, "matte", 0},
                {14, "extractOn", 0}, {15, "position", 100}, {16, "range", 80}, {21, "matteAdjust", 0},
                {22, "matteBlurX", 0}, {24, "matteBlurGang", 1}, {25, "invert", 0}});
    EXPECT_STREQ(e->parameterAt(2)->label, "Color Correct");
    EXPECT_EQ(e->parameterAt(12)->kind, fx::ParamKind::GroupEnd);
    EXPECT_EQ(e->parameterAt(26)->kind, fx::ParamKind::GroupEnd);
    EXPECT_EQ(e->parameterAt(11)->range.minimum, -50);
    EXPECT_EQ(e->parameterAt(11)->range.maximum, 50);
    // Neutral colour: inactive in "Output", active in "Selection".
    EXPECT_FALSE(e->ops->isActive(*e));
    setValue(*e, "view", static_cast<int>(SelectionView));
    EXPECT_TRUE(e->ops->isActive(*e));
}

TEST(MatteLimited, EnhancingDefaults)
{
    EffectPtr e = make("Enhancing");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ops->description(e.get()), "Selectively adjust color.");
    expectRows(*e, 8,
               {{0, "background", 0}, {1, "view", 0}, {2, "enhancing", 50}, {3, "matte", 0},
                {4, "mattePosition", 0}, {5, "matteRange", 30}, {6, "matteBlur", 0}});
    EXPECT_EQ(e->parameterAt(7)->kind, fx::ParamKind::GroupEnd);
    EXPECT_STREQ(e->parameterAt(3)->label, "Selection");
    EXPECT_EQ(e->parameterAt(6)->range.maximum, 1000);
    for (int i : {4, 5})
        EXPECT_TRUE(e->parameterAt(i)->flags & fx::ParamFlag::Percent);
    EXPECT_TRUE(e->ops->isActive(*e));
    setValue(*e, "view", 2);
    EXPECT_FALSE(e->ops->isActive(*e));
}

TEST(MatteLimited, PolarizerDefaults)
{
    EffectPtr e = make("Polarizer");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ops->description(e.get()), "Selectively adjust color.");
    expectRows(*e, 38,
               {{0, "background", 0}, {1, "view", 0}, {2, "cc", 0}, {3, "hue", 0}, {4, "saturation", 50},
                {5, "ccBrightness", -20}, {6, "ccContrast", 0}, {10, "ccMasterB", 0}, {11, "warmCool", 0},
                {13, "matte", 0}, {14, "extractOn", 6}, {15, "position", 50}, {16, "range", 25},
                {22, "matteBlurX", 0}, {25, "invert", 0}, {27, "Grad", 0}, {28, "gradEnable", 0},
                {29, "grad_opacity", 100}, {30, "grad_nd", 0}, {31, "dir", 0}, {32, "grad_size", 100},
                {33, "ul", 0}, {34, "ur", 0}, {35, "lr", 0}, {36, "ll", 0}});
    EXPECT_STREQ(e->parameterAt(2)->label, "Sky");
    EXPECT_STREQ(e->parameterAt(14)->list.items[6], "Blue");
    EXPECT_EQ(e->parameterAt(37)->kind, fx::ParamKind::GroupEnd);
    const fx::Parameter& view = *e->parameterAt(1);
    ASSERT_EQ(view.list.count, 5);
    EXPECT_STREQ(view.list.items[2], "Grad");
    EXPECT_STREQ(view.list.items[3], "Sky");
    // The corners are the image's, stored centred.
    const double corners[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(e->parameterAt(33 + k)->point.defaultValue[0], corners[k][0]);
        EXPECT_EQ(e->parameterAt(33 + k)->point.defaultValue[1], corners[k][1]);
    }
    // "Enable" enables the gradient's controls, "Opacity" through the corners.
    auto enabledRows = [&] {
        int n = 0;
        for (int i = 29; i <= 36; ++i)
            n += e->parameterAt(i)->enabled();
        return n;
    };
    EXPECT_EQ(enabledRows(), 0);
    setValue(*e, "gradEnable", true);
    effecttest::parameterChanged(*e, "gradEnable");
    EXPECT_EQ(enabledRows(), 8);
    setValue(*e, "gradEnable", false);
    effecttest::parameterChanged(*e, "gradEnable");
    EXPECT_EQ(enabledRows(), 0);
    // The selection's gang rule.
    setValue(*e, "matteBlurGang", false);
    effecttest::parameterChanged(*e, "matteBlurGang");
    EXPECT_TRUE(parameter(*e, "matteBlurY").enabled());
    // The default colour is active in "Output"; "Grad" and "Sky" always are, "Original" never.
    EXPECT_TRUE(e->ops->isActive(*e));
    for (int32_t v : {GradView, SkyView}) {
        setValue(*e, "view", static_cast<int>(v));
        EXPECT_TRUE(e->ops->isActive(*e));
    }
    setValue(*e, "view", 4);
    EXPECT_FALSE(e->ops->isActive(*e));
}

} // namespace
