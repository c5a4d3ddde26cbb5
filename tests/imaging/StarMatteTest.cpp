#include "imaging/glow/StarMatte.h"

#include "framework/Image.h"
#include "imaging/PixelTestImages.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/Blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using pixeltest::get;
using pixeltest::set;

// A plain grey canvas for the slow reference.
struct Canvas {
    int w = 0, h = 0;
    std::vector<int32_t> v;
    int32_t& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    int32_t at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

Canvas canvasOf(const fx::Image& image)
{
    Canvas c{image.width, image.height, std::vector<int32_t>(static_cast<std::size_t>(image.width) * image.height)};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            c.at(x, y) = get(image, x, y, 0);
    return c;
}

// One whole-pixel shear, literally: onto a zeroed canvas enlarged by trunc(|f| × extent + 0.999999),
// line i moved by trunc(|f| × i) for f > 0 and by trunc(|f| × (extent - i)) for f < 0.
Canvas shear(const Canvas& c, float f, bool rows)
{
    const float a = std::fabs(f);
    const int extent = rows ? c.h : c.w;
    const int grow = static_cast<int>(a * static_cast<float>(extent) + 0.999999f);
    Canvas o{c.w + (rows ? grow : 0), c.h + (rows ? 0 : grow), {}};
    o.v.assign(static_cast<std::size_t>(o.w) * o.h, 0);
    for (int i = 0; i < extent; ++i) {
        const int by = static_cast<int>(a * static_cast<float>(f > 0 ? i : extent - i));
        if (rows)
            for (int x = 0; x < c.w; ++x)
                o.at(x + by, i) = c.at(x, i);
        else
            for (int y = 0; y < c.h; ++y)
                o.at(i, y + by) = c.at(i, y);
    }
    return o;
}

// The rotation as written: the angle wrapped step by step, the factors in single precision, three
// shears through whole canvases.
Canvas slowRotate(const Canvas& c, float degrees)
{
    float s = -degrees;
    while (s < -45.0f)
        s += 360.0f;
    while (s > 45.0f)
        s -= 90.0f;
    const float t = -std::tan(s * 0.008726646f);
    const float sigma = std::sin(s * 0.017453292f);
    if (t == 0.0f || sigma == 0.0f)
        return c;
    return shear(shear(shear(c, t, true), sigma, false), t, true);
}

bool sameAs(const fx::Image& image, const Canvas& c)
{
    if (image.width != c.w || image.height != c.h)
        return false;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (get(image, x, y, 0) != c.at(x, y))
                return false;
    return true;
}

struct Turn {
    int w, h;
    float degrees;
};

// Both signs, both directions of the wrap (below -45 and above 45), odd and one-pixel sizes.
const Turn kTurns[] = {
    {23, 17, 45.0f},  {23, 17, -45.0f}, {17, 23, 30.0f},  {31, 9, -12.5f}, {9, 31, 100.0f},
    {12, 12, 135.0f}, {12, 12, -200.0f}, {1, 5, 45.0f},   {5, 1, -45.0f},  {40, 3, 405.0f},
    {7, 7, 44.0f},    {7, 7, 46.0f},
};

TEST(RotateGrey, MatchesThreeLiteralShears)
{
    for (const Turn& turn : kTurns)
        for (int bpc : {1, 2}) {
            SCOPED_TRACE(testing::Message() << turn.w << "x" << turn.h << " by " << turn.degrees << ", "
                                            << 8 * bpc << "-bit");
            const fx::ImageRef grey = pixeltest::noise(turn.w, turn.h, 1, bpc, 3);
            const fx::ImageRef turned = imaging::rotateGrey(*grey, turn.degrees);
            const Canvas expected = slowRotate(canvasOf(*grey), turn.degrees);
            EXPECT_TRUE(sameAs(*turned, expected)) << "got " << turned->width << "x" << turned->height
                                                   << ", expected " << expected.w << "x" << expected.h;
        }
}

TEST(RotateGrey, WrapsTheAngleAndLeavesQuarterTurnsUnchanged)
{
    const fx::ImageRef grey = pixeltest::noise(19, 11, 1, 1, 8);
    // 90 wraps to 0 and 0 has no shear at all: the picture comes back as it is.
    for (float degrees : {0.0f, 90.0f, -90.0f, 180.0f, 360.0f}) {
        const fx::ImageRef same = imaging::rotateGrey(*grey, degrees);
        EXPECT_TRUE(pixeltest::samePixels(*same, *grey)) << degrees;
    }
    // 100 wraps to 10 (s = -100 + 360 - 3 x 90 = -10), 405 to 45.
    EXPECT_TRUE(pixeltest::samePixels(*imaging::rotateGrey(*grey, 100.0f), *imaging::rotateGrey(*grey, 10.0f)));
    EXPECT_TRUE(pixeltest::samePixels(*imaging::rotateGrey(*grey, 405.0f), *imaging::rotateGrey(*grey, 45.0f)));
    // Angles no rotation can use leave the picture as it is.
    for (float degrees : {NAN, INFINITY, -INFINITY})
        EXPECT_TRUE(pixeltest::samePixels(*imaging::rotateGrey(*grey, degrees), *grey));
    const fx::ImageRef far = imaging::rotateGrey(*grey, 1.0e30f);
    EXPECT_GE(far->width, grey->width);
}

TEST(RotateGrey, QuarterOfATurnMovesAPointAlongTheDiagonal)
{
    // A single point at the centre of a 21 x 21 square: after the turn it is still one point, and
    // the canvas has grown on both axes.
    const fx::ImageRef grey = pixeltest::constant(21, 21, 1, 1, 0);
    set(*grey, 10, 10, 0, 200);
    const fx::ImageRef turned = imaging::rotateGrey(*grey, 45.0f);
    EXPECT_GT(turned->width, 21);
    EXPECT_GT(turned->height, 21);
    int points = 0;
    for (int y = 0; y < turned->height; ++y)
        for (int x = 0; x < turned->width; ++x)
            points += get(*turned, x, y, 0) == 200;
    EXPECT_EQ(points, 1);
}

TEST(CenterCopy, CopiesTheCentredOverlap)
{
    struct Case {
        int dw, dh, sw, sh;
    };
    // Larger, smaller and mixed in the two directions, odd differences rounding down.
    for (const Case c : {Case{5, 4, 9, 7}, Case{9, 7, 5, 4}, Case{6, 8, 9, 3}, Case{4, 4, 4, 4}}) {
        SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " <- " << c.sw << "x" << c.sh);
        const fx::ImageRef dst = pixeltest::constant(c.dw, c.dh, 1, 2, 7);
        const fx::ImageRef src = pixeltest::noise(c.sw, c.sh, 1, 2, 4);
        imaging::centerCopy(*dst, *src);
        const int ox = c.sw >= c.dw ? (c.sw - c.dw) / 2 : -((c.dw - c.sw) / 2);
        const int oy = c.sh >= c.dh ? (c.sh - c.dh) / 2 : -((c.dh - c.sh) / 2);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const int sx = x + ox, sy = y + oy;
                const bool inside = sx >= 0 && sx < c.sw && sy >= 0 && sy < c.sh;
                ASSERT_EQ(get(*dst, x, y, 0), inside ? get(*src, sx, sy, 0) : 7) << x << "," << y;
            }
    }
}

// The screen the star matte joins its parts with, as full - (full - a)(full - b) / full: every pair of
// 8-bit levels, and 16-bit levels in steps that reach both ends.
TEST(StarMatte, ScreenOfTwoGreyImages)
{
    for (int bpc : {1, 2}) {
        const int full = pixeltest::fullScale(bpc);
        const int step = bpc == 1 ? 1 : 257;
        const int n = (full + step - 1) / step + 1;
        const fx::ImageRef first = fx::makeImage(n, n, 1, bpc);
        const fx::ImageRef second = fx::makeImage(n, n, 1, bpc);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                set(*first, x, y, 0, std::min(full, x * step));
                set(*second, x, y, 0, std::min(full, y * step));
            }
        imaging::combineImages(static_cast<int32_t>(imaging::BlendMode::Screen), *first, *second);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int a = std::min(full, x * step), b = std::min(full, y * step);
                ASSERT_EQ(get(*second, x, y, 0), full - (full - a) * (full - b) / full) << a << "," << b;
            }
    }
}

// The star matte step by step through the public pieces and the slow rotation.
fx::ImageRef slowStar(const fx::Image& matte, float h, float v, int passes)
{
    auto blurred = [&](const fx::Image& grey, float bh, float bv) {
        fx::ImageRef copy = pixeltest::copyOf(grey);
        imaging::SeparableBlur blur;
        blur.setAmounts(bh, bv);
        blur.setPasses(passes);
        blur.blurRect(*copy, {0, 0, copy->height, copy->width});
        return copy;
    };
    auto imageOf = [&](const Canvas& c) {
        fx::ImageRef image = fx::makeImage(c.w, c.h, 1, matte.bytesPerChannel);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                set(*image, x, y, 0, c.at(x, y));
        return image;
    };
    constexpr int32_t screen = static_cast<int32_t>(imaging::BlendMode::Screen);
    fx::ImageRef a = blurred(matte, h, 0);
    imaging::combineImages(screen, *blurred(matte, 0, v), *a);
    const fx::ImageRef r = imageOf(slowRotate(canvasOf(matte), 45.0f));
    fx::ImageRef c = blurred(*r, h, 0);
    imaging::combineImages(screen, *blurred(*r, 0, v), *c);
    const fx::ImageRef back = imageOf(slowRotate(canvasOf(*c), -45.0f));
    fx::ImageRef frame = pixeltest::constant(matte.width, matte.height, 1, matte.bytesPerChannel, 0);
    imaging::centerCopy(*frame, *back);
    imaging::combineImages(screen, *frame, *a);
    return a;
}

TEST(StarMatte, MatchesTheStepsOneByOne)
{
    struct Case {
        int w, h;
        float blurH, blurV;
        int passes;
    };
    for (const Case c : {Case{29, 21, 6, 6, 1}, Case{16, 33, 3.5f, 9, 0}, Case{40, 8, 12, 0, 1}, Case{3, 3, 4, 4, 1}})
        for (int bpc : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", " << 8 * bpc << "-bit");
            const fx::ImageRef matte = pixeltest::noise(c.w, c.h, 1, bpc, 11);
            const fx::ImageRef star = imaging::starMatte(*matte, c.blurH, c.blurV, c.passes);
            EXPECT_TRUE(pixeltest::samePixels(*star, *slowStar(*matte, c.blurH, c.blurV, c.passes)));
        }
}

TEST(StarMatte, APointBecomesAFourPointedStar)
{
    const fx::ImageRef matte = pixeltest::constant(41, 41, 1, 1, 0);
    set(*matte, 20, 20, 0, 255);
    const fx::ImageRef star = imaging::starMatte(*matte, 16, 16, 1);
    // Light along the row and the column through the point.
    for (int d : {4, 6, 8}) {
        EXPECT_GT(get(*star, 20 + d, 20, 0), 0) << d;
        EXPECT_GT(get(*star, 20 - d, 20, 0), 0) << d;
        EXPECT_GT(get(*star, 20, 20 + d, 0), 0) << d;
        EXPECT_GT(get(*star, 20, 20 - d, 0), 0) << d;
    }
    // Light in each quadrant well off both axes (the diagonal rays: the turn there and back with
    // whole-pixel shears and a centred cut moves their crossing a few pixels off the point), and none
    // between the rays.
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            int diagonal = 0;
            for (int d = 8; d <= 12; ++d)
                for (int e = -6; e <= 6; ++e)
                    diagonal += get(*star, 20 + sx * d, 20 + sy * (d + e), 0) > 0;
            EXPECT_GT(diagonal, 0) << sx << "," << sy;
            EXPECT_EQ(get(*star, 20 + sx * 12, 20 + sy * 4, 0), 0) << sx << "," << sy;
            EXPECT_EQ(get(*star, 20 + sx * 4, 20 + sy * 12, 0), 0) << sx << "," << sy;
        }
}

TEST(StarMatte, NoBlurGivesTheMatte)
{
    const fx::ImageRef matte = pixeltest::noise(13, 9, 1, 2, 5);
    EXPECT_TRUE(pixeltest::samePixels(*imaging::starMatte(*matte, 0, 0, 1), *matte));
    EXPECT_TRUE(pixeltest::samePixels(*imaging::starMatte(*matte, NAN, -1, 1), *matte));
}

} // namespace
