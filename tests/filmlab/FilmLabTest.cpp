// The film lab end to end: its defaults copy the input, its views, the gang, its margins, the stop
// after a refused progress report, the stages whose results can be written down exactly, its
// enabling rules and text presets.

#include "effects/EffectTestSupport.h"
#include "filmlab/FilmLab.h"
#include "filmlab/FilmLabTables.h"
#include "framework/Preset.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/ColorCorrector.h"
#include "imaging/glow/Glow.h"
#include "imaging/matte/Selection.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using effecttest::EffectPtr;
using effecttest::setValue;

// Builds the registry once, on the first call, and reuses it after that. Each call creates a fresh
// effect with default values, so no test sees another test's settings.
EffectPtr filmLab()
{
    static const fx::EffectRegistry registry = [] {
        fx::EffectRegistry r;
        orvo::registerFilmLab(r);
        return r;
    }();
    // An empty EffectPtr here means creation failed, which IdentityAndTableShape checks with
    // ASSERT_TRUE before it reads anything.
    return EffectPtr(registry.createEffect("ZOR2"));
}

// The band argument goes straight to effecttest::render. The banding tests below compare band
// sizes 1, 4 and 7 against the whole height, so it is treated as the band height.
fx::ImageRef renderFilmLab(fx::Effect& e, const fx::Image& source, int band = 7)
{
    return effecttest::render(e, source, band);
}

// Linear search by key that skips parameters with a null key. A miss records a non-fatal failure
// and returns 0, so the caller reads parameter 0 instead of going out of range.
int index(const fx::Effect& e, const char* key)
{
    for (int i = 0; i < e.paramCount; ++i)
        if (e.params[i].key && std::strcmp(e.params[i].key, key) == 0)
            return i;
    ADD_FAILURE() << "no parameter " << key;
    return 0;
}

// Finds the list parameter by key, then the position of item among its items. That position is the
// value setValue takes for a list, as in the Coral 5 and gel tests.
int listIndex(const fx::Effect& e, const char* key, const char* item)
{
    const fx::Parameter& p = e.params[index(e, key)];
    for (int i = 0; i < p.list.count; ++i)
        if (std::strcmp(p.list.items[i], item) == 0)
            return i;
    ADD_FAILURE() << "no item " << item << " in " << key;
    return 0;
}

// A render driver's information for direct calls of the effect's slots.
class ProbeInfo : public fx::HostRenderInfo {
public:
    // Every done value reported, in call order, so a test can compare the exact sequence of stages
    // that ran.
    std::vector<int32_t> steps;
    int32_t refuseAt = -1;  // the step whose report answers false
    bool reportProgress(int32_t done, int32_t total) override
    {
        // Each report the film lab makes in these tests must give a total of 11, whatever the
        // step.
        EXPECT_EQ(total, 11);
        steps.push_back(done);
        // Answering false at refuseAt asks the render to stop after that step.
        return done != refuseAt;
    }
};

// One tile over the whole image, through the slots as the host calls them.
fx::ImageRef renderOneTile(fx::Effect& e, fx::Image& source, ProbeInfo& info)
{
    // The output matches the source's size and channel depth, always with 4 channels.
    fx::ImageRef out = fx::makeImage(source.width, source.height, 4, source.bytesPerChannel);
    info.output = out.get();
    // Rect takes {top, left, bottom, right}, so the height comes third and the width fourth; the
    // tile covers the whole image.
    info.renderRect = {0, 0, source.height, source.width};
    info.tileRect = info.renderRect;
    info.imageWidth = source.width;
    info.imageHeight = source.height;
    info.sixteenBit = source.sixteenBit() ? 1 : 0;
    info.tileCount = 1;
    info.tileIndex = 0;
    // beginRender runs before the input is attached. The input image is set only around renderTile
    // and cleared afterwards, so the effect never keeps a pointer to the caller's image.
    e.ops->beginRender(e, &info);
    e.params[0].input.image = &source;
    e.ops->renderTile(e, &info);
    e.params[0].input.image = nullptr;
    return out;
}

TEST(FilmLab, IdentityAndTableShape)
{
    EffectPtr e = filmLab();
    ASSERT_TRUE(e);
    // 81 parameters, so index 80 is the last one and closes the groups as a GroupEnd.
    EXPECT_EQ(e->paramCount, 81);
    EXPECT_STREQ(e->ops->title(e.get()), "Lumenvat 2");
    EXPECT_STREQ(e->ops->productKey(e.get()), "ZOR2 PS");
    EXPECT_STREQ(e->ops->productTitle(e.get()), "QEV Lumenvat 2");
    EXPECT_STREQ(e->ops->description(e.get()), "Lumenvat");
    // The starting values are not zero, so the check shows that version writes all three numbers;
    // 200 fits, for example, major 2, minor 0, patch 0.
    int major = 0, minor = 1, patch = 1;
    e->ops->version(e.get(), &major, &minor, &patch);
    EXPECT_EQ(major * 100 + minor * 10 + patch, 200);
    EXPECT_EQ(e->params[1].kind, fx::ParamKind::PresetFolder);
    EXPECT_STREQ(e->params[24].key, "Grad");
    EXPECT_STREQ(e->params[24].label, "Color Grad");
    EXPECT_EQ(e->params[80].kind, fx::ParamKind::GroupEnd);
    // These list lengths match kGradPresetCount and kGelPresetCount checked in PresetTables.
    EXPECT_EQ(e->params[index(*e, "gradPreset")].list.count, 73);
    EXPECT_EQ(e->params[index(*e, "gelPreset")].list.count, 138);
}

TEST(FilmLab, DefaultsCopyTheInputBitForBit)
{
    // 1 byte per channel is the 8-bit case and 2 is the 16-bit case; the failure message prints 8
    // × bpc.
    for (int bpc : {1, 2}) {
        EffectPtr e = filmLab();
        const fx::ImageRef source = pixeltest::noise(41, 29, 4, bpc, 3);
        // The defaults count as active even though the output must equal the input bit for bit.
        EXPECT_TRUE(e->ops->isActive(*e));
        EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*e, *source), *source)) << 8 * bpc << "-bit";
    }
}

TEST(FilmLab, OriginalViewDeliversTheInputWhateverElseIsSet)
{
    EffectPtr e = filmLab();
    // View 3 is the original view, and the other stages are set strongly on purpose. isActive must
    // turn false and the output must still be the input.
    setValue(*e, "view", 3);
    setValue(*e, "ccBW", 2);
    setValue(*e, "diffBrightness", 300.0);
    setValue(*e, "exposeAmount", 40.0);
    EXPECT_FALSE(e->ops->isActive(*e));
    const fx::ImageRef source = pixeltest::noise(23, 17, 4, 1, 5);
    EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*e, *source), *source));
}

// The views show their grey picture with their stage off, and the matte comes from the input even
// after the colour stages.
TEST(FilmLab, DiffusionMatteAndGradViewsShowTheirGreyPicture)
{
    for (int bpc : {1, 2}) {
        // Tags each failure with 8 or 16 so the depth under test shows.
        SCOPED_TRACE(8 * bpc);
        const fx::ImageRef source = pixeltest::noise(31, 19, 4, bpc, 11);
        EffectPtr e = filmLab();
        setValue(*e, "view", 1);
        setValue(*e, "ccBW", 3);  // changes the picture, not the matte
        setValue(*e, "diffPosition", 60.0);
        setValue(*e, "diffRange", 30.0);
        const fx::ImageRef matteView = renderFilmLab(*e, *source);

        fx::HostRenderInfo info;
        imaging::Selection selection;
        // The test's own matte uses Position × 0.01f and Range × 0.02f as floats: 60 gives 0.6 and
        // 30 gives 0.6.
        selection.setPosition(static_cast<float>(60.0 * 0.01f));
        selection.setRange(static_cast<float>(30.0 * 0.02f));
        const fx::Rect all{0, 0, source->height, source->width};
        // The matte is built from the untouched source, so equality with the view shows the matte
        // ignores the ccBW change.
        const fx::ImageRef matte = selection.buildMatte(*source, all, info);

        // The same effect keeps view 1's settings, including ccBW, while view 2 shows the grad
        // mask.
        setValue(*e, "view", 2);
        setValue(*e, "gradSize", 60.0);
        setValue(*e, "gradDirection", 2);
        const fx::ImageRef gradView = renderFilmLab(*e, *source);
        // The expected mask comes from a frame at 0.6, which is Size 60 × 0.01, with direction 2.
        const fx::ImageRef mask = effecttest::maskFor(*source, effecttest::frameOf(*source, 0.6, 2));

        // Each of the three colour channels must equal the single channel of the matte or mask,
        // which makes both views grey.
        for (int y = 0; y < source->height; ++y)
            for (int x = 0; x < source->width; ++x)
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(pixeltest::get(*matteView, x, y, c), pixeltest::get(*matte, x, y, 0)) << x << "," << y;
                    ASSERT_EQ(pixeltest::get(*gradView, x, y, c), pixeltest::get(*mask, x, y, 0)) << x << "," << y;
                }
        // Only row 3 is checked for alpha, against the source's alpha.
        for (int x = 0; x < source->width; ++x)
            EXPECT_EQ(pixeltest::get(*gradView, x, 3, 3), pixeltest::get(*source, x, 3, 3)) << "alpha kept";
    }
}

TEST(FilmLab, GangUsesBlurXForBothDirectionsInTheRenderAndTheMargins)
{
    const fx::ImageRef source = pixeltest::noise(40, 40, 4, 1, 13);
    // Each run uses a fresh effect with blend 2 and Brightness 150. Overexpose Blur is 0 so that
    // its default reach of 50 cannot hide the diffusion's margin, and inputRect grows margins from
    // {100, 100, 110, 110}.
    auto run = [&](bool gang, double blurY, fx::Rect* margins) {
        EffectPtr e = filmLab();
        setValue(*e, "diffBrightness", 150.0);
        setValue(*e, "diffBlend", 2);
        setValue(*e, "diffBlurX", 4.0);
        setValue(*e, "diffBlurY", blurY);
        setValue(*e, "diffBlurGang", gang);
        setValue(*e, "exposeBlur", 0.0);
        fx::HostRenderInfo info;
        // With passes 0 the margin is ceil of the blur amount, as DefaultMarginIsTheOverexposeBlur
        // shows, so the values stay readable: 4 gives 96.
        info.passes = 0;
        *margins = {100, 100, 110, 110};
        e->ops->inputRect(*e, &info, margins);
        return renderFilmLab(*e, *source, 40);
    };
    fx::Rect a, b, c;
    const fx::ImageRef ganged = run(true, 4.0, &a);
    // With the gang on, Blur Y 30 renders the same as Blur Y 4, so only Blur X counts.
    EXPECT_TRUE(pixeltest::samePixels(*run(true, 30.0, &b), *ganged));
    EXPECT_EQ(b.top, a.top);
    EXPECT_EQ(b.left, 100 - 4);
    // The top margin also grows by Blur X's 4, not by Blur Y's 30.
    EXPECT_EQ(b.top, 100 - 4);
    // With the gang off, Blur Y 30 changes the picture and sets the top to 70, while the left
    // stays at Blur X's 96.
    EXPECT_FALSE(pixeltest::samePixels(*run(false, 30.0, &c), *ganged));
    EXPECT_EQ(c.top, 100 - 30);
    EXPECT_EQ(c.left, 100 - 4);
}

// With default values no stage is active, yet the margin is that of the overexpose blur (50 beats
// Blur X 30): ceil(50 × scale) for a single blur pass, and the whole reach of the blur's passes
// when there are more, so that the bands of a render join without seams.
TEST(FilmLab, DefaultMarginIsTheOverexposeBlur)
{
    EffectPtr e = filmLab();
    // 0.37 gives a reach that is not a whole number, and 2.0 enlarges it.
    for (float scale : {1.0f, 0.5f, 0.37f, 2.0f}) {
        for (int32_t passes : {0, 1}) {
            fx::HostRenderInfo info;
            info.scaleX = scale;
            info.scaleY = scale;
            info.passes = passes;
            fx::Rect r{200, 300, 220, 340};
            e->ops->inputRect(*e, &info, &r);
            // For example, scale 0.37 gives 50 × 0.37 = 18.5, and ceil makes it 19.
            const int32_t least = static_cast<int32_t>(std::ceil(50 * scale));
            // The margin is the larger of ceil and blurBorder. For passes 0 the two must agree.
            const int32_t expected = std::max(least, imaging::blurBorder(50 * scale, passes));
            if (passes == 0) {
                EXPECT_EQ(expected, least);
            }
            // All four sides grow by the same amount, because the overexpose blur is the same in x
            // and y.
            EXPECT_EQ(r.left, 300 - expected) << scale << " " << passes;
            EXPECT_EQ(r.right, 340 + expected);
            EXPECT_EQ(r.top, 200 - expected);
            EXPECT_EQ(r.bottom, 220 + expected);
        }
    }
}

// Diffusion and Overexpose blur one after the other: with both running the margin covers both reaches.
TEST(FilmLab, MarginOfChainedBlursIsTheirSum)
{
    EffectPtr e = filmLab();
    // Brightness 50 turns diffusion on and Amount 20 turns overexpose on, so both blurs run one
    // after the other.
    setValue(*e, "diffBrightness", 50.0);
    setValue(*e, "exposeAmount", 20.0);
    setValue(*e, "exposeBlur", 11.0);
    setValue(*e, "diffBlurX", 9.0);
    fx::HostRenderInfo info;
    info.passes = 1;
    fx::Rect r{100, 100, 120, 120};
    e->ops->inputRect(*e, &info, &r);
    // Both blurs use a single pass: diffusion's Blur X 9 plus overexpose's Blur 11.
    const int32_t x = imaging::blurBorder(9, 1) + imaging::blurBorder(11, 1);
    EXPECT_EQ(r.left, 100 - x);
    EXPECT_EQ(r.top, 100 - x);
    // With overexpose off and diffusion still on, only blurBorder(11, 1) remains, not the sum.
    setValue(*e, "exposeAmount", 0.0);
    r = {100, 100, 120, 120};
    e->ops->inputRect(*e, &info, &r);
    EXPECT_EQ(r.left, 100 - imaging::blurBorder(11, 1));
}

// The stop after a refused report: the stages before stay applied, grain and the post correction
// never run; the steps reported are those of the stages that ran, with 6 always.
TEST(FilmLab, RefusedProgressAfterOverexposeLeavesGrainAndPostCorrectionOut)
{
    fx::ImageRef source = pixeltest::noise(24, 16, 4, 1, 17);
    // Flash and overexpose run in both setups. later turns on grain and a post temperature, the
    // two stages expected to be skipped after a stop, and Blur 0 keeps overexpose from blurring.
    auto configure = [](fx::Effect& e, bool later) {
        setValue(e, "flashAmount", 30.0);
        setValue(e, "exposeAmount", 40.0);
        setValue(e, "exposeBlur", 0.0);
        setValue(e, "grainEnable", later);
        setValue(e, "postCcTemp", later ? 50.0 : 0.0);
    };
    EffectPtr stopped = filmLab();
    configure(*stopped, true);
    ProbeInfo info;
    // Refusing step 8 stops the render once that report returns false.
    info.refuseAt = 8;
    const fx::ImageRef out = renderOneTile(*stopped, *source, info);
    // No report after the refused 8, so no later stage ran.
    EXPECT_EQ(info.steps, (std::vector<int32_t>{6, 7, 8}));

    EffectPtr reference = filmLab();
    configure(*reference, false);
    ProbeInfo all;
    // The reference has grain and post correction off and no refusal. Equal steps and equal pixels
    // show the stop left exactly those two stages out.
    const fx::ImageRef expected = renderOneTile(*reference, *source, all);
    EXPECT_EQ(all.steps, (std::vector<int32_t>{6, 7, 8}));
    EXPECT_TRUE(pixeltest::samePixels(*out, *expected));
    // Differs from the source, so flash and overexpose did change the picture before the stop.
    EXPECT_FALSE(pixeltest::samePixels(*out, *source));

    EffectPtr full = filmLab();
    configure(*full, true);
    ProbeInfo answered;
    const fx::ImageRef finished = renderOneTile(*full, *source, answered);
    // With every report answered and the later stages on, a report of 9 follows 8.
    EXPECT_EQ(answered.steps, (std::vector<int32_t>{6, 7, 8, 9}));
    EXPECT_FALSE(pixeltest::samePixels(*finished, *expected));
}

// Stages run through the collection's engines with the film lab's factors: Color Correct takes
// value × 0.01f in single precision, the diffusion's strength is value × 0.01f kept in double, so
// Amount 1000 is just below 10 (nine whole Screen passes and a remainder in 8 bits).
TEST(FilmLab, ColourCorrectionAndDiffusionThroughTheirEngines)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(8 * bpc);
        const fx::ImageRef source = pixeltest::noise(27, 21, 4, bpc, 47);
        // {top, left, bottom, right} covering the whole 27 × 21 image.
        const fx::Rect all{0, 0, 21, 27};

        EffectPtr cc = filmLab();
        setValue(*cc, "ccHue", 30.0);
        setValue(*cc, "ccSat", -20.0);
        setValue(*cc, "ccBri", 10.0);
        setValue(*cc, "ccGam", -35.0);
        setValue(*cc, "ccR", 15.0);
        fx::ImageRef corrected = pixeltest::copyOf(*source);
        imaging::ColorCorrector corrector;
        // Hue and saturation go in unscaled, while brightness, gamma and red are value × 0.01f
        // computed in float. The arguments left at 0 are the ones the test does not set, and the
        // last flag selects 16-bit.
        corrector.setAll(30.0f, -20.0f, static_cast<float>(10.0 * 0.01f), 0, static_cast<float>(-35.0 * 0.01f),
                         static_cast<float>(15.0 * 0.01f), 0, 0, bpc == 2);
        corrector.applyRect(*corrected, all);
        // Band 21 is the whole height, so the render is a single band.
        EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*cc, *source, 21), *corrected));

        EffectPtr diffusion = filmLab();
        setValue(*diffusion, "diffBrightness", 1000.0);
        setValue(*diffusion, "diffBlurX", 6.0);
        setValue(*diffusion, "diffColor", fx::ColorD{1, 0.8, 0.6});
        setValue(*diffusion, "diffPosition", 70.0);
        fx::ImageRef diffused = pixeltest::copyOf(*source);
        fx::HostRenderInfo info;
        imaging::Selection selection;
        selection.setPosition(static_cast<float>(70.0 * 0.01f));
        // Range is not set on the effect, so the test uses 80 as its value, scaled by 0.02f like
        // Position's 0.01f.
        selection.setRange(static_cast<float>(80.0 * 0.02f));
        const fx::ImageRef matte = selection.buildMatte(*source, all, info);
        // 0.01f lies just below 0.01, so 1000 × 0.01f in double is about 9.9999998. That is under
        // 10, and the split gives 9 whole passes instead of 10.
        const double k = 1000.0 * 0.01f;
        EXPECT_LT(k, 10.0);
        // Blur 6 in both directions because Blur Y is not set separately. The mode is Spread with
        // Screen blend, using the Color set above.
        imaging::applyGlow(*diffused, *matte, all, 6, 6, k, static_cast<int32_t>(imaging::GlowMode::Spread),
                           static_cast<int32_t>(imaging::GlowBlend::Screen), {1, 0.8, 0.6}, 1);
        EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*diffusion, *source, 21), *diffused));
    }
    // splitBrightness must give 9 whole passes and a remainder of 245 for this strength in 8 bits.
    const imaging::GlowStrength s = imaging::splitBrightness(1000.0 * 0.01f, false);
    EXPECT_EQ(s.passes, 9);
    EXPECT_EQ(s.remainder, 245);
}

TEST(FilmLab, CoralFiveIsCustomAndPresetsOutsideTheTablesAreCustom)
{
    const fx::ImageRef source = pixeltest::noise(20, 20, 4, 1, 19);
    // Sets the opacity to 80 so the stage shows, then the preset index, and renders with defaults
    // otherwise.
    auto grad = [&](int preset, const char* presetKey, const char* opacityKey) {
        EffectPtr e = filmLab();
        setValue(*e, opacityKey, 80.0);
        setValue(*e, presetKey, preset);
        return renderFilmLab(*e, *source);
    };
    // Index 0 is "Custom", and its render must differ from the source, so the stage is really on.
    const fx::ImageRef custom = grad(0, "gradPreset", "gradOpacity");
    EffectPtr e = filmLab();
    EXPECT_FALSE(pixeltest::samePixels(*custom, *source));
    // Coral 5 must render exactly like Custom.
    EXPECT_TRUE(pixeltest::samePixels(*grad(listIndex(*e, "gradPreset", "Coral 5"), "gradPreset", "gradOpacity"),
                                      *custom));
    // Covers the first index past the table, large, negative, and INT_MIN written as -2147483647 -
    // 1 because 2147483648 does not fit in an int. All must render as Custom.
    for (int outside : {73, 1000, -1, -2147483647 - 1}) {
        EXPECT_TRUE(pixeltest::samePixels(*grad(outside, "gradPreset", "gradOpacity"), *custom)) << outside;
    }
    const fx::ImageRef gelCustom = grad(0, "gelPreset", "opacity");
    // The gel's Custom differs from the grad's Custom at the same opacity, so the two stages are
    // told apart.
    EXPECT_FALSE(pixeltest::samePixels(*gelCustom, *custom));
    for (int outside : {138, -5}) {
        EXPECT_TRUE(pixeltest::samePixels(*grad(outside, "gelPreset", "opacity"), *gelCustom)) << outside;
    }
    // Preset 1 must not fall back to Custom.
    EXPECT_FALSE(pixeltest::samePixels(*grad(1, "gelPreset", "opacity"), *gelCustom));
}

TEST(FilmLab, PresetTables)
{
    using namespace orvo::filmlab;
    EXPECT_EQ(kGradPresetCount, 73u);
    EXPECT_EQ(kGelPresetCount, 138u);
    EXPECT_STREQ(kGradPresetNames[0], "Custom");
    EXPECT_STREQ(kGradPresetNames[72], "Blue 5");
    // Each name table holds one entry past its count, an empty string after the last name.
    EXPECT_STREQ(kGradPresetNames[73], "");
    EXPECT_STREQ(kGelPresetNames[0], "Custom");
    EXPECT_STREQ(kGelPresetNames[1], "G101 Lavender Blue");
    EXPECT_STREQ(kGelPresetNames[5], "G105X 3/4 Antique Rose");
    EXPECT_STREQ(kGelPresetNames[137], "G995 Orchid");
    EXPECT_STREQ(kGelPresetNames[138], "");
    struct Row {
        const char* name;
        bool gel;
        double r, g, b;
    };
    // EXPECT_EQ on doubles, so the table colours must be exactly these literals, e.g. 243 / 255.0.
    const Row rows[] = {
        {"Cranberry 1", false, 243 / 255.0, 174 / 255.0, 188 / 255.0},
        {"Straw 2", false, 1.0, 0.8314, 0.0},
        {"Tropic Blue 3", false, 0.0, 0.6275, 0.8627},
        {"Coral 5", false, 0.9961, 0.7961, 0.4784},
        {"Red 5", false, 0.9294, 0.098, 0.2275},
        {"Blue 5", false, 0.0, 0.4902, 0.7725},
        {"G101 Lavender Blue", true, 0.78, 0.46, 0.65},
        {"G150 Pink Punch", true, 0.93, 0.0, 0.55},
        {"G450 Saffron", true, 1.0, 0.87, 0.0},
        {"G885 Blue Ice", true, 0.67, 0.80, 0.93},
        {"G888 Blue Bell", true, 0.38, 0.57, 0.78},
        {"G995 Orchid", true, 0.54, 0.13, 0.53},
    };
    for (const Row& row : rows) {
        // The span covers the whole array, including the entry past the last name.
        const auto& names = row.gel ? std::span<const char* const>(kGelPresetNames)
                                    : std::span<const char* const>(kGradPresetNames);
        int found = -1;
        // A name that appears more than once yields its last index.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (std::strcmp(names[i], row.name) == 0)
                found = static_cast<int>(i);
        // Greater than 0 also rules out index 0, which is Custom and has no table colour.
        ASSERT_GT(found, 0) << row.name;
        const fx::ColorD c = row.gel ? gelPresetColor(found) : gradPresetColor(found);
        EXPECT_EQ(c.r, row.r) << row.name;
        EXPECT_EQ(c.g, row.g) << row.name;
        EXPECT_EQ(c.b, row.b) << row.name;
    }
}

TEST(FilmLab, MultiplyTables)
{
    using orvo::filmlab::MultiplyTables;
    static MultiplyTables t;
    // Red 1.0, green 0 and blue 0.5: red gives a near identity, green gives zero and blue gives
    // half.
    orvo::filmlab::buildMultiplyTables({1.0, 0.0, 0.5}, t);
    // The 24 inputs where the 8-bit red table comes out one below its index.
    const std::vector<int> lower = {33, 37, 41, 45, 49, 53, 57, 61, 66, 74, 82, 90,
                                    98, 106, 114, 122, 132, 148, 164, 180, 196, 212, 228, 244};
    std::vector<int> off;
    for (int i = 0; i < 256; ++i) {
        const int v = t.channel8(0)[i];
        if (v != i) {
            EXPECT_EQ(v, i - 1) << i;
            off.push_back(i);
        }
        EXPECT_EQ(t.channel8(1)[i], 0);
        // Blue follows i / 255 × 0.5 × 255, truncated: i = 3 gives 1.5, which becomes 1.
        EXPECT_EQ(t.channel8(2)[i], static_cast<int>(((i * (1.0 / 255)) * 0.5) * 255)) << i;
    }
    EXPECT_EQ(off, lower);
    EXPECT_EQ(t.channel8(0)[255], 255);
    // The 16-bit tables have 32769 entries, 0 through 32768. Red is an exact identity, green is 0
    // and blue is i / 2 in integers, e.g. 32767 gives 16383.
    for (int i = 0; i <= 32768; ++i) {
        ASSERT_EQ(t.channel16(0)[i], i);
        ASSERT_EQ(t.channel16(1)[i], 0);
        ASSERT_EQ(t.channel16(2)[i], i / 2);
    }
    // Stored colours outside 0..1 stay within the channel range.
    orvo::filmlab::buildMultiplyTables({2.0, -1.0, std::nan("")}, t);
    // Red 2.0 is limited to full scale (255 in 8 bits, 32768 in 16).
    EXPECT_EQ(t.channel8(0)[200], 255);
    // Green -1.0 gives 0.
    EXPECT_EQ(t.channel8(1)[200], 0);
    // The NaN blue gives 0.
    EXPECT_EQ(t.channel16(2)[30000], 0);
    EXPECT_EQ(t.channel16(0)[30000], 32768);
}

// A gel at Opacity 100 without highlight preservation is the table itself.
TEST(FilmLab, GelAtFullOpacityIsTheMultiplyTable)
{
    static orvo::filmlab::MultiplyTables t;
    // The colour listed in PresetTables for the gel preset selected below, so the tables can be
    // built here independently.
    const fx::ColorD gel{0.93, 0.0, 0.55};
    orvo::filmlab::buildMultiplyTables(gel, t);
    for (int bpc : {1, 2}) {
        const fx::ImageRef source = pixeltest::noise(13, 7, 4, bpc, 23);
        EffectPtr e = filmLab();
        setValue(*e, "opacity", 100.0);
        setValue(*e, "gelPreset", listIndex(*e, "gelPreset", "G150 Pink Punch"));
        const fx::ImageRef out = renderFilmLab(*e, *source);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int v = pixeltest::get(*source, x, y, c);
                    // The source value indexes the table directly: channel8 for 8 bits, channel16
                    // for 16 bits.
                    const int expected = bpc == 1 ? t.channel8(c)[v] : t.channel16(c)[v];
                    ASSERT_EQ(pixeltest::get(*out, x, y, c), expected) << x << "," << y << " " << c;
                }
    }
}

// The gel's Opacity is a single-precision fraction, value × 0.01f, and its weight trunc(o × M) is
// formed in float: at these 8-bit opacities the weight is one below the double 0.01's.
TEST(FilmLab, GelOpacityIsASinglePrecisionFraction)
{
    static orvo::filmlab::MultiplyTables t;
    const fx::ColorD gel{0.93, 0.0, 0.55};
    orvo::filmlab::buildMultiplyTables(gel, t);
    struct Case {
        int opacity, weight, weightInDouble;
    };
    // Each case pairs an opacity with the weight the film lab must use and the weight double 0.01
    // would give, one higher. For example, 20 gives 50 instead of 51.
    for (const Case& k : {Case{20, 50, 51}, Case{40, 101, 102}, Case{60, 152, 153}, Case{80, 203, 204}}) {
        SCOPED_TRACE(k.opacity);
        const fx::ImageRef source = pixeltest::noise(13, 7, 4, 1, 23);
        EffectPtr e = filmLab();
        setValue(*e, "opacity", k.opacity);
        setValue(*e, "gelPreset", listIndex(*e, "gelPreset", "G150 Pink Punch"));
        const fx::ImageRef out = renderFilmLab(*e, *source);
        int moved = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int v = pixeltest::get(*source, x, y, c);
                    const int L = t.channel8(c)[v];
                    // Integer division. For example, L = 200, v = 100, w = 50 gives (10000 +
                    // 20500) / 255 = 119.
                    const int want = (L * k.weight + v * (255 - k.weight)) / 255;
                    ASSERT_EQ(pixeltest::get(*out, x, y, c), want) << x << "," << y << " " << c;
                    // Counts values the double weight would have changed; there must be at least
                    // one, or the case could not tell the two apart.
                    moved += want != (L * k.weightInDouble + v * (255 - k.weightInDouble)) / 255;
                }
        EXPECT_GT(moved, 0);
    }
}

TEST(FilmLab, OverexposeAmountHundredTurnsTheBufferWhite)
{
    for (int bpc : {1, 2}) {
        EffectPtr e = filmLab();
        setValue(*e, "exposeAmount", 100.0);
        setValue(*e, "exposeIntensity", 3.0);
        const fx::ImageRef out = renderFilmLab(*e, *pixeltest::noise(9, 9, 4, bpc, 29));
        // The comparison image is full scale in all 4 channels, so alpha must end up full as well.
        EXPECT_TRUE(pixeltest::samePixels(*out, *pixeltest::constant(9, 9, 4, bpc, pixeltest::fullScale(bpc))));
    }
}

TEST(FilmLab, FlashingNormalHundredSetsTheFlashColour)
{
    const fx::ColorD colour{0.2, 0.6, 1.0};
    for (int bpc : {1, 2}) {
        EffectPtr e = filmLab();
        setValue(*e, "flashAmount", 100.0);
        setValue(*e, "flashColor", colour);
        const fx::ImageRef source = pixeltest::noise(11, 6, 4, bpc, 31);
        const fx::ImageRef out = renderFilmLab(*e, *source);
        const int full = pixeltest::fullScale(bpc);
        // Each flash channel is its colour component × full scale, truncated, and 1.0 gives full
        // exactly.
        const int k[3] = {static_cast<int>(0.2 * full), static_cast<int>(0.6 * full), full};
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(pixeltest::get(*out, x, y, c), k[c]);
                // Only the colour channels are replaced; alpha keeps the source value.
                ASSERT_EQ(pixeltest::get(*out, x, y, 3), pixeltest::get(*source, x, y, 3));
            }
    }
}

// Temperature +100 alone: red becomes 0, blue doubles (limited to full scale), green stays.
TEST(FilmLab, PostTemperatureHundredRemovesRedAndDoublesBlue)
{
    for (int bpc : {1, 2}) {
        EffectPtr e = filmLab();
        setValue(*e, "postCcTemp", 100.0);
        const fx::ImageRef source = pixeltest::noise(17, 5, 4, bpc, 37);
        const fx::ImageRef out = renderFilmLab(*e, *source);
        const int full = pixeltest::fullScale(bpc);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 17; ++x) {
                ASSERT_EQ(pixeltest::get(*out, x, y, 0), 0);
                ASSERT_EQ(pixeltest::get(*out, x, y, 1), pixeltest::get(*source, x, y, 1));
                // Blue doubles and is limited to full scale: in 8 bits 100 becomes 200 and 200
                // becomes 255.
                ASSERT_EQ(pixeltest::get(*out, x, y, 2), std::min(full, 2 * pixeltest::get(*source, x, y, 2)));
            }
    }
}

TEST(FilmLab, EnablingRules)
{
    EffectPtr e = filmLab();
    // enabled reads the stored state. change also calls parameterChanged, because the enabling is
    // updated only when a change is reported.
    auto enabled = [&](const char* key) { return e->params[index(*e, key)].enabled(); };
    auto change = [&](const char* key, auto v) {
        setValue(*e, key, v);
        effecttest::parameterChanged(*e, key);
    };
    change("diffBlurGang", false);
    EXPECT_TRUE(enabled("diffBlurY"));
    change("diffBlurGang", true);
    EXPECT_FALSE(enabled("diffBlurY"));
    change("gradPreset", 3);
    EXPECT_FALSE(enabled("gradColor"));
    change("gradPreset", 0);
    EXPECT_TRUE(enabled("gradColor"));
    // 137 is the last gel preset in the table, so the colour control turns off.
    change("gelPreset", 137);
    EXPECT_FALSE(enabled("color"));
    change("gelPreset", 138);  // outside the table: "Custom"
    EXPECT_TRUE(enabled("color"));

    struct Case {
        bool enable, mono;
    };
    const char* const shared[] = {"grainMono", "grainSizeRed", "grainAmountRed", "grainSoftnessRed",
                                  "grainResponsePos", "grainResponseRange", "grainResponseMin"};
    const char* const perChannel[] = {"grainSizeGrn", "grainSizeBlu", "grainAmountGrn",
                                      "grainAmountBlu", "grainSoftnessGrn", "grainSoftnessBlu"};
    for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        // grainEnable is set without a change report. The grainMono change that follows must
        // re-evaluate the rules with both current values.
        setValue(*e, "grainEnable", c.enable);
        change("grainMono", c.mono);
        for (const char* key : shared)
            EXPECT_EQ(enabled(key), c.enable) << key;
        for (const char* key : perChannel)
            EXPECT_EQ(enabled(key), c.enable && !c.mono) << key;
    }
}

// A text preset carries every kind of value the film lab has; the list index outside its items
// becomes 0 and unknown keys are skipped.
TEST(FilmLab, TextPresetLoads)
{
    fxtest::TempFolder folder;
    // Mixes \r\n, \n and a lone \r line end and a leading indent, and includes a colour triple, a
    // point pair, a negative coordinate and an unknown key.
    const std::string text = "ccHue 12.5\r\n"
                             "  diffBlurGang 0\n"
                             "gradDirection 3\n"
                             "flashBlend 9\n"
                             "diffColor (0.25, 0.5, 0.75)\r"
                             "grad_ul (-0.25, 0.125)\n"
                             "noSuchKey 5\n"
                             "exposeAmount 33\n";
    const std::string path = folder.write("look.txt", std::vector<uint8_t>(text.begin(), text.end()));
    EffectPtr e = filmLab();
    // Set to 2 first, so that reading 0 afterwards shows the out-of-range 9 was turned into 0 and
    // not simply left alone.
    setValue(*e, "flashBlend", 2);
    ASSERT_TRUE(fx::loadPreset(*e, path.c_str(), fx::PresetFlavour::FilmLab));
    EXPECT_EQ(e->valueAsDouble(index(*e, "ccHue")), 12.5);
    // The text value 0 loads as false.
    EXPECT_EQ(e->valueAsBool(index(*e, "diffBlurGang")), 0);
    EXPECT_EQ(e->valueAsInt(index(*e, "gradDirection")), 3);
    EXPECT_EQ(e->valueAsInt(index(*e, "flashBlend")), 0);
    const fx::ColorD c = e->colorValue(index(*e, "diffColor"));
    EXPECT_EQ(c.r, 0.25);
    EXPECT_EQ(c.g, 0.5);
    EXPECT_EQ(c.b, 0.75);
    const fx::PointD p = e->pointValue(index(*e, "grad_ul"));
    EXPECT_EQ(p.x, -0.25);
    EXPECT_EQ(p.y, 0.125);
    EXPECT_EQ(e->valueAsDouble(index(*e, "exposeAmount")), 33.0);
}

// A clone starts with white cached colours and identity tables, and renders as its source does.
TEST(FilmLab, CloneRendersAsItsSource)
{
    EffectPtr e = filmLab();
    // Grad and gel with opacity, preset and highlights, so the clone's cached colours and tables
    // must be rebuilt to match.
    setValue(*e, "gradOpacity", 70.0);
    setValue(*e, "gradPreset", 20);
    setValue(*e, "opacity", 45.0);
    setValue(*e, "highlights", 60.0);
    const fx::ImageRef source = pixeltest::noise(16, 16, 4, 2, 41);
    const fx::ImageRef first = renderFilmLab(*e, *source);
    EffectPtr copy(e->ops->clone(*e));
    // The clone has its own parameter array and does not share the source's.
    EXPECT_NE(copy->params, e->params);
    // The list position is copied along with the array.
    EXPECT_EQ(copy->params[index(*copy, "gradPreset")].list.current, 20);
    EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*copy, *source), *first));
}

} // namespace

namespace {

// Every stage but grain (whose fine noise is seeded per tile) at once, with blurs that reach far
// past a band: any band height gives the picture of one whole band, in both widths and at a
// preview scale.
TEST(FilmLab, BandsJoinWithoutSeams)
{
    for (int bpc : {1, 2})
        for (float zoom : {1.0f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, zoom " << zoom);
            EffectPtr e = filmLab();
            setValue(*e, "ccSat", 20.0);
            setValue(*e, "diffBrightness", 120.0);
            setValue(*e, "diffBlurX", 9.0);
            setValue(*e, "diffBlurGang", false);
            setValue(*e, "diffBlurY", 13.0);
            setValue(*e, "gradOpacity", 60.0);
            setValue(*e, "gradHighlights", 40.0);
            setValue(*e, "gradNDOpacity", 30.0);
            setValue(*e, "opacity", 35.0);
            setValue(*e, "bbAmount", 40.0);
            setValue(*e, "cpAmount", 50.0);
            setValue(*e, "flashAmount", 10.0);
            setValue(*e, "exposeAmount", 20.0);
            setValue(*e, "exposeBlur", 11.0);
            setValue(*e, "exposeIntensity", 150.0);
            setValue(*e, "postCcCyanMagenta", -30.0);
            // Noise with bright rows every 15 rows, so that the far taps of the blurs weigh.
            const fx::ImageRef source = pixeltest::noise(45, 61, 4, bpc, 43);
            for (int y = 0; y < 61; y += 15)
                for (int x = 0; x < 45; ++x)
                    for (int c = 0; c < 3; ++c)
                        pixeltest::set(*source, x, y, c, pixeltest::fullScale(bpc));
            fx::RenderLoopOptions whole;
            // One band of 61 rows, the whole height, gives the reference picture.
            whole.bandHeight = 61;
            whole.zoom = zoom;
            fx::ImageRef expected = fx::makeImage(45, 61, 4, bpc);
            // renderImage reports failure by returning false, which stops this case.
            ASSERT_TRUE(fx::renderImage(*e, *source, *expected, whole));
            EXPECT_FALSE(pixeltest::samePixels(*expected, *source));
            // Band heights 1, 4 and 16 all fall far short of the blurs' reach.
            for (int band : {1, 4, 16}) {
                fx::RenderLoopOptions banded = whole;
                banded.bandHeight = band;
                fx::ImageRef out = fx::makeImage(45, 61, 4, bpc);
                ASSERT_TRUE(fx::renderImage(*e, *source, *out, banded));
                EXPECT_TRUE(pixeltest::samePixels(*out, *expected)) << "band " << band;
            }
        }
}

// "Normal" diffusion mixes in the picture blurred over the whole buffer, without the matte:
// c = (c × (M − a) + G × a) / M with a = trunc(min(Amount × 0.01f, 1) × M), written out here from a
// blurred copy. Bands of any height and renders one after another on one effect (the blurred copy's
// block is kept between tiles and buffers of other sizes) give the same picture, also after a colour
// correction has changed the picture the copy is made of, and without a blur.
TEST(FilmLab, NormalDiffusionMixesTheBlurredPictureInAnyBands)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(8 * bpc);
        const int32_t full = pixeltest::fullScale(bpc);
        const fx::ImageRef source = pixeltest::noise(31, 26, 4, bpc, 59);
        // Red is set to full in rows 0, 9 and 18, giving the blur sharp edges to spread.
        for (int y = 0; y < 26; y += 9)
            for (int x = 0; x < 31; ++x)
                pixeltest::set(*source, x, y, 0, full);
        EffectPtr e = filmLab();
        setValue(*e, "diffBlend", 2);
        setValue(*e, "diffBrightness", 60.0);
        setValue(*e, "diffBlurX", 5.0);
        setValue(*e, "diffBlurGang", false);
        setValue(*e, "diffBlurY", 7.0);

        fx::ImageRef blurred = pixeltest::copyOf(*source);
        imaging::SeparableBlur blur;
        blur.setAmounts(5.0f, 7.0f);
        blur.setPasses(1);
        blur.blurRect(*blurred, {0, 0, 26, 31});
        // 60.0 × 0.01f is just below 0.6, so in 8 bits 0.59999998 × 255 = 152.99… truncates to
        // 152, not 153.
        const auto a = static_cast<int32_t>(60.0 * 0.01f * full);
        fx::ImageRef expected = pixeltest::copyOf(*source);
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 31; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = pixeltest::get(*source, x, y, c);
                    // Integer division by full, matching c = (c × (M − a) + G × a) / M with M =
                    // full scale.
                    pixeltest::set(*expected, x, y, c, (v * (full - a) + pixeltest::get(*blurred, x, y, c) * a) / full);
                }
        // Band 26 is the whole height, so one band must already match the written-out mix.
        ASSERT_TRUE(pixeltest::samePixels(*renderFilmLab(*e, *source, 26), *expected));
        for (int band : {1, 4, 7})
            EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*e, *source, band), *expected)) << "bands of " << band;

        // Saturation changes the picture the blurred copy is made from, on the same effect, so
        // cached data from the renders above must not be reused.
        setValue(*e, "ccSat", 40.0);
        const fx::ImageRef corrected = renderFilmLab(*e, *source, 26);
        // The corrected render must differ from the earlier result, proving the colour correction
        // is applied before the blurred copy is made.
        EXPECT_FALSE(pixeltest::samePixels(*corrected, *expected));
        for (int band : {1, 4, 7})
            EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*e, *source, band), *corrected)) << "bands of " << band;

        // Without a blur the mix is of the picture with itself: the picture unchanged.
        EffectPtr sharp = filmLab();
        setValue(*sharp, "diffBlend", 2);
        setValue(*sharp, "diffBrightness", 60.0);
        setValue(*sharp, "diffBlurX", 0.0);
        // Blur X is 0 and the gang is on by default, so neither direction blurs.
        EXPECT_TRUE(pixeltest::samePixels(*renderFilmLab(*sharp, *source, 5), *source));
    }
}

} // namespace
