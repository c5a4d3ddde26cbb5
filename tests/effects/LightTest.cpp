// The collection's "Light": views, the pattern's shape with and without a keyed matte, the light's
// Add and Screen with the brightness split, the shadow with and without a blurred light, the
// displacement by luminance, the pattern cache, the enabling rules and the band margin, each
// against a slow reference written from the rules.

#include "effects/LightTestSupport.h"
#include "framework/Numeric.h"
#include "framework/RenderInfo.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/ImageOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

using effecttest::make;
using effecttest::parameter;
using effecttest::render;
using effecttest::setValue;
using pixeltest::get;

namespace {

enum : int { Output = 0, Original = 1, Shape = 2, Selection = 3 };

// A picture of every kind of level: smooth ramps in R and G, noise in B, alpha varied.
fx::ImageRef picture(int w, int h, int bpc, uint32_t seed = 7)
{
    fx::ImageRef image = pixeltest::noise(w, h, 4, bpc, seed);
    const int32_t full = pixeltest::fullScale(bpc);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pixeltest::set(*image, x, y, 0, full * x / (w - 1));
            pixeltest::set(*image, x, y, 1, full * y / (h - 1));
        }
    return image;
}

// A light with no blur (the weight is the matte itself).
effecttest::EffectPtr sharpLight()
{
    effecttest::EffectPtr e = make("Light");
    setValue(*e, "lBlurX", 0.0);
    setValue(*e, "lBlurY", 0.0);
    return e;
}

int32_t mulFull(int32_t a, int32_t b, int32_t full)
{
    return full == 255 ? a * b / 255 : (a * b) >> 15;
}

int32_t screenFull(int32_t a, int32_t b, int32_t full)
{
    return full == 255 ? a + b - a * b / 255 : a + b - a * b / 32768;
}

class LightDepth : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Widths, LightDepth, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 2 ? "16bit" : "8bit"; });

TEST_P(LightDepth, OriginalIsTheInput)
{
    lighttest::PatternFolder folder;
    folder.write("dots.png", 8, 8, [](int x, int y) { return (x + y) % 2 ? 255 : 30; });
    effecttest::EffectPtr e = make("Light");
    lighttest::choosePattern(*e, "dots.png");
    setValue(*e, "sBrightness", 70.0);
    setValue(*e, "lDisplacement", 40.0);
    const fx::ImageRef source = picture(19, 13, GetParam());
    EXPECT_TRUE(pixeltest::samePixels(*lighttest::renderView(*e, *source, Original), *source));
}

// With a pattern and "Shape Only" the light falls exactly where the placed pattern is bright: no
// selection is keyed (the keyed matte of these pictures is nothing like the pattern).
TEST_P(LightDepth, PatternWithShapeOnlyKeysNoSelection)
{
    const int bpc = GetParam();
    const int32_t full = pixeltest::fullScale(bpc);
    lighttest::PatternFolder folder;
    const std::string path =
        folder.write("half.png", 12, 9, [](int x, int y) { return x < 6 ? 0 : std::min(255, 120 + 15 * y); });
    effecttest::EffectPtr e = sharpLight();
    lighttest::choosePattern(*e, "half.png");
    setValue(*e, "compositeFunc", 0);
    const fx::ImageRef source = picture(23, 17, bpc);
    const fx::ImageRef out = render(*e, *source);  // bands of 3 rows: each places its own part
    const fx::ImageRef S = lighttest::stretched(path, 23, 17, bpc == 2);
    int lit = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            const int32_t t = get(*S, x, y, 0);
            lit += t > 0;
            for (int c = 0; c < 3; ++c) {
                const int32_t c0 = get(*source, x, y, c);
                const int32_t want = t == 0 ? c0 : std::min(full, c0 + mulFull(c0, t, full));
                ASSERT_EQ(get(*out, x, y, c), want) << "x " << x << " y " << y << " c " << c;
            }
            ASSERT_EQ(get(*out, x, y, 3), get(*source, x, y, 3));
        }
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, 23 * 17);
}

// Brightness 500 in "Screen": four whole screen passes and a remainder, tinted, against the
// definition (8-bit e = 1275 = 4 × 256 + 251; 16-bit e = 163840: n = 4, rem = 32764).
TEST_P(LightDepth, ScreenBrightness500MakesFourPassesAndARemainder)
{
    const int bpc = GetParam();
    const int32_t full = pixeltest::fullScale(bpc);
    const int32_t n = 4;
    const int32_t rem = bpc == 2 ? 32764 : 251;
    effecttest::EffectPtr e = sharpLight();
    setValue(*e, "lBlend", 1);
    setValue(*e, "lBrightness", 500.0);
    setValue(*e, "lColor", fx::ColorD{1.0, 0.5, 0.3});
    setValue(*e, "mattePosition", 60.0);
    setValue(*e, "matteRange", 50.0);
    const fx::ImageRef source = picture(31, 21, bpc);
    const fx::ImageRef matte = lighttest::renderView(*e, *source, Selection);
    const fx::ImageRef out = render(*e, *source);
    const double color[3] = {1.0, 0.5, 0.3};
    int partial = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 31; ++x) {
            const int32_t t = get(*matte, x, y, 0);
            partial += t > 0 && t < full;
            for (int c = 0; c < 3; ++c) {
                const int32_t c0 = get(*source, x, y, c);
                int32_t want = c0;
                if (t > 0) {
                    const auto q = static_cast<int32_t>(color[c] * full);
                    const auto q2 = static_cast<int32_t>(rem * color[c]);
                    const int32_t v = mulFull(mulFull(q, t, full), c0, full);
                    for (int k = 0; k < n; ++k)
                        want = std::clamp(screenFull(want, v, full), 0, full);
                    want = std::clamp(screenFull(want, mulFull(mulFull(q2, t, full), c0, full), full), 0, full);
                }
                ASSERT_EQ(get(*out, x, y, c), want) << "x " << x << " y " << y << " c " << c << " t " << t;
            }
        }
    EXPECT_GT(partial, 20);
}

// Shadow 100 with an unblurred light: where the matte is 0 the picture goes black (c − c × 255 /
// 255), elsewhere it darkens by the missing weight, after the light; alpha is kept.
TEST_P(LightDepth, FullShadowBlackensWhereTheMatteIsZero)
{
    const int bpc = GetParam();
    const int32_t full = pixeltest::fullScale(bpc);
    effecttest::EffectPtr e = sharpLight();
    setValue(*e, "sBrightness", 100.0);
    setValue(*e, "lBrightness", 50.0);
    setValue(*e, "matteRange", 30.0);  // nothing below 0.7 of full luminance
    const fx::ImageRef source = picture(29, 19, bpc);
    const fx::ImageRef matte = lighttest::renderView(*e, *source, Selection);
    const fx::ImageRef out = render(*e, *source);
    const float k = static_cast<float>(50.0 * 0.01);
    int dark = 0;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 29; ++x) {
            const int32_t t = get(*matte, x, y, 0);
            for (int c = 0; c < 3; ++c) {
                const int32_t c0 = get(*source, x, y, c);
                int32_t want = c0;
                if (t > 0)
                    want = std::min(full, c0 + static_cast<int32_t>(static_cast<float>(mulFull(c0, t, full)) * k));
                if (t == 0) {
                    ASSERT_EQ(get(*out, x, y, c), 0);
                }
                if (t != full) {
                    const float d = bpc == 2 ? -1.0f * static_cast<float>(full - t) * static_cast<float>(c0)
                                             : -1.0f * static_cast<float>(c0) * static_cast<float>(full - t);
                    want = std::max(0, want + static_cast<int32_t>(d) / full);
                }
                ASSERT_EQ(get(*out, x, y, c), want) << "x " << x << " y " << y << " c " << c;
            }
            ASSERT_EQ(get(*out, x, y, 3), get(*source, x, y, 3));
            dark += t == 0;
        }
    EXPECT_GT(dark, 0);
}

// A blurred light spreads past the matte's edge, and the shadow then darkens every pixel by the
// missing light, c + trunc(−s × (M − L)), with L the blurred premultiplied light.
TEST_P(LightDepth, BlurredLightShadowsByTheMissingLight)
{
    const int bpc = GetParam();
    const int32_t full = pixeltest::fullScale(bpc);
    const int w = 27, h = 40;
    effecttest::EffectPtr e = make("Light");
    setValue(*e, "lBlurX", 100.0);  // 4 pixels on a 40-row image, both directions (ganged)
    setValue(*e, "lBrightness", 0.0);
    setValue(*e, "sBrightness", 60.0);
    setValue(*e, "matteRange", 30.0);
    const fx::ImageRef source = picture(w, h, bpc);
    const fx::ImageRef matteView = lighttest::renderView(*e, *source, Selection, h);
    const fx::ImageRef out = render(*e, *source, h);  // one band: the buffer is the image

    fx::ImageRef matte = fx::makeImage(w, h, 1, bpc);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixeltest::set(*matte, x, y, 0, get(*matteView, x, y, 0));
    fx::ImageRef L = fx::makeImage(w, h, 4, bpc);
    for (int y = 0; y < h; ++y) {
        if (bpc == 2)
            imaging::premultiplyByMask(source->rowAs<uint16_t>(y), matte->rowAs<uint16_t>(y), L->rowAs<uint16_t>(y), w);
        else
            imaging::premultiplyByMask(source->row(y), matte->row(y), L->row(y), w);
    }
    imaging::SeparableBlur blur;
    const float px = static_cast<float>(h * static_cast<double>(100.0f) * 0.001);
    blur.setAmounts(px, px);
    blur.setPasses(1);
    blur.blurRect(*L, {0, 0, h, w});

    const float s = static_cast<float>(60.0 * 0.01);
    int spread = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int32_t l = get(*L, x, y, c);
                spread += get(*matte, x, y, 0) == 0 && l > 0;
                const int32_t want =
                    std::max(0, get(*source, x, y, c) + static_cast<int32_t>(-s * static_cast<float>(full - l)));
                ASSERT_EQ(get(*out, x, y, c), want) << "x " << x << " y " << y << " c " << c;
            }
    EXPECT_GT(spread, 0) << "the light should reach past the matte";
}

// Stored values the dialog cannot make (NaN, huge, indices outside their lists) with a pattern in
// every view: the render stays within the channel range, and a view outside the list shows the
// input.
TEST_P(LightDepth, StoredValuesOutsideTheControlsRenderSafely)
{
    const int bpc = GetParam();
    lighttest::PatternFolder folder;
    folder.write("dots.png", 8, 8, [](int x, int y) { return (x + y) % 2 ? 255 : 30; });
    const fx::ImageRef source = picture(15, 11, bpc);
    for (double v : {std::nan(""), 1e300, -1e300, 1e9}) {
        for (int index : {-5, 99}) {
            effecttest::EffectPtr e = make("Light");
            lighttest::choosePattern(*e, "dots.png");
            for (int i = 0; i < e->parameterCount(); ++i) {
                fx::Parameter& p = *e->parameterAt(i);
                if (p.kind == fx::ParamKind::Range)
                    p.range.current = v;
                else if (p.kind == fx::ParamKind::List && std::string(p.key) != "view")
                    p.list.current = index;
                else if (p.kind == fx::ParamKind::Color || p.kind == fx::ParamKind::Point)
                    for (double& c : p.raw)
                        c = v;
            }
            for (int view : {int{Output}, int{Shape}, int{Selection}, index}) {
                const fx::ImageRef out = lighttest::renderView(*e, *source, view);
                for (int y = 0; y < 11; ++y)
                    for (int x = 0; x < 15; ++x)
                        for (int c = 0; c < 4; ++c)
                            ASSERT_LE(get(*out, x, y, c), pixeltest::fullScale(bpc));
                if (view == index) {
                    EXPECT_TRUE(pixeltest::samePixels(*out, *source));
                }
            }
        }
    }
}

// Displacement ±100 shifts the texture samples by up to the image's width and height, towards
// positive offsets for pixels brighter than mid-grey and negative ones for darker pixels.
TEST(Light, DisplacementShiftsSamplesByLuminance)
{
    lighttest::PatternFolder folder;
    folder.write("ramp.png", 16, 4, [](int x, int) { return 16 * x; });
    struct Case {
        double d;
        int grey;  // the picture's level (8-bit)
        int x, y;
        int want;
    };
    // o = (191 − 127.5) × 2 / 255 = 0.49804; a = 16 × d / 100, b = 4 × d / 100.
    const Case cases[] = {
        {100, 191, 0, 0, 127},    // x' = 7.9686: 112 × 0.0314 + 128 × 0.9686
        {100, 191, 8, 0, 7},      // x' = 15.9686: the tap at 16 is outside, 0
        {-100, 191, 15, 3, 112},  // x' = 7.0314, y' = 1.0078
        {-100, 191, 0, 0, 0},     // left of the texture
        {100, 64, 15, 3, 112},    // darker than mid-grey: o = −0.49804, shifted left
        {50, 191, 4, 1, 127},     // x' = 4 + 3.9843 = 7.9843, y' = 1.996: 112 × 0.0157 + 128 × 0.9843
    };
    for (const Case& c : cases) {
        effecttest::EffectPtr e = make("Light");
        lighttest::choosePattern(*e, "ramp.png");
        setValue(*e, "lDisplacement", c.d);
        const fx::ImageRef source = pixeltest::constant(16, 4, 4, 1, c.grey);
        const fx::ImageRef shape = lighttest::renderView(*e, *source, Shape);
        EXPECT_EQ(get(*shape, c.x, c.y, 0), c.want) << "d " << c.d << " grey " << c.grey << " at " << c.x << ", " << c.y;
    }
}

// The same shift in 16 bits, against the definition at every pixel of a picture of varied
// luminance: bilinear samples of the (widened) texture, 0 outside.
TEST(Light, DisplacementMatchesTheDefinitionIn16Bits)
{
    lighttest::PatternFolder folder;
    const std::string path = folder.write("blob.png", 10, 7, [](int x, int y) { return (x * 37 + y * 91) % 256; });
    const fx::ImageRef texture = imaging::loadTexture(path.c_str(), true);
    for (double d : {100.0, -100.0, 35.0}) {
        effecttest::EffectPtr e = make("Light");
        lighttest::choosePattern(*e, "blob.png");
        setValue(*e, "lDisplacement", d);
        const fx::ImageRef source = picture(21, 15, 2, 3);
        const fx::ImageRef shape = lighttest::renderView(*e, *source, Shape);
        const double W = 21, H = 15, a = W * d * 0.01, b = H * d * 0.01;
        auto tap = [&](int x, int y) { return x < 0 || y < 0 || x >= 10 || y >= 7 ? 0.0 : get(*texture, x, y, 0); };
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 21; ++x) {
                const int l = (9798 * get(*source, x, y, 0) + 19235 * get(*source, x, y, 1) +
                               3735 * get(*source, x, y, 2)) >> 15;
                const double o = (l - 16384) / 16384.0;
                const double sx = (x + a * o) * 10 / W, sy = (y + b * o) * 7 / H;
                const double ix = std::floor(sx), iy = std::floor(sy), fx = sx - ix, fy = sy - iy;
                const int i = static_cast<int>(ix), j = static_cast<int>(iy);
                const double v = (1 - fx) * (1 - fy) * tap(i, j) + fx * (1 - fy) * tap(i + 1, j) +
                                 (1 - fx) * fy * tap(i, j + 1) + fx * fy * tap(i + 1, j + 1);
                ASSERT_EQ(get(*shape, x, y, 0), static_cast<int>(v)) << "d " << d << " at " << x << ", " << y;
            }
    }
}

// The shape's blend modes with the keyed matte, in the "Selection" view, against the table: with
// s the shape, t the keyed matte and h = trunc(o × 255) × s / 255.
TEST(Light, ShapeBlendModesCombineWithTheKeyedMatte)
{
    lighttest::PatternFolder folder;
    const std::string path = folder.write("wave.png", 9, 6, [](int x, int y) { return (x * 29 + y * 53) % 256; });
    const fx::ImageRef source = picture(17, 11, 1);
    const fx::ImageRef S = lighttest::stretched(path, 17, 11, false);
    effecttest::EffectPtr plain = make("Light");
    const fx::ImageRef keyed = lighttest::renderView(*plain, *source, Selection);
    const float o = static_cast<float>(65.0 * 0.01);
    const int q = static_cast<int>(o * 255.0f);
    for (int mode = 0; mode < 8; ++mode) {
        effecttest::EffectPtr e = make("Light");
        lighttest::choosePattern(*e, "wave.png");
        setValue(*e, "compositeFunc", mode);
        setValue(*e, "sOpacity", 65.0);
        const fx::ImageRef out = lighttest::renderView(*e, *source, Selection);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 17; ++x) {
                const int s = get(*S, x, y, 0), t = get(*keyed, x, y, 0), h = q * s / 255;
                const int want[8] = {h,
                                     std::min(255, t + h),
                                     std::max(0, t - h),
                                     std::min(255, static_cast<int>(o * static_cast<float>(s)) * t / 255),
                                     std::clamp(t + h - t * h / 255, 0, 255),
                                     std::clamp(t + h - 2 * t * h / 255, 0, 255),
                                     std::min(t, h),
                                     std::max(t, h)};
                ASSERT_EQ(get(*out, x, y, 0), want[mode]) << "mode " << mode << " at " << x << ", " << y;
            }
    }
}

// The "Shape" view shows the shape alone at its opacity whatever the blend mode; without a pattern
// it is black, alpha included.
TEST(Light, ShapeViewShowsTheShapeAlone)
{
    lighttest::PatternFolder folder;
    const std::string path = folder.write("wave.png", 9, 6, [](int x, int y) { return (x * 29 + y * 53) % 256; });
    const fx::ImageRef source = picture(17, 11, 1);
    effecttest::EffectPtr e = make("Light");
    EXPECT_TRUE(pixeltest::samePixels(*lighttest::renderView(*e, *source, Shape), *pixeltest::constant(17, 11, 4, 1, 0)));
    lighttest::choosePattern(*e, "wave.png");
    setValue(*e, "compositeFunc", 7);
    setValue(*e, "sOpacity", 40.0);
    const fx::ImageRef out = lighttest::renderView(*e, *source, Shape);
    const fx::ImageRef S = lighttest::stretched(path, 17, 11, false);
    const int q = static_cast<int>(static_cast<float>(40.0 * 0.01) * 255.0f);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x) {
            ASSERT_EQ(get(*out, x, y, 0), q * get(*S, x, y, 0) / 255);
            ASSERT_EQ(get(*out, x, y, 3), 255);
        }
}

// The shape blur is divided by the image-to-pattern size ratio of the whole image, not of the band
// buffer, so a blurred, turned pattern gives every band the same shape.
TEST(Light, BlurredPatternIsTheSameInEveryBand)
{
    lighttest::PatternFolder folder;
    folder.write("dots.png", 10, 10, [](int x, int y) { return (x / 2 + y / 2) % 2 ? 255 : 0; });
    effecttest::EffectPtr e = make("Light");
    lighttest::choosePattern(*e, "dots.png");
    setValue(*e, "sBlurX", 80.0);
    setValue(*e, "dveRotate", 30.0);
    const fx::ImageRef source = picture(26, 34, 1);
    const fx::ImageRef whole = lighttest::renderView(*e, *source, Shape, 34);
    for (int band : {2, 5})
        EXPECT_TRUE(pixeltest::samePixels(*lighttest::renderView(*e, *source, Shape, band), *whole))
            << "bands of " << band;
}

// The pattern is read once per file name and channel width: a file removed after its first use
// still lights the picture; a render in the other width reads it again (and now finds nothing).
TEST(Light, PatternIsCachedByNameAndChannelWidth)
{
    lighttest::PatternFolder folder;
    folder.write("dots.png", 8, 8, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
    effecttest::EffectPtr e = sharpLight();
    lighttest::choosePattern(*e, "dots.png");
    const fx::ImageRef source = picture(16, 16, 1);
    const fx::ImageRef first = render(*e, *source);
    EXPECT_FALSE(pixeltest::samePixels(*first, *source));
    std::filesystem::remove(folder.textures() / "dots.png");
    EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *first));
    const fx::ImageRef wide = picture(16, 16, 2);
    EXPECT_TRUE(pixeltest::samePixels(*render(*e, *wide), *wide)) << "a missing pattern makes no light";
}

// A stored pattern name with a directory part, "." or ".." is not opened, even where the path it
// makes names a readable file: it lights like a missing pattern (black), in both widths.
TEST(Light, PatternNamesOutsideTheTexturesFolderAreNotOpened)
{
    lighttest::PatternFolder folder;
    const auto dots = [](int x, int y) { return (x + y) % 2 ? 255 : 0; };
    folder.write("dots.png", 8, 8, dots);
    std::filesystem::create_directories(folder.textures() / "sub");
    folder.write("sub/dots.png", 8, 8, dots);
    folder.write("sub\\dots.png", 8, 8, dots);  // where '\\' is an ordinary character
    for (int bpc : {1, 2}) {
        const fx::ImageRef source = picture(16, 16, bpc);
        effecttest::EffectPtr plain = sharpLight();
        lighttest::choosePattern(*plain, "dots.png");
        ASSERT_FALSE(pixeltest::samePixels(*render(*plain, *source), *source));
        effecttest::EffectPtr missing = sharpLight();
        lighttest::choosePattern(*missing, "missing.png");
        const fx::ImageRef black = lighttest::renderView(*missing, *source, Shape);
        for (const char* name : {"sub/dots.png", "sub\\dots.png", "../Textures/dots.png", "./dots.png", ".", ".."}) {
            SCOPED_TRACE(std::string(name) + (bpc == 2 ? " 16-bit" : " 8-bit"));
            if (std::string(name).find("dots") != std::string::npos) {
                ASSERT_TRUE(imaging::loadTexture(fx::host()->resolvePath("", "Textures", name).c_str(), bpc == 2));
            }
            effecttest::EffectPtr e = sharpLight();
            lighttest::choosePattern(*e, name);
            EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *source));
            EXPECT_TRUE(pixeltest::samePixels(*lighttest::renderView(*e, *source, Shape), *black));
        }
    }
}

// The enabling rules: the gangs enable their vertical values; a chosen pattern enables the shape
// controls except the ganged vertical values; "Input" is disabled by any change of the pattern.
TEST(Light, EnablingRules)
{
    effecttest::EffectPtr e = make("Light");
    auto enabled = [&](const char* key) { return parameter(*e, key).enabled(); };
    auto index = [&](const char* key) { return parameter(*e, key).index; };
    EXPECT_FALSE(enabled("lBlurY"));
    setValue(*e, "lBlurGang", false);
    effecttest::parameterChanged(*e, "lBlurGang");
    EXPECT_TRUE(enabled("lBlurY"));

    lighttest::choosePattern(*e, "");
    EXPECT_FALSE(e->parameterAt(index("pattern") + 1)->enabled());  // "shapeInput"
    for (const char* key : {"compositeFunc", "sOpacity", "sBlurX", "sBlurY", "dveScaleX", "dveScaleY", "dveRotate"})
        EXPECT_FALSE(enabled(key)) << key;
    setValue(*e, "sBlurGang", false);
    effecttest::parameterChanged(*e, "sBlurGang");
    EXPECT_FALSE(enabled("sBlurY")) << "no pattern: the shape's vertical blur stays disabled";

    lighttest::choosePattern(*e, "dots.png");
    for (const char* key : {"compositeFunc", "sOpacity", "sBlurX", "sBlurY", "dveScaleX", "dveRotate"})
        EXPECT_TRUE(enabled(key)) << key;
    EXPECT_FALSE(enabled("dveScaleY")) << "the transform's scale gang is on";
    setValue(*e, "sBlurGang", true);
    effecttest::parameterChanged(*e, "sBlurGang");
    EXPECT_FALSE(enabled("sBlurY"));
    setValue(*e, "dveScaleGang", false);
    effecttest::parameterChanged(*e, "dveScaleGang");
    EXPECT_TRUE(enabled("dveScaleY"));
}

// One effect keeps its light tables and its spread light's block from tile to tile and render to
// render: through changes of blend, brightness, colour, shadow, blur and channel width, and in bands
// of any height, it renders what a fresh effect renders in one band.
TEST(Light, KeptTablesAndSpreadFollowEveryChange)
{
    struct Setting {
        int blend;
        double brightness;
        fx::ColorD color;
        double shadow;
        double blur;
    };
    const Setting settings[] = {
        {0, 150, {1, 0.5, 0.2}, 40, 90},  {0, 80, {1, 0.5, 0.2}, 40, 90}, {0, 80, {0.3, 1, 0.9}, 65, 90},
        {1, 230, {0.3, 1, 0.9}, 65, 90},  {0, 80, {0.3, 1, 0.9}, 0, 90},  {0, 310, {1, 1, 1}, 25, 0},
        {0, 310, {1, 1, 1}, 25, 120},
    };
    auto apply = [](fx::Effect& e, const Setting& s) {
        setValue(e, "lBlend", s.blend);
        setValue(e, "lBrightness", s.brightness);
        setValue(e, "lColor", s.color);
        setValue(e, "sBrightness", s.shadow);
        setValue(e, "lBlurX", s.blur);
        setValue(e, "mattePosition", 60.0);
    };
    effecttest::EffectPtr kept = make("Light");
    for (int bpc : {1, 2, 1})
        for (const Setting& s : settings) {
            SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, blend " << s.blend << ", brightness " << s.brightness
                                            << ", shadow " << s.shadow << ", blur " << s.blur);
            const fx::ImageRef source = picture(23, 29, bpc, 11);
            effecttest::EffectPtr fresh = make("Light");
            apply(*fresh, s);
            const fx::ImageRef expected = render(*fresh, *source, 29);
            apply(*kept, s);
            for (int band : {29, 1, 4, 7})
                EXPECT_TRUE(pixeltest::samePixels(*render(*kept, *source, band), *expected)) << "bands of " << band;
        }
}

// The picture reaches past the band by the matte's blur border plus the light's (the light spreads
// a matte that is itself blurred), so any band height gives the whole image's picture.
TEST(Light, BlurredMatteAndLightJoinAcrossBands)
{
    effecttest::EffectPtr e = make("Light");
    setValue(*e, "lBlurX", 150.0);
    setValue(*e, "matteBlur", 120.0);
    setValue(*e, "sBrightness", 30.0);
    setValue(*e, "mattePosition", 50.0);
    const fx::ImageRef source = picture(24, 60, 1);
    const fx::ImageRef whole = render(*e, *source, 60);
    for (int band : {1, 4, 7})
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, band), *whole)) << "bands of " << band;

    fx::HostRenderInfo info;
    info.imageWidth = 24;
    info.imageHeight = 60;
    fx::Rect r{10, 0, 20, 24};
    e->ops->inputRect(*e, &info, &r);
    // The light 9 pixels and the matte 7.2: borders 2 × 5 + 1 and 2 × 4 + 1.
    EXPECT_EQ(r, (fx::Rect{10 - 20, -20, 20 + 20, 24 + 20}));
}

} // namespace
