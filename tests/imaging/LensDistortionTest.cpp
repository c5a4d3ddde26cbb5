// The lens warp against a reference written from its definition, its source rows read band by band
// through the render's source access, and positions that are no numbers.

#include "PixelTestImages.h"

#include "framework/RenderInfo.h"
#include "imaging/transform/LensDistortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using pixeltest::get;
using pixeltest::set;

// The output pixel at image position (x, y), from the definition: the map in double precision with
// E² and F² formed first (squaresFirst false: the coefficient times E, then times E again, the order
// the map must not use), the four taps around it weighted by the fractional parts, taps outside the
// source 0.
int32_t referencePixel(const imaging::LensSettings& s, const fx::Image& source, int x, int y, int c,
                       bool squaresFirst = true)
{
    const double f = s.fieldDoubled ? 2 : 1;
    const double W = s.imageWidth, H = s.imageHeight;
    const double R = std::sqrt((W / 2) * (W / 2) + (H * f / 2) * (H * f / 2));
    const double cx = W * (s.centerX + 0.5), cy = H * f * (s.centerY + 0.5);
    const double a = s.amount, ac = s.amount / s.squeeze;
    const double E = (x - cx) * s.pixelAspect / R, F = (y * f - cy) / R;
    const double kx = a * (1 + s.curvatureX), ky = ac * (1 + s.curvatureY);
    const double sx = squaresFirst ? cx + R * E * (1 + a * (E * E) + kx * (F * F))
                                   : cx + R * E * (1 + a * E * E + kx * F * F);
    const double sy = squaresFirst ? (cy + R * F * (1 + ac * (E * E) + ky * (F * F))) / f
                                   : (cy + R * F * (1 + ac * E * E + ky * F * F)) / f;
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return 0;
    const double x0 = std::floor(sx), y0 = std::floor(sy);
    const double wx = sx - x0, wy = sy - y0;
    auto tap = [&](double tx, double ty) -> double {
        if (tx < 0 || ty < 0 || tx >= source.width || ty >= source.height)
            return 0;
        return get(source, static_cast<int>(tx), static_cast<int>(ty), c);
    };
    const double v = (1 - wx) * (1 - wy) * tap(x0, y0) + wx * (1 - wy) * tap(x0 + 1, y0) +
                     (1 - wx) * wy * tap(x0, y0 + 1) + wx * wy * tap(x0 + 1, y0 + 1);
    return static_cast<int32_t>(v);
}

imaging::LensSettings settingsFor(const fx::Image& image, double amount, double squeeze = 1, double dx = 0,
                                  double dy = 0, double cx = 0, double cy = 0)
{
    return {.amount = amount,
            .squeeze = squeeze,
            .curvatureX = dx,
            .curvatureY = dy,
            .centerX = cx,
            .centerY = cy,
            .imageWidth = image.width,
            .imageHeight = image.height};
}

TEST(LensDistortion, MatchesTheDefinition)
{
    struct Case {
        double amount, squeeze, dx, dy, cx, cy;
    };
    const Case cases[] = {{0.5, 1, 0, 0, 0, 0},     {-0.5, 1, 0, 0, 0, 0},    {2.0, 0.5, 1.5, -0.7, 0.1, -0.2},
                          {-1, 10, -5, 5, 0.4, 0.4}, {10, 0.1, 0, 0, -0.5, 0.5}, {0.3, 1, 0, 0, 3, -3}};
    for (int bpc : {1, 2})
        for (const Case& c : cases) {
            fx::ImageRef source = pixeltest::noise(31, 22, 4, bpc, 4);
            const imaging::LensSettings s = settingsFor(*source, c.amount, c.squeeze, c.dx, c.dy, c.cx, c.cy);
            fx::ImageRef out = fx::makeImage(31, 22, 4, bpc);
            imaging::WholeSourceRows rows(*source);
            imaging::lensDistort(imaging::LensMap(s), rows, *out, {0, 0, 22, 31});
            for (int y = 0; y < 22; ++y)
                for (int x = 0; x < 31; ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        ASSERT_EQ(get(*out, x, y, ch), referencePixel(s, *source, x, y, ch))
                            << bpc << "-byte, amount " << c.amount << " at " << x << "," << y << " channel " << ch;
        }
}

// E² and F² are factors of their own: forming the coefficient times E and then times E again moves a
// few samples of a larger picture by a level (pincushion -0.3 on 400 x 300: 1 to 9 samples). Each
// case is one where the two orders differ.
TEST(LensDistortion, RadialTermsTakeTheSquaresFirst)
{
    struct Case {
        int bpc;
        double amount, squeeze, dx, dy;
    };
    const Case cases[] = {{1, -0.3, 1, 0, 0}, {1, -0.3, 1.3, 0.25, -0.4}, {2, -0.3, 1, 0, 0}, {2, -0.3, 0.7, 0.25, -0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpc << "-byte, amount " << c.amount);
        const fx::ImageRef source = pixeltest::noise(400, 300, 4, c.bpc, 9);
        const imaging::LensSettings s = settingsFor(*source, c.amount, c.squeeze, c.dx, c.dy);
        fx::ImageRef out = fx::makeImage(400, 300, 4, c.bpc);
        imaging::WholeSourceRows rows(*source);
        imaging::lensDistort(imaging::LensMap(s), rows, *out, {0, 0, 300, 400});
        int otherOrder = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const int32_t v = get(*out, x, y, ch);
                    ASSERT_EQ(v, referencePixel(s, *source, x, y, ch)) << x << "," << y << " channel " << ch;
                    otherOrder += v != referencePixel(s, *source, x, y, ch, false);
                }
        EXPECT_GT(otherOrder, 0);
    }
}

// A squeeze of 0 divides by zero and a NaN amount gives no number: every position is not finite and
// reads black, whatever the picture.
TEST(LensDistortion, PositionsThatAreNoNumbersReadBlack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [amount, squeeze] : {std::pair{0.5, 0.0}, std::pair{nan, 1.0}}) {
        fx::ImageRef source = pixeltest::constant(8, 6, 4, 1, 200);
        fx::ImageRef out = pixeltest::constant(8, 6, 4, 1, 9);
        imaging::WholeSourceRows rows(*source);
        imaging::lensDistort(imaging::LensMap(settingsFor(*source, amount, squeeze)), rows, *out, {0, 0, 6, 8});
        EXPECT_TRUE(pixeltest::samePixels(*out, *pixeltest::constant(8, 6, 4, 1, 0))) << amount << "," << squeeze;
    }
}

// A render whose source arrives in bands of `band` rows, counting the requests.
class BandedSource : public fx::HostRenderInfo {
public:
    BandedSource(const fx::Image& source, int band) : source_(source), band_(band) {}
    fx::Image* sourceAt(fx::Point p, fx::Rect* rows) override
    {
        ++requests;
        if (p.x < 0 || p.y < 0 || p.x >= source_.width || p.y >= source_.height)
            return nullptr;
        if (!cache_)
            cache_ = pixeltest::constant(source_.width, source_.height, 4, source_.bytesPerChannel, 0);
        const int top = p.y / band_ * band_;
        *rows = {top, 0, std::min(top + band_, source_.height), source_.width};
        // Rows of other bands are scrambled, as a cache that keeps only one band may leave them.
        for (int y = 0; y < source_.height; ++y)
            for (int x = 0; x < source_.width; ++x)
                for (int c = 0; c < 4; ++c)
                    set(*cache_, x, y, c, (y >= rows->top && y < rows->bottom) ? get(source_, x, y, c) : 123);
        return cache_.get();
    }
    int requests = 0;

private:
    const fx::Image& source_;
    int band_;
    fx::ImageRef cache_;
};

TEST(LensDistortion, RowsReadThroughTheRenderMatchTheWholeSource)
{
    for (int bpc : {1, 2}) {
        fx::ImageRef source = pixeltest::noise(20, 30, 4, bpc, 12);
        const imaging::LensMap map(settingsFor(*source, 0.8));
        fx::ImageRef whole = fx::makeImage(20, 30, 4, bpc);
        imaging::WholeSourceRows all(*source);
        imaging::lensDistort(map, all, *whole, {0, 0, 30, 20});

        BandedSource info(*source, 4);
        imaging::RenderSourceRows rows;
        // Tiles of 4 rows: each output band placed at its rows of the image.
        for (int top = 0; top < 30; top += 4) {
            const int height = std::min(4, 30 - top);
            fx::ImageRef band = fx::makeImage(20, height, 4, bpc);
            band->bounds = {top, 0, top + height, 20};
            ASSERT_TRUE(rows.attach(&info, {0, top}));
            imaging::lensDistort(map, rows, *band, {0, 0, height, 20});
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(std::memcmp(band->row(y), whole->row(top + y), 20 * 4 * static_cast<std::size_t>(bpc)), 0)
                    << bpc << "-byte, row " << top + y;
        }
        EXPECT_LE(info.requests, 8) << "each band of the source is asked for once";
        rows.reset();
        EXPECT_FALSE(rows.attach(&info, {-1, 0})) << "no source outside the filter rectangle";
    }
}

} // namespace
