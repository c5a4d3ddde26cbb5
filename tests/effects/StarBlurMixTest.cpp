// Streaks, Star, the blur-mix filters (Soft Effects, Halo, Day for Night) and Overexpose end to end:
// their tables, views and activity, and their pictures against the engines they are made of.

#include "EffectTestSupport.h"

#include "framework/RenderInfo.h"
#include "imaging/StarMatteReference.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/glow/Glow.h"
#include "imaging/glow/StarMatte.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace effecttest;
using pixeltest::get;
using pixeltest::set;

// One row of an effect's table: index, key, label, default (Range only; NaN skips the check).
struct Row {
    // Zero-based position passed to parameterAt, so rows may skip indices and need not be in
    // order.
    int index;
    const char* key;
    const char* label;
    // Read only when the parameter at index turns out to be a Range; rows that give no default
    // keep 0, which is never compared for those kinds.
    double def = 0;
};

// Spot checks for one effect: count is the full parameter count, while rows samples only some of
// the indices below it.
struct Table {
    const char* name;
    const char* title;
    int count;
    std::vector<Row> rows;
};

const Table kTables[] = {
    {"Streaks", "Orvo Streaks", 14,
     {{3, "glowBlend", "Blend"}, {4, "glowBrightness", "Brightness", 200}, {5, "glowHBlur", "Horizontal Streaks", 0},
      {6, "glowVBlur", "Vertical Streaks", 400}, {7, "glowColor", "Color"}, {10, "mattePosition", "Position", 100},
      {11, "matteRange", "Range", 80}, {12, "matteBlur", "Blur", 0}}},
    {"Star", "Orvo Star", 12,
     {{2, "star", "Star"}, {3, "StarBrightness", "Brightness", 200}, {4, "StarSize", "Size", 100},
      {5, "StarColor", "Color"}, {8, "mattePosition", "Position", 90}, {9, "matteRange", "Range", 15},
      {10, "matteBlur", "Blur", 0}}},
    {"SoftEFX", "Orvo Soft Effects", 6,
     {{0, "input", "Input"}, {2, "blurX", "Horizontal Blur", 50}, {3, "blurY", "Vertical Blur", 50},
      {4, "blurGang", "Gang Blur"}, {5, "opacity", "Opacity", 50}}},
    {"Halo", "Orvo Halo", 15,
     {{2, "diffusion", "Diffusion"}, {3, "blurX", "Horizontal Blur", 50}, {6, "opacity", "Opacity", 50},
      {8, "colorCorrect", "Color Correct"}, {9, "hue", "Hue", 0}, {10, "sat", "Saturation", -35},
      {11, "bri", "Brightness", 10}, {12, "con", "Contrast", 30}, {13, "gam", "Gamma", -25}}},
    {"DayForNight", "Orvo Day for Night", 20,
     {{8, "moonlight", "Moonlight"}, {9, "gelColor", "Color"}, {10, "gelOpacity", "Opacity", 100},
      {11, "highlights", "Preserve Highlights", 50}, {13, "colorCorrect", "Color Correct"}, {15, "sat", "Saturation", -40},
      {16, "bri", "Brightness", 0}, {17, "con", "Contrast", 30}, {18, "gam", "Gamma", -15}}},
    {"Overexpose", "Orvo Overexpose", 7,
     {{0, "input", "Input"}, {2, "amount", "Amount", 0}, {3, "intensity", "Intensity", 1000},
      {4, "blurX", "Horizontal Blur", 100}, {5, "blurY", "Veritcal Blur", 100}, {6, "gang", "Gang Blur"}}},
};

// For each effect: its title, parameter count, the sampled keys, labels and Range defaults, and a
// view list at index 1 that ends in "Original"; then a few effect-specific rows.
TEST(StarBlurMix, ParameterTables)
{
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.name);
        EffectPtr e = make(t.name);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->ops->title(e.get()), t.title);
        ASSERT_EQ(e->parameterCount(), t.count);
        for (const Row& r : t.rows) {
            const fx::Parameter& p = *e->parameterAt(r.index);
            EXPECT_STREQ(p.key, r.key) << r.index;
            EXPECT_STREQ(p.label, r.label) << r.index;
            if (p.kind == fx::ParamKind::Range) {
                EXPECT_EQ(p.range.defaultValue, r.def) << r.key;
            }
        }
        // Every effect here is expected to keep its view list at index 1; the last item is read at
        // count - 1, so an empty list would index out of range.
        const fx::Parameter& view = *e->parameterAt(1);
        EXPECT_STREQ(view.list.items[view.list.count - 1], "Original");
    }
    EffectPtr star = make("Star");
    // Index 2 of Star's view list is "Stars", which is why the Star tests below set view to 2 to
    // read the star matte.
    EXPECT_STREQ(star->parameterAt(1)->list.items[2], "Stars");
    EXPECT_TRUE(star->parameterAt(2)->flags & fx::ParamFlag::BoxGroup);
    EffectPtr night = make("DayForNight");
    // The gel colour defaults to the 8-bit triple 54, 127, 255 scaled to 0..1, and EXPECT_EQ needs
    // the effect to store exactly these quotients.
    const fx::ColorD moon = night->colorValue(9);
    EXPECT_EQ(moon.r, 54.0 / 255);
    EXPECT_EQ(moon.g, 127.0 / 255);
    EXPECT_EQ(moon.b, 1.0);
}

// A picture with highlights: noise plus a few bright blocks.
fx::ImageRef picture(int bpc, int w = 40, int h = 30)
{
    fx::ImageRef image = pixeltest::noise(w, h, 4, bpc, 21);
    const int full = pixeltest::fullScale(bpc);
    // (x / 5 + y / 5) % 4 == 0 picks 5x5 cells on diagonal stripes: at (20, 0) the sum is 4, so
    // the cell is bright; at (12, 3) it is 2, so it keeps the noise.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 5 + y / 5) % 4 == 0)
                for (int c = 0; c < 3; ++c)
                    set(*image, x, y, c, full - (x + y) % 7);
    return image;
}

// The render information of a one-tile run of a picture, for the unit conversions.
struct Units {
    // Only width and height are filled in, so the conversions follow the picture size and
    // otherwise use the defaults of HostRenderInfo.
    fx::HostRenderInfo info;
    explicit Units(const fx::Image& image)
    {
        info.imageWidth = image.width;
        info.imageHeight = image.height;
    }
    // Turns a slider amount into pixels on the matching axis, so a test can hand an engine the
    // same pixel amount the effect is expected to derive.
    float x(double units) const { return info.unitsToPixelsX(static_cast<float>(units)); }
    float y(double units) const { return info.unitsToPixelsY(static_cast<float>(units)); }
};

// Renders in one tile.
fx::ImageRef whole(fx::Effect& e, const fx::Image& source)
{
    // A band height equal to the picture height makes render cover the picture in a single band.
    return render(e, source, source.height);
}

// The R channel of a grey picture as a one-channel image.
fx::ImageRef greyOf(const fx::Image& rgba)
{
    // One channel at the source depth; only R is copied, which is enough because the matte views
    // these helpers read are grey.
    fx::ImageRef grey = fx::makeImage(rgba.width, rgba.height, 1, rgba.bytesPerChannel);
    for (int y = 0; y < rgba.height; ++y)
        for (int x = 0; x < rgba.width; ++x)
            set(*grey, x, y, 0, get(rgba, x, y, 0));
    return grey;
}

// The highlight matte an effect glows through, as its "Selection" view shows it.
fx::ImageRef matteOf(const char* name, const fx::Image& source)
{
    EffectPtr e = make(name);
    // View 1 is the "Selection" view; every other setting stays at its default, so callers that
    // change Size, Brightness or Colour rely on the matte not depending on them.
    setValue(*e, "view", 1);
    return greyOf(*whole(*e, source));
}

// At Size 0 the star matte is the plain matte, and the Output view equals the tinted glow through
// that matte at the default brightness and a white colour.
TEST(StarEffect, SizeZeroGlowsThroughThePlainMatte)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(8 * bpc);
        const fx::ImageRef source = picture(bpc);
        const fx::ImageRef matte = matteOf("Star", *source);
        EffectPtr e = make("Star");
        setValue(*e, "StarSize", 0.0);
        setValue(*e, "view", 2);
        EXPECT_TRUE(pixeltest::samePixels(*greyOf(*whole(*e, *source)), *matte)) << "\"Stars\" is the plain matte";
        setValue(*e, "view", 0);
        const fx::ImageRef out = whole(*e, *source);
        // The tinted Subtle Screen at strength 2, white, unblurred.
        fx::ImageRef expected = pixeltest::copyOf(*source);
        // The rect is {top, left, bottom, right}, covering the whole picture; brightness 2.0 is
        // the default StarBrightness of 200 times 0.01, as the shape test below derives it.
        imaging::applyTintedGlow(*expected, *matte, {0, 0, source->height, source->width},
                                 {.mode = 0, .blend = 0, .brightness = 2.0, .color = {1, 1, 1}});
        EXPECT_TRUE(pixeltest::samePixels(*out, *expected));
        // The untinted routine's remainder step differs: the tinted one is in use.
        fx::ImageRef untinted = pixeltest::copyOf(*source);
        imaging::applyGlow(*untinted, *matte, {0, 0, source->height, source->width},
                           {.mode = 0, .blend = 0, .brightness = 2.0, .color = {1, 1, 1}});
        // This comparison is only meaningful because the two glow routines give different pixels
        // on this picture, so the equality above picks out the tinted one.
        EXPECT_FALSE(pixeltest::samePixels(*out, *untinted));
    }
}

TEST(StarEffect, StarsViewIsTheStarMatteOfTheSize)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(8 * bpc);
        const fx::ImageRef source = picture(bpc);
        const fx::ImageRef matte = matteOf("Star", *source);
        EffectPtr e = make("Star");
        setValue(*e, "view", 2);
        const Units units(*source);
        // The default Size of 100 is converted per axis from the picture's dimensions before it
        // reaches the star matte.
        const fx::ImageRef star = imaging::starMatte(*matte, units.x(100), units.y(100), 1);
        EXPECT_TRUE(pixeltest::samePixels(*greyOf(*whole(*e, *source)), *star));
        // Guards the equality above: if the star matte equalled the plain matte, that check would
        // not show that the size was applied.
        EXPECT_FALSE(pixeltest::samePixels(*star, *matte));
        // Bands render the same picture: the run is one tile of the whole picture.
        setValue(*e, "view", 0);
        // Bands of 4 rows must give the same pixels as one band, so the star spread must cross
        // band edges.
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, 4), *whole(*e, *source)));
    }
}

// Star end to end against the slow star matte (the whole turned canvas blurred): odd sizes, lines
// one pixel wide and long, thin pictures both ways, both depths, sizes up to rays longer than the
// picture, brightnesses, colours and views, rendered in bands of several heights.
TEST(StarEffect, MatchesTheSlowStarMatteAtAnyShape)
{
    struct Shape {
        int w, h;
    };
    struct Setting {
        double size, brightness;
        int view;
        fx::ColorD color;
    };
    // Shapes include a single pixel, single rows and columns, three-pixel strips and a 250x6
    // picture, where a large Size gives rays longer than the picture.
    const Shape shapes[] = {{1, 1}, {1, 160}, {160, 1}, {3, 121}, {121, 3}, {47, 33}, {250, 6}};
    // Two settings use view 2, where only the star matte is compared; Brightness 0 appears only
    // there.
    const Setting settings[] = {
        {100, 200, 0, {1, 1, 1}}, {37, 800, 0, {1, 0.5, 0.25}}, {500, 150, 0, {0.2, 0.9, 1}},
        {100, 200, 2, {1, 1, 1}}, {250, 0, 2, {1, 1, 1}},
    };
    for (const Shape& shape : shapes)
        for (int bpc : {1, 2}) {
            const fx::ImageRef source = picture(bpc, shape.w, shape.h);
            // The matte is taken once per shape and depth with default settings and reused for
            // every Size, Brightness and Colour below.
            const fx::ImageRef matte = matteOf("Star", *source);
            const Units units(*source);
            for (const Setting& s : settings) {
                SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << ", " << 8 * bpc << "-bit, Size "
                                                << s.size << ", Brightness " << s.brightness << ", view " << s.view);
                EffectPtr e = make("Star");
                setValue(*e, "StarSize", s.size);
                setValue(*e, "StarBrightness", s.brightness);
                setValue(*e, "StarColor", s.color);
                setValue(*e, "view", s.view);
                // Built from the same default matte and the same per-axis conversions, so it
                // tracks the effect's size handling on every shape.
                const fx::ImageRef star = startest::slowStar(*matte, units.x(s.size), units.y(s.size), 1);
                fx::ImageRef expected = pixeltest::copyOf(*source);
                // Only view 0 compares full pixels; expected stays a plain copy otherwise, and the
                // colour is passed to the glow unchanged.
                if (s.view == 0 && s.brightness > 0)
                    imaging::applyTintedGlow(*expected, *star, {0, 0, source->height, source->width},
                                             {.mode = 0, .blend = 0, .brightness = s.brightness * 0.01,
                                              .color = s.color});
                // 256 is taller than every shape, so that case is one band; 1 and 7 split the
                // picture into many tiles.
                for (int band : {1, 7, 256}) {
                    const fx::ImageRef out = render(*e, *source, band);
                    if (s.view == 2)
                        EXPECT_TRUE(pixeltest::samePixels(*greyOf(*out), *star)) << "bands of " << band;
                    else
                        EXPECT_TRUE(pixeltest::samePixels(*out, *expected)) << "bands of " << band;
                }
            }
        }
}

// Both lengths are zeroed (Vertical Streaks defaults to 400); glow mode 1 with no blur must still
// change the picture, shown by comparing against the source.
TEST(StreaksEffect, BothLengthsZeroStillGlowUnblurred)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(8 * bpc);
        const fx::ImageRef source = picture(bpc);
        const fx::ImageRef matte = matteOf("Streaks", *source);
        EffectPtr e = make("Streaks");
        setValue(*e, "glowHBlur", 0.0);
        setValue(*e, "glowVBlur", 0.0);
        const fx::ImageRef out = whole(*e, *source);
        fx::ImageRef expected = pixeltest::copyOf(*source);
        imaging::applyGlow(*expected, *matte, {0, 0, source->height, source->width},
                           {.mode = 1, .blend = 0, .brightness = 2.0, .blurX = 0, .blurY = 0, .color = {1, 1, 1}});
        EXPECT_TRUE(pixeltest::samePixels(*out, *expected));
        EXPECT_FALSE(pixeltest::samePixels(*out, *source));
    }
}

// Only the horizontal amount blurs; blurY stays 0 in the expectation, so any vertical spread would
// break the match.
TEST(StreaksEffect, LengthsAreSeparatePerDirection)
{
    const fx::ImageRef source = picture(1);
    const fx::ImageRef matte = matteOf("Streaks", *source);
    const Units units(*source);
    EffectPtr e = make("Streaks");
    setValue(*e, "glowHBlur", 120.0);
    setValue(*e, "glowVBlur", 0.0);
    // A blend index of 1 is passed straight through as .blend = 1 in the expectation.
    setValue(*e, "glowBlend", 1);
    fx::ImageRef expected = pixeltest::copyOf(*source);
    imaging::applyGlow(*expected, *matte, {0, 0, source->height, source->width},
                       {.mode = 1, .blend = 1, .brightness = 2.0, .blurX = units.x(120), .blurY = 0,
                        .color = {1, 1, 1}});
    EXPECT_TRUE(pixeltest::samePixels(*whole(*e, *source), *expected));
}

// The blurred picture of the blur-mix filters: the separable blur of the converted amounts.
fx::ImageRef blurred(const fx::Image& source, double h, double v)
{
    const Units units(source);
    fx::ImageRef b = pixeltest::copyOf(source);
    imaging::SeparableBlur blur;
    blur.setAmounts(units.x(h), units.y(v));
    blur.setPasses(1);
    blur.blurRect(*b, {0, 0, b->height, b->width});
    return b;
}

struct MixCase {
    const char* what;
    double blurX, blurY;
    bool gang;
    double opacity;
    // When true, the output must equal the input pixel for pixel and no blurred expectation is
    // built.
    bool unchanged;  // the input comes back
};

TEST(SoftEffects, MixesTheBlurredPictureByOpacity)
{
    // The gang case with blurX 0 expects no change: the vertical amount is replaced by the
    // horizontal one, as the blurred call below does.
    const MixCase cases[] = {
        {"opacity 0", 50, 50, true, 0, true},
        {"both blurs 0", 0, 0, false, 100, true},
        {"ganged, the vertical amount follows a horizontal 0", 0, 80, true, 60, true},
        {"not ganged, the vertical amount alone blurs", 0, 80, false, 60, false},
        {"opacity 100", 50, 50, true, 100, false},
        {"opacity 50", 30, 70, false, 50, false},
        {"opacity 33", 60, 60, true, 33, false},
    };
    for (int bpc : {1, 2})
        for (const MixCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << 8 * bpc << "-bit");
            const fx::ImageRef source = picture(bpc);
            EffectPtr e = make("SoftEFX");
            setValue(*e, "blurX", c.blurX);
            setValue(*e, "blurY", c.blurY);
            setValue(*e, "blurGang", c.gang);
            setValue(*e, "opacity", c.opacity);
            // Bands of 7 rows, so the 30-row picture ends in a short band of 2.
            const fx::ImageRef out = render(*e, *source, 7);
            if (c.unchanged) {
                EXPECT_TRUE(pixeltest::samePixels(*out, *source));
                continue;
            }
            // With gang on, the vertical amount is taken from blurX.
            const fx::ImageRef b = blurred(*source, c.blurX, c.gang ? c.blurX : c.blurY);
            const int full = pixeltest::fullScale(bpc);
            // f is the original's weight in full-scale units, truncated: 8-bit opacity 33 gives (1
            // - 0.33) * 255 = 170.85, so 170.
            const int f = static_cast<int>((1 - c.opacity * 0.01) * full);
            for (int y = 0; y < source->height; ++y)
                for (int x = 0; x < source->width; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        const int o = get(*source, x, y, ch), v = get(*b, x, y, ch);
                        // Alpha takes the blurred value outright; colour is an integer mix, for
                        // example o 200, v 100, f 127 at 8 bits: (25400 + 12800) / 255 = 149.
                        const int want = ch == 3 ? v : (o * f + v * (full - f)) / full;
                        // ASSERT stops at the first mismatch, so one error does not flood the log
                        // with the rest of the picture.
                        ASSERT_EQ(get(*out, x, y, ch), want) << x << "," << y << " channel " << ch;
                    }
        }
}

// Opacity 100 makes all three active; in the "Original" view Halo and Day for Night report
// inactive while Soft Effects stays active, yet all three return the input.
TEST(BlurMixFamily, OriginalViewIsTheInputAndInactive)
{
    for (const char* name : {"SoftEFX", "Halo", "DayForNight"}) {
        SCOPED_TRACE(name);
        EffectPtr e = make(name);
        setValue(*e, "opacity", 100.0);
        EXPECT_TRUE(e->ops->isActive(*e));
        setValue(*e, "view", 1);
        const bool inactive = std::string(name) != "SoftEFX";
        EXPECT_EQ(e->ops->isActive(*e), !inactive);
        for (int bpc : {1, 2}) {
            const fx::ImageRef source = picture(bpc);
            // The effect is rendered in bands of 5 rows.
            EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, 5), *source));
        }
    }
}

// Halo and Day for Night grade the mix: at opacity 0 their default grade alone changes the
// picture, and with a neutral grade their mix matches Soft Effects at the same opacity.
TEST(BlurMixFamily, HaloAndDayForNightGradeTheMix)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(8 * bpc);
        const fx::ImageRef source = picture(bpc);
        for (const char* name : {"Halo", "DayForNight"}) {
            SCOPED_TRACE(name);
            EffectPtr e = make(name);
            // No mix: the grade alone changes the picture; a neutral grade and no gel give it back.
            setValue(*e, "opacity", 0.0);
            EXPECT_FALSE(pixeltest::samePixels(*whole(*e, *source), *source));
            // Settings stay on e from here on, so the later 70 % render also uses the neutral
            // grade.
            for (const char* key : {"sat", "con", "gam", "bri"})
                setValue(*e, key, 0.0);
            if (std::string(name) == "DayForNight")
                setValue(*e, "gelOpacity", 0.0);
            EXPECT_TRUE(pixeltest::samePixels(*whole(*e, *source), *source));
            // With the mix and nothing else, the picture of Soft Effects.
            setValue(*e, "opacity", 70.0);
            EffectPtr soft = make("SoftEFX");
            setValue(*soft, "opacity", 70.0);
            // The comparison relies on Soft Effects' default blur amounts agreeing with the blur
            // of the graded effect.
            EXPECT_TRUE(pixeltest::samePixels(*whole(*e, *source), *whole(*soft, *source)));
        }
    }
}

// With the grade neutral and no mix, only the gel and Preserve Highlights act; highlights 0 and
// 100 give two renders to compare against the source.
TEST(DayForNightEffect, TheGelDarkensAndPreserveHighlightsGivesTheMixBack)
{
    const fx::ImageRef source = picture(1);
    EffectPtr e = make("DayForNight");
    for (const char* key : {"sat", "con", "gam"})
        setValue(*e, key, 0.0);
    setValue(*e, "opacity", 0.0);
    setValue(*e, "highlights", 0.0);
    const fx::ImageRef gel = whole(*e, *source);
    setValue(*e, "highlights", 100.0);
    const fx::ImageRef kept = whole(*e, *source);
    // darker counts pixels whose red fell under the gel; closer counts pixels where highlights 100
    // keeps red nearer the source than the gel alone does.
    long darker = 0, closer = 0;
    for (int y = 0; y < source->height; ++y)
        for (int x = 0; x < source->width; ++x) {
            // The moonlight gel (54, 127, 255) takes red away.
            darker += get(*gel, x, y, 0) < get(*source, x, y, 0);
            closer += std::abs(get(*kept, x, y, 0) - get(*source, x, y, 0)) <
                      std::abs(get(*gel, x, y, 0) - get(*source, x, y, 0));
        }
    // More than half: on the 40x30 picture that is over 600 of 1200 pixels.
    EXPECT_GT(darker, source->width * source->height / 2);
    // At least one pixel must move back toward the source.
    EXPECT_GT(closer, 0) << "the bright blocks come back toward the unfiltered mix";
}

TEST(OverexposeEffect, AmountFadesToWhite)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(8 * bpc);
        const int full = pixeltest::fullScale(bpc);
        const fx::ImageRef source = picture(bpc);
        EffectPtr e = make("Overexpose");
        // The default Amount is 0, so the first render must return the input.
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, 3), *source)) << "Amount 0 keeps the picture";
        setValue(*e, "amount", 100.0);
        // At amount 100 the fade weight is sin(pi/2 - pi/2) + 1 = 1, so every colour channel
        // reaches full.
        const fx::ImageRef white = render(*e, *source, 3);
        for (int y = 0; y < source->height; ++y)
            for (int x = 0; x < source->width; ++x) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(get(*white, x, y, c), full);
                ASSERT_EQ(get(*white, x, y, 3), get(*source, x, y, 3)) << "the alpha is the input's";
            }
    }
}

TEST(OverexposeEffect, AddsTheSpreadCopyThenFades)
{
    struct Case {
        double amount, intensity;
        bool blur;
    };
    for (int bpc : {1, 2})
        for (const Case c : {Case{30, 1000, true}, Case{50, 200, false}, Case{90, 40, true}, Case{3, 0, false}}) {
            SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", " << 8 * bpc << "-bit");
            const int full = pixeltest::fullScale(bpc);
            const fx::ImageRef source = picture(bpc);
            EffectPtr e = make("Overexpose");
            setValue(*e, "amount", c.amount);
            setValue(*e, "intensity", c.intensity);
            // Only the horizontal amount is zeroed while the expectation is unblurred, so this
            // relies on the default gang making the vertical amount follow.
            if (!c.blur)
                setValue(*e, "blurX", 0.0);
            const fx::ImageRef out = render(*e, *source, 6);
            // 100 and 100 are the default blur amounts from the parameter table.
            const fx::ImageRef s = c.blur ? blurred(*source, 100, 100) : pixeltest::copyOf(*source);
            const double a = c.amount * 0.01;
            // k scales the spread copy: amount 30 and intensity 1000 give 1000 * 0.3 * 0.01 = 3.
            const double k = c.intensity * a * 0.01;
            // 1.57079632675 is pi/2, so w = 1 - cos(a * pi/2), rising from 0 at amount 0 to 1 at
            // amount 100; amount 30 gives about 0.109, a fade of 27 at 8 bits.
            const double w = std::sin(a * 1.57079632675 - 1.57079632675) + 1;
            const int fade = static_cast<int>(w * full);
            for (int y = 0; y < source->height; ++y)
                for (int x = 0; x < source->width; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        const double lifted = k * get(*s, x, y, ch) + get(*source, x, y, ch);
                        // Values at or above full clamp to full; the rest truncate.
                        int v = lifted >= full ? full : static_cast<int>(lifted);
                        if (fade != 0)
                            v = (fade * full + v * (full - fade)) / full;
                        ASSERT_EQ(get(*out, x, y, ch), v) << x << "," << y << " channel " << ch;
                    }
        }
}

} // namespace
