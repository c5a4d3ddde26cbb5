// The gradient mask and its geometry, the colour ramp, the mask helpers and the tint, against
// references written from their definitions, in 8 and 16 bits.

#include "imaging/gradient/Gradient.h"
#include "imaging/gradient/Tint.h"

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "imaging/PixelTestImages.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/transform/QuadMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using imaging::GradientDirection;
using imaging::GradientSettings;
using imaging::TintMode;
using pixeltest::get;
using pixeltest::set;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each typed test runs once with 8-bit and once with 16-bit channel traits. Traits::bytes sizes
// the test images, and Traits::fullScale is the top level that every expected value is scaled to.
template <class T>
struct GradientWidths : ::testing::Test {};
using Widths = ::testing::Types<fx::Channel8, fx::Channel16>;
TYPED_TEST_SUITE(GradientWidths, Widths);

// The default corners of a w x h picture: its own frame.
GradientSettings frame(int w, int h, double size = 1.0, GradientDirection d = GradientDirection::TopToBottom)
{
    // The corners run top-left, top-right, bottom-right, bottom-left in pixel coordinates. A size
    // of 1.0 is what the comments call Size 100. The direction is stored as its integer value.
    GradientSettings s;
    s.corners = {{{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}}};
    s.size = size;
    s.direction = static_cast<int32_t>(d);
    return s;
}

template <class Traits>
fx::ImageRef maskOf(int w, int h, const GradientSettings& s)
{
    // The mask is filled with 7 first, so that a pixel the drawing skips shows up as a wrong value
    // rather than passing by chance. The rect is {top, left, bottom, right}.
    fx::ImageRef mask = pixeltest::constant(w, h, 1, Traits::bytes, 7);  // drawn over, whatever it held
    imaging::makeGradientMask(*mask, s, {0, 0, h, w});
    return mask;
}

// ---- Geometry and mask ---------------------------------------------------------------------------

// Over its own frame at Size 100 the map is u = x / w, v = y / h: the first row (or column) is full
// and the last one about full / h.
TYPED_TEST(GradientWidths, DefaultCornersRampAcrossTheFrame)
{
    using Traits = TypeParam;
    constexpr int w = 24, h = 10;
    const auto full = static_cast<float>(Traits::fullScale);
    // Directions 0 and 1 ramp along v (rows) and 2 and 3 along u (columns). Even directions fall
    // as full * (1 - t) and odd ones rise as full * t. The float arithmetic and the truncating
    // cast mirror the code under test, so the match must be exact.
    for (int d = 0; d < 4; ++d) {
        const fx::ImageRef mask = maskOf<Traits>(w, h, frame(w, h, 1.0, static_cast<GradientDirection>(d)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
                const float t = d < 2 ? v : u;
                const auto want = static_cast<int32_t>(full * (d % 2 == 0 ? 1.0f - t : t));
                ASSERT_EQ(get(*mask, x, y, 0), want) << "direction " << d << " at " << x << "," << y;
            }
    }
    const fx::ImageRef down = maskOf<Traits>(w, h, frame(w, h));
    EXPECT_EQ(get(*down, 5, 0, 0), Traits::fullScale);
    // With h = 10 the last row has v = 0.9f, so the level is full * 0.1f truncated: 25 in 8 bits
    // and 6553 in 16 bits. That is full / h within one level, as the next check states.
    EXPECT_EQ(get(*down, 5, h - 1, 0), static_cast<int32_t>(full * (1.0f - 0.9f)));
    EXPECT_NEAR(get(*down, 5, h - 1, 0), Traits::fullScale / h, 1);
}

// A mask drawn for a band holds the band's rows of the whole picture's mask (bounds place it).
TYPED_TEST(GradientWidths, BandsDrawTheirPartOfTheWholeMask)
{
    using Traits = TypeParam;
    // RightToLeft at size 0.7. Moving only the top-right corner makes the quad non-affine, so the
    // band test covers the projective case.
    GradientSettings s = frame(20, 12, 0.7, GradientDirection::RightToLeft);
    s.corners[1] = {17.5, 2.25};  // a perspective quadrilateral
    const fx::ImageRef whole = maskOf<Traits>(20, 12, s);
    fx::ImageRef band = pixeltest::constant(20, 4, 1, Traits::bytes, 0);
    // The band's bounds place its four local rows at rows 5..8 of the whole picture. The rect
    // passed to makeGradientMask stays in the band's own coordinates, so local row y must equal
    // row y + 5 of the whole mask.
    band->bounds = {5, 0, 9, 20};
    imaging::makeGradientMask(*band, s, {0, 0, 4, 20});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(get(*band, x, y, 0), get(*whole, x, y + 5, 0)) << x << "," << y;
}

TYPED_TEST(GradientWidths, SizeNarrowsOrWidensTheTransition)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    constexpr int w = 8, h = 40;
    // Size 199: the source rectangle spans 0.495..0.505, so the mask stays within a percent of half.
    const fx::ImageRef flat = maskOf<Traits>(w, h, frame(w, h, 1.99));
    for (int y = 0; y < h; ++y)
        ASSERT_NEAR(get(*flat, 0, y, 0), full / 2, full * 0.0051 + 1) << y;
    // Size 1: full above a quarter of the height, 0 below three quarters, half in the middle.
    const fx::ImageRef steep = maskOf<Traits>(w, h, frame(w, h, 0.01));
    for (int y = 0; y <= 9; ++y)
        ASSERT_EQ(get(*steep, 3, y, 0), full) << y;
    for (int y = 31; y < h; ++y)
        ASSERT_EQ(get(*steep, 3, y, 0), 0) << y;
    EXPECT_NEAR(get(*steep, 3, h / 2, 0), full / 2, full * 0.01);
}

// The size margin e = (1 - size) / 2 is formed in double from the double size; only the corners -e
// and 1 + e handed to the single-precision map are rounded to float. At these sizes rounding the size
// to float first moves a corner by a float step, and with it some samples of the mask.
TYPED_TEST(GradientWidths, SizeMarginIsFormedInDouble)
{
    using Traits = TypeParam;
    const auto full = static_cast<float>(Traits::fullScale);
    // A trapezoid (the projective map), where a corner one float step away moves these samples.
    struct Case {
        int bytes, w, h;
        double size;
    };
    // Each case runs only for the channel width in its first field. Each case is one where
    // computing the margin in float moves at least one sample.
    const Case cases[] = {{1, 400, 300, 1.33}, {2, 400, 300, 0.33}, {2, 400, 300, 1.33}, {2, 97, 611, 0.77}};
    for (const Case& c : cases) {
        if (c.bytes != Traits::bytes)
            continue;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", size " << c.size);
        const int w = c.w, h = c.h;
        GradientSettings s = frame(w, h, c.size);
        // Widening the top-right corner and raising the bottom-right one turns the frame into a
        // trapezoid, so the map has a non-trivial perspective row.
        s.corners[1].x = w + 9.5;
        s.corners[2].y = h - 13.25;
        imaging::Quad quad;
        for (int k = 0; k < 4; ++k)
            quad[k] = {static_cast<float>(s.corners[k].x), static_cast<float>(s.corners[k].y)};
        // The mask of the map onto the square (lo, lo)..(hi, hi), top to bottom, from its definition.
        auto maskFor = [&](float lo, float hi) {
            // The expected mask uses the same float projective matrix the mask code is built on.
            // It is applied as a row vector: column 1 gives the v numerator and column 2 the
            // homogeneous divisor.
            const imaging::Matrix3 m = *imaging::quadToRect(quad, lo, lo, hi, hi);
            std::vector<int32_t> levels;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto px = static_cast<float>(x), py = static_cast<float>(y);
                    const float v = px * m.m[0][1] + py * m.m[1][1] + m.m[2][1];
                    const float d = px * m.m[0][2] + py * m.m[1][2] + m.m[2][2];
                    // This clamps t to [0, 1]. A NaN quotient fails the first comparison and so
                    // gives 0.
                    const float t = v / d > 0 ? (v / d < 1 ? v / d : 1.0f) : 0.0f;
                    levels.push_back(static_cast<int32_t>(full * (1.0f - t)));
                }
            return levels;
        };
        // The margin is formed in double and rounded to float only as the corners -e and 1 + e.
        // This is the reference the mask must match exactly.
        const double e = (1 - c.size) / 2;
        const std::vector<int32_t> want = maskFor(static_cast<float>(-e), static_cast<float>(1 + e));
        // The same margin computed from the size already rounded to float. The mask must differ
        // from this version somewhere.
        const float eFloat = (1.0f - static_cast<float>(c.size)) / 2.0f;
        const std::vector<int32_t> sizeInFloat = maskFor(-eFloat, 1.0f + eFloat);
        const fx::ImageRef mask = maskOf<Traits>(w, h, s);
        int moved = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int32_t level = want[static_cast<std::size_t>(y * w + x)];
                ASSERT_EQ(get(*mask, x, y, 0), level) << x << "," << y;
                moved += level != sizeInFloat[static_cast<std::size_t>(y * w + x)];
            }
        // If no sample differed, the test could not tell the two ways of forming the margin apart,
        // and the exact match above would prove nothing.
        EXPECT_GT(moved, 0);
    }
}

TYPED_TEST(GradientWidths, DegenerateGeometryGivesAnAllZeroMask)
{
    using Traits = TypeParam;
    constexpr int w = 9, h = 7;
    GradientSettings coincident = frame(w, h);
    // All four corners coincide, so the quad has no area.
    coincident.corners = {{{4, 3}, {4, 3}, {4, 3}, {4, 3}}};
    GradientSettings onALine = frame(w, h);
    // All four corners lie on the line y = x / 3, so the quad again has no area.
    onALine.corners = {{{0, 0}, {3, 1}, {6, 2}, {9, 3}}};
    // Size 2 makes lo = hi = 0.5, so the target square has no width.
    GradientSettings noArea = frame(w, h, 2.0);  // e = -0.5: the source rectangle has no width
    GradientSettings notANumber = frame(w, h);
    notANumber.corners[2] = {kNaN, 1};
    // A margin near -5e299 overflows when the corners are rounded to float.
    GradientSettings huge = frame(w, h, 1e300);
    GradientSettings farAway = frame(w, h);
    // This case is not in the rejected list. It is only checked for staying within range.
    farAway.corners = {{{1e9 * w, 1e9 * h}, {-1e9 * w, 1e9 * h}, {1e9 * w, -1e9 * h}, {-1e9 * w, 0}}};
    for (const GradientSettings& s : {coincident, onALine, noArea, notANumber, huge}) {
        imaging::GradientMap map;
        // GradientMap::set reports failure for each of these settings. The mask drawn from them
        // must then be zero everywhere, overwriting the 7 it was filled with.
        EXPECT_FALSE(map.set(s));
        const fx::ImageRef mask = maskOf<Traits>(w, h, s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(get(*mask, x, y, 0), 0) << x << "," << y;
    }
    // Far outside the image the map may hold, but every value stays a level.
    const fx::ImageRef far = maskOf<Traits>(w, h, farAway);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_LE(get(*far, x, y, 0), Traits::fullScale);
}

TEST(GradientMap, AParallelogramMapsAffinely)
{
    // Upper edge (10, 0)-(30, 0), lower edge (0, 20)-(20, 20): pixel (x, y) lies at v = y / 20 and
    // u = (x - 10 + y / 2) / 20.
    GradientSettings s;
    // A parallelogram: each row is the top edge shifted left by y / 2. For example, (13, 8) gives
    // u = (13 - 10 + 4) / 20 = 0.35.
    s.corners = {{{10, 0}, {30, 0}, {20, 20}, {0, 20}}};
    imaging::GradientMap map;
    ASSERT_TRUE(map.set(s));
    for (int y = 0; y <= 20; y += 4)
        for (int x = 0; x <= 30; x += 3) {
            const auto uv = map.at(x, y);
            // The expected u is clamped because points left of the slanted edge, such as (0, 0)
            // with u = -0.5, come back as 0. v needs no clamp because y never exceeds 20.
            const double u = std::clamp((x - 10 + y / 2.0) / 20, 0.0, 1.0), v = y / 20.0;
            ASSERT_NEAR(uv.u, u, 1e-6) << x << "," << y;
            ASSERT_NEAR(uv.v, v, 1e-6) << x << "," << y;
        }
}

TEST(GradientMap, ATrapezoidIsSeenInPerspective)
{
    // A narrow far edge at the top: the corners map onto the unit square's corners, and the middle of
    // the frame lies beyond the middle of the ramp.
    GradientSettings s;
    s.corners = {{{40, 0}, {60, 0}, {100, 100}, {0, 100}}};
    imaging::GradientMap map;
    ASSERT_TRUE(map.set(s));
    // These are the same four corners as the settings, in the same order. Each should land on the
    // matching unit-square corner.
    const int corners[4][2] = {{40, 0}, {60, 0}, {100, 100}, {0, 100}};
    const float want[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        const auto uv = map.at(corners[k][0], corners[k][1]);
        EXPECT_NEAR(uv.u, want[k][0], 1e-5) << k;
        EXPECT_NEAR(uv.v, want[k][1], 1e-5) << k;
    }
    // The side edges meet at (50, -25), on the horizon y = -25: along a row u is linear,
    // u = 0.5 + (x - 50) / (20 + 0.8 y), and down the middle v = 1.25 y / (y + 25), past 0.5 at mid-height.
    EXPECT_NEAR(map.at(50, 50).u, 0.5, 1e-5);
    // At y = 50 the row spans 20 + 0.8 * 50 = 60 pixels, so x = 35 gives u = 0.5 - 15 / 60 = 0.25.
    EXPECT_NEAR(map.at(35, 50).u, 0.25, 1e-5);
    EXPECT_NEAR(map.at(50, 25).v, 0.625, 1e-5);
    // 1.25 * 50 / 75 is about 0.833, well past 0.5, which is the perspective the test name
    // describes.
    EXPECT_NEAR(map.at(50, 50).v, 1.25 * 50 / 75, 1e-5);
}

// ---- Colour ramp -----------------------------------------------------------------------------------

TYPED_TEST(GradientWidths, ColorRampLaysTheColoursAlongTheDirection)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    constexpr int w = 6, h = 10;
    // The stops are opaque red, half-transparent orange and transparent yellow, so each of the
    // four channels takes a different path along the ramp.
    const imaging::RampColor colours[] = {{1, 0, 0, 1}, {1, 0.5, 0, 0.5}, {1, 1, 0, 0}};
    // Each stop channel becomes a level by truncation before the interpolation, matching the code
    // under test.
    auto level = [](double v) { return static_cast<int32_t>(v * full); };
    for (int d = 0; d < 4; ++d) {
        fx::ImageRef ramp = pixeltest::constant(w, h, 4, Traits::bytes, 9);
        imaging::makeColorRamp(*ramp, colours, frame(w, h, 1.0, static_cast<GradientDirection>(d)), {0, 0, h, w});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
                // With three stops there are two segments, so t in [0, 1) is scaled to [0, 2). k
                // is the segment and f the fraction within it. Odd directions read the stops from
                // the far end.
                float t = (d < 2 ? v : u) * 2;
                const bool reverse = d % 2 == 1;
                const int k = std::min(static_cast<int>(t), 2);
                const float f = t - static_cast<float>(k);
                const imaging::RampColor& a = colours[reverse ? 2 - k : k];
                const imaging::RampColor& b = colours[reverse ? 2 - std::min(k + 1, 2) : std::min(k + 1, 2)];
                const double av[4] = {a.r, a.g, a.b, a.a}, bv[4] = {b.r, b.g, b.b, b.a};
                for (int c = 0; c < 4; ++c) {
                    // The interpolation is done in float between integer levels and then
                    // truncated. For example, at y = 5 top to bottom, t = 1.0 gives k = 1 and f =
                    // 0, which is exactly the second stop.
                    const auto want = static_cast<int32_t>((1.0f - f) * static_cast<float>(level(av[c])) +
                                                           f * static_cast<float>(level(bv[c])));
                    ASSERT_EQ(get(*ramp, x, y, c), want) << "direction " << d << " at " << x << "," << y << " c " << c;
                }
            }
    }
    // Top-to-bottom: the first row is the first colour, the middle row the second, exactly.
    fx::ImageRef ramp = pixeltest::constant(w, h, 4, Traits::bytes, 9);
    imaging::makeColorRamp(*ramp, colours, frame(w, h), {0, 0, h, w});
    EXPECT_EQ(get(*ramp, 2, 0, 0), full);
    EXPECT_EQ(get(*ramp, 2, 0, 1), 0);
    EXPECT_EQ(get(*ramp, 2, 0, 3), full);
    EXPECT_EQ(get(*ramp, 2, h / 2, 1), level(0.5));
    EXPECT_EQ(get(*ramp, 2, h / 2, 3), level(0.5));
    // One colour paints everything; none leaves zeros.
    imaging::makeColorRamp(*ramp, std::span(colours, 1), frame(w, h), {0, 0, h, w});
    EXPECT_EQ(get(*ramp, 5, 9, 0), full);
    EXPECT_EQ(get(*ramp, 5, 9, 3), full);
    // An empty span writes zeros over the previous contents rather than leaving them.
    imaging::makeColorRamp(*ramp, {}, frame(w, h), {0, 0, h, w});
    EXPECT_EQ(get(*ramp, 5, 9, 0), 0);
}

// ---- Mask helpers ----------------------------------------------------------------------------------

TYPED_TEST(GradientWidths, BlendByMask)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    // All three images are distinct noise. Pixels (0,0) and (1,0) are forced to the two ends of
    // the mask so the endpoint checks below are exact.
    const fx::ImageRef unprocessed = pixeltest::noise(13, 3, 4, Traits::bytes, 1);
    const fx::ImageRef processed = pixeltest::noise(13, 3, 4, Traits::bytes, 2);
    fx::ImageRef mask = pixeltest::noise(13, 3, 1, Traits::bytes, 3);
    set(*mask, 0, 0, 0, 0);
    set(*mask, 1, 0, 0, full);
    // dst starts as a copy of processed, so its alpha already holds processed's alpha. The later
    // alpha check proves that blendByMask leaves alpha alone.
    fx::ImageRef dst = pixeltest::copyOf(*processed);
    imaging::blendByMask(*unprocessed, *processed, *mask, *dst, {0, 0, 3, 13});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) {
            const int32_t m = get(*mask, x, y, 0);
            for (int c = 0; c < 3; ++c) {
                const int32_t u = get(*unprocessed, x, y, c), p = get(*processed, x, y, c);
                // The colour channels use an integer mix weighted by the mask out of full,
                // truncated by integer division.
                ASSERT_EQ(get(*dst, x, y, c), (p * m + u * (full - m)) / full) << x << "," << y;
            }
            ASSERT_EQ(get(*dst, x, y, 3), get(*processed, x, y, 3)) << "alpha of dst is not written";
        }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(get(*dst, 0, 0, c), get(*unprocessed, 0, 0, c));
        EXPECT_EQ(get(*dst, 1, 0, c), get(*processed, 1, 0, c));
    }
}

TYPED_TEST(GradientWidths, NDDarken)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    // Pixels (0,0) and (1,0) get a full and a zero mask to check the two ends of the amount.
    const fx::ImageRef source = pixeltest::noise(11, 2, 4, Traits::bytes, 8);
    fx::ImageRef mask = pixeltest::noise(11, 2, 1, Traits::bytes, 9);
    set(*mask, 0, 0, 0, full);
    set(*mask, 1, 0, 0, 0);
    // Amount 1 under a full mask: black; under no mask: untouched.
    fx::ImageRef image = pixeltest::copyOf(*source);
    // Amount 1.0 under a full mask must give black, and a zero mask must leave the pixel exactly
    // as it was.
    imaging::ndDarken(*image, *mask, {0, 0, 2, 11}, 1.0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(get(*image, 0, 0, c), 0);
        EXPECT_EQ(get(*image, 1, 0, c), get(*source, 1, 0, c));
    }
    image = pixeltest::copyOf(*source);
    imaging::ndDarken(*image, *mask, {0, 0, 2, 11}, 0.5);
    // The amount becomes a level by truncation. The transmission is full minus the product of mask
    // and amount, and each colour channel is scaled by it.
    const auto k = static_cast<int32_t>(0.5 * full);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 11; ++x) {
            const int32_t m = get(*mask, x, y, 0);
            const int32_t t = full - imaging::mul<Traits>(m, k);
            for (int c = 0; c < 3; ++c) {
                const int32_t v = get(*source, x, y, c);
                // A zero mask is expected to skip the pixel entirely, giving the source value
                // rather than the product of v and full.
                ASSERT_EQ(get(*image, x, y, c), m == 0 ? v : imaging::mul<Traits>(v, t)) << x << "," << y;
            }
            ASSERT_EQ(get(*image, x, y, 3), get(*source, x, y, 3));
        }
}

TYPED_TEST(GradientWidths, MaskProductAndHighlightMatte)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    const fx::ImageRef picture = pixeltest::noise(10, 3, 4, Traits::bytes, 12);
    // The rect {1, 2, 3, 9} covers rows 1..2 and columns 2..8. The matte holds the highlight key
    // of each pixel's luma there and 0 everywhere else.
    const fx::ImageRef matte = imaging::highlightMatte(*picture, {1, 2, 3, 9});
    const auto* key = imaging::highlightKey<Traits>();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = y >= 1 && x >= 2 && x < 9;
            const int32_t l = imaging::luma<Traits>(get(*picture, x, y, 0), get(*picture, x, y, 1), get(*picture, x, y, 2));
            ASSERT_EQ(get(*matte, x, y, 0), inside ? key[l] : 0) << x << "," << y;
        }
    fx::ImageRef white = pixeltest::constant(2, 1, 4, Traits::bytes, full);
    // A white pixel has full luma, and the key maps it to full.
    EXPECT_EQ(get(*imaging::highlightMatte(*white, {0, 0, 1, 2}), 1, 0, 0), full);

    const fx::ImageRef m = pixeltest::noise(10, 3, 1, Traits::bytes, 13);
    const fx::ImageRef g = pixeltest::noise(10, 3, 1, Traits::bytes, 14);
    fx::ImageRef dst = pixeltest::constant(10, 3, 1, Traits::bytes, 0);
    // The amounts include 0, so that nothing is spared and dst = mul(full, g). They also include
    // 7, where the product of amount and mask exceeds full and must be capped, so the spared share
    // never exceeds full.
    for (double a : {0.0, 0.35, 1.0, 7.0}) {
        imaging::maskProduct(*m, *g, *dst, {0, 0, 3, 10}, a);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x) {
                const auto spared = std::min(static_cast<int32_t>(a * get(*m, x, y, 0)), full);
                ASSERT_EQ(get(*dst, x, y, 0), imaging::mul<Traits>(full - spared, get(*g, x, y, 0)))
                    << a << " at " << x << "," << y;
            }
    }
}

// ---- Tint --------------------------------------------------------------------------------------

// The tint of one pixel, from the definition.
template <class Traits>
std::array<int32_t, 3> tintedPixel(const std::array<int32_t, 3>& c, imaging::Hsv tint, TintMode mode, int32_t w)
{
    // Reference tint: the pixel goes to float HSV. A colour is then rebuilt from the tint's hue,
    // the pixel's value and the saturation of either the pixel (Replace) or the tint. That colour
    // is mixed with the pixel by w out of full. HSV and HLS share this step and differ only in the
    // highlight handling done by the callers.
    constexpr int32_t full = Traits::fullScale;
    constexpr float inv = imaging::kInvFullScale<Traits>;
    const imaging::Hsv p = imaging::rgbToHsv(c[0] * inv, c[1] * inv, c[2] * inv);
    const imaging::RgbF t = imaging::hsvToRgb(tint.h, mode == TintMode::Replace ? p.s : tint.s, p.v);
    const float tc[3] = {t.r, t.g, t.b};
    std::array<int32_t, 3> out{};
    for (int k = 0; k < 3; ++k)
        out[k] = ((full - w) * c[k] + w * static_cast<int32_t>(static_cast<float>(full) * tc[k])) / full;
    return out;
}

imaging::Hsv hsvOf(fx::ColorD c)
{
    return imaging::rgbToHsv(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b));
}

std::array<int32_t, 3> rgbAt(const fx::Image& image, int x, int y)
{
    return {get(image, x, y, 0), get(image, x, y, 1), get(image, x, y, 2)};
}

// One tint setting: colour, mode, opacity (0..1) and highlight protection (0..1).
struct TintCase {
    fx::ColorD colour;
    TintMode mode;
    double opacity;
    double highlights;
};
// The cases cover each mode, partial opacities, zero and partial highlights, and a grey tint
// colour with zero saturation.
const TintCase kTintCases[] = {
    {{1.0, 0.6, 0.39}, TintMode::HLS, 1.0, 1.0},  {{1.0, 0.6, 0.39}, TintMode::HLS, 0.45, 0.5},
    {{0.0, 0.0, 1.0}, TintMode::HSV, 0.8, 1.0},   {{0.0, 0.0, 1.0}, TintMode::Replace, 1.0, 1.0},
    {{0.2, 0.9, 0.1}, TintMode::Replace, 0.3, 0.0}, {{0.5, 0.5, 0.5}, TintMode::HSV, 1.0, 0.0},
    {{0.5, 0.5, 0.5}, TintMode::HLS, 0.66, 0.25},
};

TYPED_TEST(GradientWidths, TintByColorMatchesTheDefinition)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    const fx::ImageRef source = pixeltest::noise(23, 7, 4, Traits::bytes, 17);
    const auto* key = imaging::highlightKey<Traits>();
    for (const TintCase& t : kTintCases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(t.mode) << " opacity " << t.opacity
                                        << " highlights " << t.highlights);
        fx::ImageRef image = pixeltest::copyOf(*source);
        imaging::tintByColor(*image, {0, 0, 7, 23}, t.colour, t.opacity, t.mode, t.highlights);
        // Opacity and highlights become levels by truncation. In HLS with highlights, the tinted
        // result is blended back toward the source by the highlight key of the source luma scaled
        // by kh. Bright pixels therefore keep more of their own colour.
        const auto w = static_cast<int32_t>(t.opacity * full);
        const auto kh = static_cast<int32_t>(t.highlights * full);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 23; ++x) {
                const auto c = rgbAt(*source, x, y);
                auto want = tintedPixel<Traits>(c, hsvOf(t.colour), t.mode, w);
                if (t.mode == TintMode::HLS && kh > 0) {
                    const int32_t b = key[imaging::luma<Traits>(c[0], c[1], c[2])] * kh / full;
                    for (int k = 0; k < 3; ++k)
                        want[k] = (c[k] * b + want[k] * (full - b)) / full;
                }
                ASSERT_EQ(rgbAt(*image, x, y), want) << x << "," << y;
                // Alpha must come through untouched in every case.
                ASSERT_EQ(get(*image, x, y, 3), get(*source, x, y, 3));
            }
    }
}

TYPED_TEST(GradientWidths, TintByColorMaskedMatchesTheDefinition)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    const fx::ImageRef source = pixeltest::noise(23, 7, 4, Traits::bytes, 18);
    fx::ImageRef mask = pixeltest::noise(23, 7, 1, Traits::bytes, 19);
    // Every third pixel of row 2 gets a zero mask, to check that such pixels come back exactly as
    // the source.
    for (int x = 0; x < 23; x += 3)
        set(*mask, x, 2, 0, 0);
    const auto* key = imaging::highlightKey<Traits>();
    for (const TintCase& t : kTintCases) {
        fx::ImageRef image = pixeltest::copyOf(*source);
        imaging::tintByColorMasked(*image, *mask, {0, 0, 7, 23}, t.colour, t.opacity, t.mode, t.highlights);
        const auto wo = static_cast<int32_t>(t.opacity * full);
        const auto kh = static_cast<int32_t>(t.highlights * full);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 23; ++x) {
                const auto c = rgbAt(*source, x, y);
                const int32_t k = get(*mask, x, y, 0);
                auto want = c;
                if (k != 0) {
                    // The tint weight is the mask times the opacity level, divided by full. Unlike
                    // the unmasked path, the highlight share is formed with mul<Traits> rather
                    // than a plain integer division, and the expected value follows that.
                    want = tintedPixel<Traits>(c, hsvOf(t.colour), t.mode, k * wo / full);
                    if (t.mode == TintMode::HLS && kh > 0) {
                        const int32_t b = imaging::mul<Traits>(key[imaging::luma<Traits>(c[0], c[1], c[2])], kh);
                        for (int j = 0; j < 3; ++j)
                            want[j] = (c[j] * b + want[j] * (full - b)) / full;
                    }
                }
                ASSERT_EQ(rgbAt(*image, x, y), want) << x << "," << y << " mode " << static_cast<int>(t.mode);
            }
    }
}

TYPED_TEST(GradientWidths, TintByImageMatchesTheDefinition)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    constexpr float inv = imaging::kInvFullScale<Traits>;
    const fx::ImageRef source = pixeltest::noise(23, 7, 4, Traits::bytes, 20);
    const fx::ImageRef ramp = pixeltest::noise(23, 7, 4, Traits::bytes, 21);
    const auto* key = imaging::highlightKey<Traits>();
    for (const TintCase& t : kTintCases) {
        fx::ImageRef image = pixeltest::copyOf(*source);
        // The tint colour for each pixel comes from the ramp's RGB at the same position, and its
        // strength comes from the ramp's alpha.
        imaging::tintByImage(*image, {0, 0, 7, 23}, *ramp, t.opacity, t.mode, t.highlights);
        const auto wo = static_cast<int32_t>(t.opacity * full);
        const auto kh = static_cast<int32_t>(t.highlights * full);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 23; ++x) {
                const auto c = rgbAt(*source, x, y);
                const auto r = rgbAt(*ramp, x, y);
                const int32_t a = get(*ramp, x, y, 3);
                // The weight is the ramp alpha times the opacity. In HLS with highlights the key
                // does not blend afterwards. Instead it lowers the weight itself, to (full - key *
                // kh / full) times a * wo / full.
                int32_t w = imaging::mul<Traits>(a, wo);
                if (t.mode == TintMode::HLS && kh > 0)
                    w = imaging::mul<Traits>(full - key[imaging::luma<Traits>(c[0], c[1], c[2])] * kh / full, a * wo / full);
                const imaging::Hsv tint = imaging::rgbToHsv(r[0] * inv, r[1] * inv, r[2] * inv);
                ASSERT_EQ(rgbAt(*image, x, y), tintedPixel<Traits>(c, tint, t.mode, w))
                    << x << "," << y << " mode " << static_cast<int>(t.mode);
            }
    }
}

TYPED_TEST(GradientWidths, GreyTintAndGreyPixels)
{
    using Traits = TypeParam;
    const fx::ImageRef source = pixeltest::noise(19, 4, 4, Traits::bytes, 22);
    // A grey tint colour in "HSV" removes all colour and keeps each pixel's value.
    fx::ImageRef image = pixeltest::copyOf(*source);
    // The grey tint has zero saturation. At opacity 1 every pixel becomes its own HSV value, the
    // largest of its three channels, repeated in each channel.
    imaging::tintByColor(*image, {0, 0, 4, 19}, {0.4, 0.4, 0.4}, 1.0, TintMode::HSV, 1.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 19; ++x) {
            const auto c = rgbAt(*source, x, y);
            const int32_t v = std::max({c[0], c[1], c[2]});
            ASSERT_EQ(rgbAt(*image, x, y), (std::array<int32_t, 3>{v, v, v})) << x << "," << y;
        }
    // In "Replace" a grey pixel stays grey, whatever the tint.
    fx::ImageRef greys = pixeltest::constant(5, 1, 4, Traits::bytes, 0);
    for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c)
            set(*greys, x, 0, c, Traits::fullScale * x / 4);
    fx::ImageRef tinted = pixeltest::copyOf(*greys);
    imaging::tintByColor(*tinted, {0, 0, 1, 5}, {0.1, 0.2, 0.9}, 1.0, TintMode::Replace, 0.0);
    EXPECT_TRUE(pixeltest::samePixels(*tinted, *greys));
}

TYPED_TEST(GradientWidths, HLSWithFullHighlightsKeepsWhite)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    // All three pixels start white. Pixel 1 is made non-white by halving its green so that it does
    // get tinted.
    fx::ImageRef image = pixeltest::constant(3, 1, 4, Traits::bytes, full);
    set(*image, 1, 0, 1, full / 2);  // not white: tinted
    // With full highlights, the key of a white pixel's full luma is full, so the HLS blend returns
    // the white source unchanged.
    imaging::tintByColor(*image, {0, 0, 1, 3}, {0.0, 0.0, 1.0}, 1.0, TintMode::HLS, 1.0);
    EXPECT_EQ(rgbAt(*image, 0, 0), (std::array<int32_t, 3>{full, full, full}));
    EXPECT_EQ(rgbAt(*image, 2, 0), (std::array<int32_t, 3>{full, full, full}));
    EXPECT_NE(rgbAt(*image, 1, 0), (std::array<int32_t, 3>{full, full / 2, full}));
    // "HSV" with the same amount does not preserve them.
    fx::ImageRef hsv = pixeltest::constant(1, 1, 4, Traits::bytes, full);
    // HSV has no highlight blend. A white pixel keeps value full, takes the blue tint's hue and
    // saturation, and becomes pure blue.
    imaging::tintByColor(*hsv, {0, 0, 1, 1}, {0.0, 0.0, 1.0}, 1.0, TintMode::HSV, 1.0);
    EXPECT_EQ(rgbAt(*hsv, 0, 0), (std::array<int32_t, 3>{0, 0, full}));
}

// Stored amounts and colours no dialog offers keep every channel a level.
TYPED_TEST(GradientWidths, TintOfHostileValuesStaysInRange)
{
    using Traits = TypeParam;
    const fx::ImageRef source = pixeltest::noise(9, 3, 4, Traits::bytes, 23);
    const fx::ImageRef mask = pixeltest::noise(9, 3, 1, Traits::bytes, 24);
    // NaN and ±1e300 amounts, an enum value outside the named modes, and NaN or out-of-range
    // colours. The three tints run in sequence on one image, so each works on the previous one's
    // output. Only the upper bound is checked.
    for (double amount : {kNaN, 1e300, -1e300}) {
        for (TintMode mode : {TintMode::HSV, TintMode::HLS, TintMode::Replace, static_cast<TintMode>(7)}) {
            fx::ImageRef image = pixeltest::copyOf(*source);
            imaging::tintByColor(*image, {0, 0, 3, 9}, {kNaN, 2, -1}, amount, mode, amount);
            imaging::tintByColorMasked(*image, *mask, {0, 0, 3, 9}, {kNaN, kNaN, kNaN}, amount, mode, -amount);
            imaging::tintByImage(*image, {0, 0, 3, 9}, *source, amount, mode, amount);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 9; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_LE(get(*image, x, y, c), Traits::fullScale);
        }
    }
}

} // namespace
