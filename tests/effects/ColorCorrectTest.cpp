// The Color Correct effect end to end: its table, its picture (the colour corrector over the whole
// image with the values set), its range views and the two channel widths.

#include "EffectTestSupport.h"

#include "imaging/color/ColorCorrector.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/color/SplineCurve.h"

#include "framework/ChannelTraits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace effecttest;
using pixeltest::samePixels;

// Table positions, for the identity checks only; values are set by key.
enum : int { View = 1, Block = 2 };
constexpr int rangeBase(int k) { return Block + 13 + 10 * k; }  // a range group's Position

// A smooth colour field with a grey column and random alpha, in either width.
template <class Traits>
fx::ImageRef makeField(int w, int h)
{
    using V = typename Traits::value_type;
    fx::ImageRef img = fx::makeImage(w, h, 4, Traits::bytes);
    for (int y = 0; y < h; ++y) {
        V* p = img->rowAs<V>(y);
        for (int x = 0; x < w; ++x) {
            const int full = Traits::fullScale;
            p[4 * x + 0] = static_cast<V>(full * x / (w - 1));
            p[4 * x + 1] = static_cast<V>(full * y / (h - 1));
            p[4 * x + 2] = static_cast<V>(full * ((x + 2 * y) % w) / (w - 1));
            p[4 * x + 3] = static_cast<V>((x * 31 + y * 17) % (full + 1));
            if (x == 3)
                p[4 * x + 1] = p[4 * x + 2] = p[4 * x];
        }
    }
    return img;
}


template <class T>
class ColorCorrectEffect : public ::testing::Test {};
using Widths = ::testing::Types<fx::Channel8, fx::Channel16>;
TYPED_TEST_SUITE(ColorCorrectEffect, Widths);

} // namespace

TEST(ColorCorrectEffectTable, IdentityAndParameters)
{
    EffectPtr e = make("ColorCorrect");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ops->title(e.get()), "Orvo Color Correct");
    EXPECT_STREQ(e->ops->description(e.get()), "Color correction");
    ASSERT_EQ(e->parameterCount(), 44);
    EXPECT_STREQ(e->parameterAt(0)->key, "input");
    EXPECT_EQ(e->parameterAt(0)->kind, fx::ParamKind::Input);
    const fx::Parameter& view = *e->parameterAt(View);
    EXPECT_STREQ(view.key, "view");
    EXPECT_STREQ(view.label, "View");
    ASSERT_EQ(view.list.count, 5);
    const char* items[] = {"Output", "Shadows", "Midtones", "Highlights", "Original"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(view.list.items[i], items[i]);
    EXPECT_STREQ(e->parameterAt(Block)->key, "ccMaster");
    EXPECT_STREQ(e->parameterAt(Block + 41)->key, nullptr);  // the last group's end
    EXPECT_STREQ(e->parameterAt(rangeBase(2))->key, "ccHighPos");
    EXPECT_EQ(e->parameterAt(43)->index, 43);
}

// Neutral controls leave nothing to do in the "Output" view.
TEST(ColorCorrectEffectTable, NeutralIsInactive)
{
    EffectPtr e = make("ColorCorrect");
    fx::ImageRef src = makeField<fx::Channel8>(23, 19);
    render(*e, *src);
    EXPECT_FALSE(e->ops->isActive(*e));
    setValue(*e, "ccBrightness", 40.0);
    render(*e, *src);
    EXPECT_TRUE(e->ops->isActive(*e));
}

// The banded render equals one pass of the corrector over the whole image, alpha untouched.
TYPED_TEST(ColorCorrectEffect, OutputMatchesCorrectorOverWholeImage)
{
    using T = TypeParam;
    using V = typename T::value_type;
    EffectPtr e = make("ColorCorrect");
    setValue(*e, "ccMasterHue", -40.0);
    setValue(*e, "ccMasterSat", 30.0);
    setValue(*e, "ccContrast", 15.0);
    setValue(*e, "ccMasterR", 10.0);
    setValue(*e, "ccShadBri", -20.0);
    setValue(*e, "ccMidB", 25.0);
    setValue(*e, "ccHighGam", 50.0);
    fx::ImageRef src = makeField<T>(41, 29);
    fx::ImageRef out = render(*e, *src, 7);
    EXPECT_TRUE(e->ops->isActive(*e));

    // The same values in the corrector's units: hue and saturation as they are, the others / 100.
    imaging::ColorCorrectorSettings settings;
    settings.hueShift = -40.0f;
    settings.saturation = 30.0f;
    settings.contrast = 15.0f / 100.0f;
    settings.gainR = 10.0f / 100.0f;
    settings.ranges = true;
    settings.range[0].brightness = -20.0f / 100.0f;
    settings.range[1].gainB = 25.0f / 100.0f;
    settings.range[2].gamma = 50.0f / 100.0f;
    imaging::ColorCorrector cc;
    cc.update(settings, T::sixteenBit);
    fx::ImageRef expect = fx::makeImage(src->width, src->height, 4, T::bytes);
    expect->copyPixels(*src);
    cc.applyRect(*expect, {0, 0, src->height, src->width});
    EXPECT_TRUE(samePixels(*out, *expect));
    EXPECT_FALSE(samePixels(*out, *src));
    for (int y = 0; y < src->height; ++y)
        for (int x = 0; x < src->width; ++x)
            ASSERT_EQ(out->rowAs<V>(y)[4 * x + 3], src->rowAs<V>(y)[4 * x + 3]);

    // A clone renders the same.
    EffectPtr copy(e->ops->clone(*e));
    fx::ImageRef again = render(*copy, *src, 64);
    EXPECT_TRUE(samePixels(*again, *expect));
}

TYPED_TEST(ColorCorrectEffect, RangeViewsShowWeightsEvenWhenNeutral)
{
    using T = TypeParam;
    using V = typename T::value_type;
    EffectPtr e = make("ColorCorrect");
    fx::ImageRef src = makeField<T>(17, 13);
    for (int view = 1; view <= 3; ++view) {
        setValue(*e, "view", view);
        fx::ImageRef out = render(*e, *src, 5);
        EXPECT_TRUE(e->ops->isActive(*e));
        static const double pos[3] = {0.0, 0.5, 1.0}, rng[3] = {0.8, 0.4, 0.8};
        std::vector<V> w(T::tableSize);
        imaging::buildRangeWeightTable<T>(w.data(), static_cast<float>(pos[view - 1]),
                                          static_cast<float>(rng[view - 1]));
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x) {
                const V* in = src->rowAs<V>(y) + 4 * x;
                const V* o = out->rowAs<V>(y) + 4 * x;
                const V grey = w[imaging::luma<T>(in[0], in[1], in[2])];
                ASSERT_EQ(o[0], grey) << view;
                ASSERT_EQ(o[1], grey);
                ASSERT_EQ(o[2], grey);
                ASSERT_EQ(o[3], in[3]);  // the corrector's range view keeps alpha
            }
    }
}

// Tone, gain and range settings give the same picture in both widths: the 8-bit input's half-level
// quantisation, magnified by the steepest part of the curve (about 2.5 here), bounds the difference.
TEST(ColorCorrectEffectWidths, EightAndSixteenBitAgree)
{
    EffectPtr e = make("ColorCorrect");
    setValue(*e, "ccBrightness", 12.0);
    setValue(*e, "ccContrast", 20.0);
    setValue(*e, "ccGamma", -30.0);
    setValue(*e, "ccMasterB", -15.0);
    setValue(*e, "ccMidR", 20.0);
    fx::ImageRef src8 = makeField<fx::Channel8>(31, 11);
    fx::ImageRef src16 = fx::makeImage(31, 11, 4, 2);
    for (int y = 0; y < 11; ++y)
        for (int i = 0; i < 4 * 31; ++i)
            src16->rowAs<uint16_t>(y)[i] = static_cast<uint16_t>((src8->row(y)[i] * 32768 + 127) / 255);
    fx::ImageRef out8 = render(*e, *src8, 7);
    fx::ImageRef out16 = render(*e, *src16, 7);
    int worst = 0;
    for (int y = 0; y < 11; ++y)
        for (int i = 0; i < 4 * 31; ++i) {
            const double scaled = out16->rowAs<uint16_t>(y)[i] * 255.0 / 32768;
            worst = std::max(worst, static_cast<int>(std::abs(scaled - out8->row(y)[i]) + 0.5));
        }
    EXPECT_LE(worst, 3);
}
