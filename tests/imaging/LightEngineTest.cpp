// The light engine at its edges: the shape modes at full scale in 16 bits, opacities and modes a
// stored parameter set may hold but the dialog cannot, and lights of absurd strength, colour and
// shadow, which must stay within the channel range and keep the alpha.

#include "imaging/light/Light.h"

#include "PixelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using pixeltest::get;
using pixeltest::set;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

fx::ImageRef grey(int bpc, std::initializer_list<int> levels)
{
    fx::ImageRef image = fx::makeImage(static_cast<int>(levels.size()), 1, 1, bpc);
    int x = 0;
    for (int v : levels)
        set(*image, x++, 0, 0, v);
    return image;
}

TEST(LightEngine, ShapeModesAtTheEdgesOf16Bits)
{
    struct Case {
        int mode;
        float opacity;
        int s, t, want;
    };
    const Case cases[] = {
        {5, 1.0f, 32768, 32768, 0},        // Difference: 2 × t × h overflows 32 bits
        {5, 1.0f, 32768, 0, 32768},
        {4, 1.0f, 32768, 32768, 32768},    // Screen
        {1, 1.0f, 20000, 20000, 32768},    // Add, limited
        {2, 1.0f, 30000, 1000, 0},         // Subtract, limited
        {3, 0.5f, 32768, 32768, 16384},    // Multiply: trunc(0.5 × s) × t / M
        {0, 0.25f, 32768, 12345, 8192},    // Shape Only drops the keyed matte
        {6, 1.0f, 100, 200, 100},          // Darken
        {7, 1.0f, 100, 200, 200},          // Lighten
        {1, static_cast<float>(kNaN), 32768, 700, 700},       // no opacity adds nothing
        {0, static_cast<float>(kNaN), 32768, 700, 0},
        {1, 1e30f, 300, 700, 1000},        // an opacity above 1 counts as 1
        {3, 1e30f, 300, 32768, 32768},
        {8, 1.0f, 32768, 700, 700},        // modes outside the list leave the matte
        {-1, 1.0f, 32768, 700, 700},
    };
    for (const Case& c : cases) {
        const fx::ImageRef shape = grey(2, {c.s});
        fx::ImageRef matte = grey(2, {c.t});
        imaging::combineShape(*shape, *matte, {0, 0, 1, 1}, c.mode, c.opacity);
        EXPECT_EQ(get(*matte, 0, 0, 0), c.want) << "mode " << c.mode << " opacity " << c.opacity << " s " << c.s
                                                 << " t " << c.t;
    }
}

// Whatever the setting, every level stays in the channel range and the alpha is the input's; a
// light of unbounded strength brightens every lit level to full scale, an unbounded shadow
// blackens every unlit level that has light to miss.
TEST(LightEngine, AbsurdSettingsStayInRange)
{
    struct Case {
        int blend;
        double brightness;
        fx::ColorD color;
        double shadow;
    };
    const Case cases[] = {
        {1, 1e30, {1, 1, 1}, 0},     {0, kInf, {1, 1, 1}, 0},      {1, kNaN, {1, 1, 1}, kNaN},
        {0, 1.0, {kNaN, -1, 1e30}, 0}, {1, 3.7, {-5, kInf, kNaN}, 0}, {0, 1.0, {1, 1, 1}, kInf},
        {7, 2.0, {1, 1, 1}, 1e30},   {-3, -1.0, {1, 1, 1}, -2},
    };
    for (int bpc : {1, 2}) {
        const int32_t full = pixeltest::fullScale(bpc);
        const fx::ImageRef picture = pixeltest::noise(40, 3, 4, bpc, 9);
        const fx::ImageRef weight = pixeltest::noise(40, 3, 1, bpc, 10);
        for (int blurred = 0; blurred < 2; ++blurred)
            for (const Case& c : cases) {
                fx::ImageRef out = pixeltest::copyOf(*picture);
                const imaging::LightSettings s{.blend = c.blend,
                                               .brightness = static_cast<float>(c.brightness),
                                               .color = c.color,
                                               .shadow = static_cast<float>(c.shadow)};
                imaging::applyLight(*picture, *picture, blurred ? nullptr : weight.get(), *out, {0, 0, 3, 40}, s);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 40; ++x) {
                        const int32_t t = blurred ? full : get(*weight, x, y, 0);
                        for (int ch = 0; ch < 3; ++ch) {
                            const int32_t v = get(*out, x, y, ch), L = get(*picture, x, y, ch);
                            ASSERT_GE(v, 0);
                            ASSERT_LE(v, full);
                            // The light that reaches the pixel: mul(L, t), or nothing.
                            const int32_t g = bpc == 2 ? (L * t) >> 15 : L * t / 255;
                            const bool unbounded = std::isinf(c.brightness) || c.brightness > 1e20;
                            if (unbounded && g > 0 && c.color.r == 1) {
                                ASSERT_EQ(v, full) << "blend " << c.blend << " at " << x << ", " << y;
                            }
                            if (c.shadow > 1e20 && !blurred && t == 0 && L > 0) {
                                ASSERT_EQ(v, 0);
                            }
                        }
                        ASSERT_EQ(get(*out, x, y, 3), get(*picture, x, y, 3));
                    }
            }
    }
}

} // namespace
