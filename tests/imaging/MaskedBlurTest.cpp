// The engines of the focus and vignette effects against slow references written from their
// definitions: the masked blur composite, the spot matte, the edge map, the masked mix, the
// vignette's surround and the linear-light blur with bloom.

#include "PixelTestImages.h"

#include "imaging/blur/Defocus.h"
#include "imaging/blur/MaskedBlur.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/LinearLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using pixeltest::fullScale;
using pixeltest::get;
using pixeltest::set;

int64_t lumaOf(const fx::Image& image, int x, int y)
{
    auto level = [&](int c) { return std::min<int64_t>(get(image, x, y, c), fullScale(image.bytesPerChannel)); };
    if (image.bytesPerChannel == 2)
        return (9798 * level(0) + 19235 * level(1) + 3735 * level(2)) >> 15;
    return (76 * level(0) + 150 * level(1) + 29 * level(2)) / 255;
}

// The edge map from its definition: Sobel of the luminance, borders replicated, 64-bit sums.
int32_t referenceEdge(const fx::Image& image, int x, int y)
{
    auto L = [&](int i, int j) {
        return lumaOf(image, std::clamp(j, 0, image.width - 1), std::clamp(i, 0, image.height - 1));
    };
    const int i = y, j = x;
    const int64_t gy = 2 * (L(i - 1, j) - L(i + 1, j)) + L(i - 1, j - 1) + L(i - 1, j + 1) - L(i + 1, j - 1) -
                       L(i + 1, j + 1);
    const int64_t gx = 2 * (L(i, j - 1) - L(i, j + 1)) + L(i - 1, j - 1) + L(i + 1, j - 1) - L(i - 1, j + 1) -
                       L(i + 1, j + 1);
    const double m = std::trunc(std::sqrt(static_cast<double>(gx * gx + gy * gy)));
    return static_cast<int32_t>(m * 0.17667844522968199);
}

// A picture of full and 0 in alternating columns and rows: the steepest gradients there are.
fx::ImageRef checker(int w, int h, int bpc)
{
    fx::ImageRef image = fx::makeImage(w, h, 4, bpc);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                set(*image, x, y, c, ((x / 2 + y / 2) % 2) ? fullScale(bpc) : 0);
    return image;
}

// Full where x + y <= 1, else 0: at (1, 1) gx = gy = 3 × full, the steepest corner.
fx::ImageRef corner(int bpc)
{
    fx::ImageRef image = fx::makeImage(3, 3, 4, bpc);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                set(*image, x, y, c, x + y <= 1 ? fullScale(bpc) : 0);
    return image;
}

TEST(EdgeMap, MatchesTheDefinitionWithoutOverflow)
{
    struct Case {
        const char* name;
        int bpc;
        fx::ImageRef picture;
    };
    const Case cases[] = {
        {"noise 8", 1, pixeltest::noise(23, 17, 4, 1, 3)},
        {"noise 16", 2, pixeltest::noise(23, 17, 4, 2, 3)},
        {"checker 8", 1, checker(16, 12, 1)},
        {"checker 16", 2, checker(16, 12, 2)},
        {"flat 16", 2, pixeltest::constant(9, 7, 4, 2, 12345)},
        {"corner 16", 2, corner(2)},
    };
    int32_t largest16 = 0;
    for (const Case& c : cases) {
        const fx::Image& p = *c.picture;
        fx::ImageRef edges = fx::makeImage(p.width, p.height, 1, c.bpc);
        imaging::edgeMap(p, *edges, {0, 0, p.height, p.width});
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                ASSERT_EQ(get(*edges, x, y, 0), referenceEdge(p, x, y)) << c.name << " at " << x << "," << y;
                if (c.bpc == 2)
                    largest16 = std::max(largest16, get(*edges, x, y, 0));
            }
    }
    // The corner reaches gx = gy = 3 × 32768 (E = 24562) and more where borders replicate it; the
    // squares need 64 bits, the result stays within the channel range.
    EXPECT_GE(largest16, 24562);
    EXPECT_LE(largest16, 32768);
}

TEST(EdgeMap, FlatPictureHasNoEdges)
{
    for (int bpc : {1, 2}) {
        fx::ImageRef flat = pixeltest::constant(8, 6, 4, bpc, fullScale(bpc) / 3);
        fx::ImageRef edges = pixeltest::constant(8, 6, 1, bpc, 99);
        imaging::edgeMap(*flat, *edges, {0, 0, 6, 8});
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(get(*edges, x, y, 0), 0) << bpc;
    }
}

TEST(SpotMatte, ZeroAtTheCentreFullAtHalfTheSideTimesSize)
{
    struct Case {
        int bpc;
        double size;
        fx::Point probe;  // image position
        int32_t expected;
    };
    // A 200 × 100 image: D = 100, centre (100, 50).
    const Case cases[] = {
        {1, 1.0, {100, 50}, 0},    {1, 1.0, {150, 50}, 255}, {1, 1.0, {125, 50}, 127}, {1, 0.5, {125, 50}, 255},
        {1, 1.0, {100, 75}, 127},  {1, 5.0, {0, 0}, 114},     {2, 1.0, {125, 50}, 16384}, {2, 1.0, {150, 50}, 32768},
        {2, 5.0, {100, 40}, 1310}, {2, 0.0, {101, 50}, 655}, {1, std::nan(""), {101, 50}, 5},
    };
    for (const Case& c : cases) {
        fx::ImageRef matte = fx::makeImage(200, 100, 1, c.bpc);
        imaging::spotMatte(*matte, {.centerX = 100, .centerY = 50, .diameter = 100, .aspect = 1.0, .size = c.size},
                           {0, 0});
        EXPECT_EQ(get(*matte, c.probe.x, c.probe.y, 0), c.expected)
            << c.bpc << "-byte, size " << c.size << " at " << c.probe.x << "," << c.probe.y;
    }
}

// Positions far outside the image: the 16-bit offsets (× 32768) would overflow 32 bits.
TEST(SpotMatte, FarOffsetsDoNotOverflow)
{
    fx::ImageRef matte = fx::makeImage(6, 4, 1, 2);
    imaging::spotMatte(*matte, {.centerX = 2000000000, .centerY = -2000000000, .diameter = 4, .size = 5.0},
                       {100000, 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(get(*matte, x, y, 0), 32768);
    // The matte's origin places it in the image: a tile whose corner is the centre starts at 0.
    imaging::spotMatte(*matte, {.centerX = 30, .centerY = 40, .diameter = 100, .size = 1.0}, {30, 40});
    EXPECT_EQ(get(*matte, 0, 0, 0), 0);
}

TEST(SpotMatteCache, RebuildsOnlyOnChange)
{
    imaging::SpotMatteCache cache;
    const imaging::SpotSettings spot{.centerX = 3, .centerY = 2, .diameter = 8, .size = 1.0};
    const fx::Image* first = &cache.get(8, 6, false, spot, {0, 0});
    EXPECT_EQ(&cache.get(8, 6, false, spot, {0, 0}), first);
    const fx::Image& moved = cache.get(8, 6, false, spot, {0, 1});
    EXPECT_EQ(get(moved, 3, 1, 0), 0) << "the tile's corner moved the matte";
    imaging::SpotSettings bigger = spot;
    bigger.size = 2.0;
    EXPECT_EQ(get(cache.get(8, 6, false, bigger, {0, 0}), 7, 2, 0), 127);
}

// S = picture × mask (alpha = mask) blurred; out = mul(out, full − S_a) + S_c.
TEST(MaskedBlurComposite, MatchesTheDefinition)
{
    for (int bpc : {1, 2}) {
        const int full = fullScale(bpc);
        fx::ImageRef picture = pixeltest::noise(21, 13, 4, bpc, 5);
        fx::ImageRef mask = pixeltest::noise(21, 13, 1, bpc, 6);
        for (int x = 0; x < 21; ++x) {
            set(*mask, x, 0, 0, 0);
            set(*mask, x, 1, 0, full);
        }
        imaging::SeparableBlur blur;
        blur.setAmounts(3.0f, 2.5f);

        fx::ImageRef spread = pixeltest::copyOf(*picture);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 21; ++x) {
                const int m = get(*mask, x, y, 0);
                for (int c = 0; c < 3; ++c) {
                    const int v = get(*picture, x, y, c);
                    set(*spread, x, y, c, bpc == 2 ? (m * v) >> 15 : m * v / 255);
                }
                set(*spread, x, y, 3, m);
            }
        blur.blurRect(*spread, {0, 0, 13, 21});
        fx::ImageRef expected = pixeltest::copyOf(*picture);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 21; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int keep = full - get(*spread, x, y, 3);
                    const int v = get(*picture, x, y, c);
                    set(*expected, x, y, c,
                        std::min(full, (bpc == 2 ? (v * keep) >> 15 : v * keep / 255) + get(*spread, x, y, c)));
                }

        imaging::maskedBlurComposite(*picture, *mask, {0, 0, 13, 21}, blur);
        EXPECT_TRUE(pixeltest::samePixels(*picture, *expected)) << bpc;
    }
}

// A mask of 0 leaves the picture; a full mask gives the blurred colour.
TEST(MaskedBlurComposite, EmptyAndFullMasks)
{
    for (int bpc : {1, 2}) {
        imaging::SeparableBlur blur;
        blur.setAmounts(4.0f, 4.0f);
        fx::ImageRef source = pixeltest::noise(16, 12, 4, bpc, 9);

        fx::ImageRef picture = pixeltest::copyOf(*source);
        imaging::maskedBlurComposite(*picture, *pixeltest::constant(16, 12, 1, bpc, 0), {0, 0, 12, 16}, blur);
        EXPECT_TRUE(pixeltest::samePixels(*picture, *source)) << bpc;

        imaging::maskedBlurComposite(*picture, *pixeltest::constant(16, 12, 1, bpc, fullScale(bpc)), {0, 0, 12, 16},
                                     blur);
        fx::ImageRef blurred = pixeltest::copyOf(*source);
        blur.blurRect(*blurred, {0, 0, 12, 16});
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(get(*picture, x, y, c), get(*blurred, x, y, c)) << bpc << " " << x << "," << y;
                ASSERT_EQ(get(*picture, x, y, 3), get(*source, x, y, 3)) << "alpha kept";
            }
    }
}

TEST(MaskedMix, Cases)
{
    struct Case {
        int bpc;
        int mask;
        double opacity;
        int base, baseAlpha, top, topAlpha;
        int expected, expectedAlpha;
    };
    const Case cases[] = {
        {1, 0, 1.0, 10, 20, 200, 250, 10, 20},           // c = 0: the base pixel
        {1, 255, 1.0, 10, 20, 200, 250, 200, 20},        // c = full: the top colour, the base alpha
        {1, 128, 1.0, 10, 20, 200, 250, 105, 135},       // (200·128 + 10·127) / 255, alpha mixed too
        {1, 255, 0.5, 10, 20, 200, 250, 104, 134},       // c = mul8(255, 127) = 127
        {1, 255, 2.0, 10, 20, 200, 250, 200, 20},        // opacity limited to 1
        {1, 255, std::nan(""), 10, 20, 200, 250, 10, 20},
        {2, 32768, 1.0, 100, 7, 30000, 32768, 30000, 7},
        {2, 16384, 1.0, 0, 0, 32768, 32768, 16384, 16384},
        {2, 16384, 0.25, 32768, 32768, 0, 0, 28672, 28672},
        {2, 16384, 1.0, 65535, 65535, 65535, 65535, 65535, 65535},  // stored levels beyond full cannot overflow
    };
    for (const Case& c : cases) {
        fx::ImageRef base = fx::makeImage(1, 1, 4, c.bpc), top = fx::makeImage(1, 1, 4, c.bpc);
        fx::ImageRef mask = pixeltest::constant(1, 1, 1, c.bpc, c.mask);
        for (int k = 0; k < 3; ++k) {
            set(*base, 0, 0, k, c.base);
            set(*top, 0, 0, k, c.top);
        }
        set(*base, 0, 0, 3, c.baseAlpha);
        set(*top, 0, 0, 3, c.topAlpha);
        fx::ImageRef dst = fx::makeImage(1, 1, 4, c.bpc);
        imaging::maskedMix(*base, *top, *mask, c.opacity, *dst, {0, 0, 1, 1});
        EXPECT_EQ(get(*dst, 0, 0, 0), c.expected) << c.bpc << " mask " << c.mask << " opacity " << c.opacity;
        EXPECT_EQ(get(*dst, 0, 0, 3), c.expectedAlpha) << c.bpc << " mask " << c.mask << " opacity " << c.opacity;
    }
}

TEST(VignetteComposite, Cases)
{
    struct Case {
        int bpc;
        int shape;
        double colour, opacity;
        int in, blurred;
        int expected;
    };
    const Case cases[] = {
        {1, 255, 1.0, 1.0, 40, 90, 40},      // inside the shape: the input
        {1, 0, 0.0, 0.0, 40, 90, 90},        // outside, no tint: the blurred picture
        {1, 0, 1.0, 1.0, 40, 90, 255},       // outside, full tint: the colour
        {1, 0, 1.0, 0.5, 40, 90, 172},       // o = 127: (255·127 + 90·128) / 255
        {1, 100, 1.0, 0.5, 40, 90, 120},     // (40·100 + 172·155) / 255
        {1, 0, std::nan(""), 2.0, 40, 90, 0},  // colour NaN as 0, opacity limited to full
        {2, 0, 0.5, 0.25, 1000, 9000, 10846},  // d = 8192: (16384·8192 + 9000·24576) / 32768
        {2, 32768, 0.5, 0.25, 1000, 9000, 1000},
        {2, 16384, 0.0, 0.0, 40000, 0, 16384},  // a stored level beyond full reads as full
    };
    for (const Case& c : cases) {
        fx::ImageRef in = pixeltest::constant(1, 1, 4, c.bpc, c.in);
        fx::ImageRef blurred = pixeltest::constant(1, 1, 4, c.bpc, c.blurred);
        set(*blurred, 0, 0, 3, 77);
        fx::ImageRef shape = pixeltest::constant(1, 1, 1, c.bpc, c.shape);
        imaging::vignetteComposite(*in, *blurred, *shape,
                                   {.red = c.colour, .green = c.colour, .blue = c.colour, .opacity = c.opacity},
                                   {0, 0, 1, 1});
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(get(*blurred, 0, 0, k), c.expected) << c.bpc << " shape " << c.shape << " opacity " << c.opacity;
        EXPECT_EQ(get(*blurred, 0, 0, 3), 77) << "alpha kept";
    }
}

// Without a blur and without bloom, a level goes through decode and encode of its width; the bloom
// lifts the encoded colour (not the alpha) by 1 + k, limited to full scale.
TEST(Defocus, RoundTripAndBloomFollowTheTables)
{
    const imaging::LinearLightTables& t = imaging::linearLightTables();
    for (double bloom : {0.0, 0.5, 3.0}) {
        fx::ImageRef eight = fx::makeImage(256, 1, 4, 1);
        for (int v = 0; v < 256; ++v)
            for (int c = 0; c < 4; ++c)
                set(*eight, v, 0, c, v);
        fx::ImageRef sixteen = fx::makeImage(32769, 1, 4, 2);
        for (int v = 0; v <= 32768; ++v)
            for (int c = 0; c < 4; ++c)
                set(*sixteen, v, 0, c, v);
        imaging::SeparableBlur none;
        imaging::Defocus defocus;
        defocus.render(*eight, {0, 0, 1, 256}, none, bloom);
        defocus.render(*sixteen, {0, 0, 1, 32769}, none, bloom);
        for (int v = 0; v < 256; ++v) {
            const int encoded = t.encode8[t.decode8[v]];
            ASSERT_EQ(get(*eight, v, 0, 0), std::min(255, static_cast<int>((1 + bloom) * encoded))) << v;
            ASSERT_EQ(get(*eight, v, 0, 3), encoded) << v;
        }
        for (int v = 0; v <= 32768; ++v) {
            const int encoded = t.encode16[t.decode16[v]];
            ASSERT_EQ(get(*sixteen, v, 0, 2), std::min(32768, static_cast<int>((1 + bloom) * encoded))) << v;
            ASSERT_EQ(get(*sixteen, v, 0, 3), encoded) << v;
        }
    }
}

// A bloom that is no number renders as no bloom.
TEST(Defocus, BloomThatIsNoNumberCountsAsNone)
{
    fx::ImageRef a = pixeltest::noise(9, 5, 4, 1, 2);
    fx::ImageRef b = pixeltest::copyOf(*a);
    imaging::SeparableBlur blur;
    blur.setAmounts(2.0f, 2.0f);
    imaging::Defocus defocus;
    defocus.render(*a, {0, 0, 5, 9}, blur, std::nan(""));
    defocus.render(*b, {0, 0, 5, 9}, blur, 0.0);
    EXPECT_TRUE(pixeltest::samePixels(*a, *b));
}

} // namespace
