// The Warm/Cool and Fluorescent effects end to end.

#include "EffectTestSupport.h"
#include "imaging/pixel/Arithmetic.h"


#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace effecttest;
using pixeltest::get;
using pixeltest::set;

// Table positions, for the identity checks only; values are set by key.
enum : int { Input = 0, View, Temperature };

// The same picture in 8 and 16 bits (16-bit levels widened from the 8-bit ones).
struct PicturePair {
    // An 8-bit noise picture of 24 by 10 pixels with 4 channels, and an empty 16-bit picture of
    // the same shape filled in the constructor.
    fx::ImageRef eight = pixeltest::noise(24, 10, 4, 1, 31);
    fx::ImageRef sixteen = fx::makeImage(24, 10, 4, 2);
    PicturePair()
    {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 24; ++x)
                for (int c = 0; c < 4; ++c)
                    set(*sixteen, x, y, c, imaging::widen8to16(get(*eight, x, y, c)));
    }
    // Every channel of the 16-bit result, narrowed to 8 bits, within `levels` of the 8-bit result.
    void expectAgreement(fx::Effect& e, double levels) const
    {
        fx::ImageRef out8 = render(e, *eight);
        fx::ImageRef out16 = render(e, *sixteen);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 24; ++x)
                for (int c = 0; c < 4; ++c) {
                    // 16-bit full scale is 32768, so this maps it onto 0 to 255, e.g. 32768
                    // becomes 255.0 and 16384 becomes 127.5.
                    const double narrowed = get(*out16, x, y, c) * 255.0 / 32768.0;
                    ASSERT_LE(std::abs(narrowed - get(*out8, x, y, c)), levels) << x << "," << y << "," << c;
                }
    }
};

TEST(WarmCoolEffect, ParametersAndActivity)
{
    EffectPtr e = make("WarmCool");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ops->title(e.get()), "Orvo Warm/Cool");
    EXPECT_STREQ(e->ops->description(e.get()), "Adjusts the color temperature.");
    ASSERT_EQ(e->parameterCount(), 3);
    EXPECT_STREQ(e->parameterAt(Input)->key, "background");
    EXPECT_STREQ(e->parameterAt(View)->key, "view");
    EXPECT_STREQ(e->parameterAt(Temperature)->key, "temperature");
    EXPECT_STREQ(e->parameterAt(Temperature)->label, "Temperature");
    EXPECT_EQ(e->parameterAt(Temperature)->range.minimum, -100);
    EXPECT_EQ(e->parameterAt(Temperature)->range.maximum, 100);
    // At the default temperature of 0 the effect reports itself inactive.
    EXPECT_FALSE(e->ops->isActive(*e));
    setValue(*e, "temperature", 40.0);
    EXPECT_TRUE(e->ops->isActive(*e));
    // View 1 makes the effect inactive even though the temperature is non-zero.
    setValue(*e, "view", 1);
    EXPECT_FALSE(e->ops->isActive(*e));
}

TEST(WarmCoolEffect, FullWarmAndFullCool)
{
    for (int bpc : {1, 2}) {
        const int full = pixeltest::fullScale(bpc);
        // The small levels are the same in both widths; the second pixel's blue, full/2 + 3,
        // doubles past full scale to test clamping.
        fx::ImageRef source = pixels(bpc, {{100, 60, 100, 7}, {full, 1, full / 2 + 3, 7}});
        EffectPtr e = make("WarmCool");
        setValue(*e, "temperature", 100.0);
        // Full warm: red goes to 0, green and alpha stay, blue doubles (100 to 200).
        fx::ImageRef warm = render(*e, *source);
        EXPECT_EQ(get(*warm, 0, 0, 0), 0);
        EXPECT_EQ(get(*warm, 0, 0, 1), 60);
        EXPECT_EQ(get(*warm, 0, 0, 2), 200);
        EXPECT_EQ(get(*warm, 1, 0, 2), full);  // doubled, clamped
        EXPECT_EQ(get(*warm, 0, 0, 3), 7);
        setValue(*e, "temperature", -100.0);
        // Full cool mirrors it: red doubles (clamped for the full-scale pixel) and blue goes to 0.
        fx::ImageRef cool = render(*e, *source);
        EXPECT_EQ(get(*cool, 0, 0, 0), 200);
        EXPECT_EQ(get(*cool, 1, 0, 0), full);
        EXPECT_EQ(get(*cool, 0, 0, 2), 0);
    }
}

TEST(WarmCoolEffect, EightAndSixteenBitAgree)
{
    EffectPtr e = make("WarmCool");
    setValue(*e, "temperature", 37.0);
    // A fresh picture pair per check; at most one 8-bit level apart at these temperatures.
    PicturePair().expectAgreement(*e, 1.0);
    setValue(*e, "temperature", -63.0);
    PicturePair().expectAgreement(*e, 1.0);
}

TEST(FluorescentEffect, ParametersAndActivity)
{
    EffectPtr e = make("Fluorescent");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ops->title(e.get()), "Orvo Fluorescent");
    EXPECT_STREQ(e->ops->description(e.get()),
                 "Removes greenish tone caused by photographing under fluorescent lights.");
    ASSERT_EQ(e->parameterCount(), 3);
    EXPECT_STREQ(e->parameterAt(Input)->key, "background");
    // Unlike Warm/Cool the range is 0 to 20, and the default of 0 is the inactive state.
    EXPECT_EQ(e->parameterAt(Temperature)->range.minimum, 0);
    EXPECT_EQ(e->parameterAt(Temperature)->range.maximum, 20);
    EXPECT_EQ(e->parameterAt(Temperature)->range.defaultValue, 0);
    EXPECT_FALSE(e->ops->isActive(*e));
    setValue(*e, "temperature", 5.0);
    EXPECT_TRUE(e->ops->isActive(*e));
}

// Temperature 10: k = trunc(0.1 * max) is taken from green and given to blue, then every colour
// channel grows by a tenth of itself (truncated), limited to the channel range.
TEST(FluorescentEffect, RemovesGreen)
{
    EffectPtr e = make("Fluorescent");
    setValue(*e, "temperature", 10.0);

    fx::ImageRef out8 = render(*e, *pixels(1, {{100, 100, 100, 9}, {250, 10, 250, 9}}));
    // 8 bits: k = trunc(0.1 × 255) = 25. Grey 100 gives green 75 and blue 125, then red 100+10 =
    // 110, green 75+7 = 82, blue 125+12 = 137. In the second pixel green 10-25 clamps to 0, and
    // red and blue grow past 255 and clamp.
    const int expect8[2][4] = {{110, 82, 137, 9}, {255, 0, 255, 9}};  // k = 25
    fx::ImageRef out16 = render(*e, *pixels(2, {{12800, 12800, 12800, 9}, {32000, 100, 32000, 9}}));
    // 16 bits: k = trunc(0.1 × 32768) = 3276. 12800 gives green 9524 and blue 16076, then red
    // 14080, green 9524+952 = 10476, blue 16076+1607 = 17683. The second pixel clamps to 0 and
    // 32768 the same way.
    const int expect16[2][4] = {{14080, 10476, 17683, 9}, {32768, 0, 32768, 9}};  // k = 3276
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(get(*out8, x, 0, c), expect8[x][c]) << x << "," << c;
            EXPECT_EQ(get(*out16, x, 0, c), expect16[x][c]) << x << "," << c;
        }

    setValue(*e, "temperature", 17.0);
    // The two widths are allowed 1.5 levels apart here, looser than Warm/Cool.
    PicturePair().expectAgreement(*e, 1.5);
}

} // namespace
