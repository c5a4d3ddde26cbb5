#include "imaging/glow/StarMatte.h"

#include "framework/Image.h"
#include "imaging/PixelTestImages.h"
#include "imaging/StarMatteReference.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/Blend.h"
#include "support/AddressSpace.h"
#include "support/PeakMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using pixeltest::get;
using pixeltest::set;
using startest::Canvas;
using startest::canvasOf;
using startest::slowRotate;
using startest::slowStar;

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

TEST(StarMatte, MatchesTheStepsOneByOne)
{
    struct Case {
        int w, h;
        float blurH, blurV;
        int passes;
    };
    const Case cases[] = {
        {29, 21, 6, 6, 1}, {16, 33, 3.5f, 9, 0}, {40, 8, 12, 0, 1}, {3, 3, 4, 4, 1},
        // One pixel and lines one or two pixels wide, both ways.
        {1, 1, 4, 4, 1}, {1, 2, 4, 4, 1}, {2, 1, 4, 4, 1}, {1, 5, 2, 2, 0}, {1, 200, 20, 20, 1}, {200, 1, 20, 20, 1},
        {2, 151, 15.1f, 15.1f, 1}, {151, 2, 0.2f, 15.1f, 1},
        // Long and thin, odd sizes: rays along one direction only, fractional and whole amounts,
        // one to four passes.
        {3, 97, 9.7f, 9.7f, 0}, {97, 3, 0.3f, 0.3f, 3}, {5, 300, 30, 0, 1}, {300, 5, 0, 0.5f, 2},
        {257, 7, 0.7f, 7, 1}, {7, 257, 25.7f, 25.7f, 2},
        // Rays as long as the turned canvas or longer: the window is cut by the line's length.
        {1, 300, 400, 400, 1}, {300, 1, 1000, 1000, 0}, {4, 120, 120, 260, 3}, {23, 19, 90, 90, 1},
    };
    for (const Case& c : cases)
        for (int bpc : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.blurH << ", " << c.blurV << ", "
                                            << c.passes << " extra passes, " << 8 * bpc << "-bit");
            const fx::ImageRef matte = pixeltest::noise(c.w, c.h, 1, bpc, 11);
            const fx::ImageRef star = imaging::starMatte(*matte, c.blurH, c.blurV, c.passes);
            EXPECT_TRUE(pixeltest::samePixels(*star, *slowStar(*matte, c.blurH, c.blurV, c.passes)));
        }
}

// The star matte works in memory of the order of the matte's own, however the matte is shaped: a
// long, thin matte does not turn onto a canvas of its diagonal squared (a 1 x 6000 16-bit matte
// needed about 180 MB, a 6000 x 200 one about 150 MB). Measured in a child process by the growth of
// its peak resident size.
TEST(StarMatte, ThinMattesNeedMemoryInProportion)
{
    // The sanitizers keep freed blocks in quarantine and pad every block: peak sizes mean nothing.
    if (!addresstest::kLimitWorks)
        GTEST_SKIP() << "peak memory is not the program's own under the sanitizers";
    struct Case {
        int w, h, bpc;
    };
    for (const Case c : {Case{1, 6000, 2}, Case{6000, 1, 1}, Case{6000, 200, 2}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", " << 8 * c.bpc << "-bit");
        const fx::ImageRef matte = pixeltest::noise(c.w, c.h, 1, c.bpc, 4);
        // Size 100 of a one-tile run: a tenth of the height, the render's one extra pass.
        const float amount = 0.1f * static_cast<float>(std::max(c.h, 200));
        const long bound = 8 * 1024 + 8 * static_cast<long>(c.w) * c.h * c.bpc / 1024;  // KB
        const long grown = fxtest::peakGrowthKb([&] { imaging::starMatte(*matte, amount, amount, 1); });
        EXPECT_GE(grown, 0) << "the child did not finish";
        EXPECT_LE(grown, bound);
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
