// The 2-D placement: its matrix against a reference written from the definition in double
// precision (the pins solved as a linear system), its resampling against a reference sampler, and
// the cases with a plain answer: defaults, scale 0, a quarter turn, a crop, parallelogram and
// collinear pins, stored values that are not numbers. Then warpOntoQuad.

#include "framework/ChannelTraits.h"
#include "imaging/PixelTestImages.h"
#include "imaging/transform/QuadMap.h"
#include "imaging/transform/Transform2D.h"
#include "imaging/transform/WarpOntoQuad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using imaging::Matrix3;
using imaging::Quad;
using imaging::Transform2D;
using imaging::Transform2DSettings;
using imaging::TransformRender;
using pixeltest::get;
using pixeltest::set;

// Used as a double setting and, cast to float, as a pin coordinate or a margin, so the same quiet
// NaN reaches both float and double fields.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds an engine placement by one call to update; the bool that update returns is dropped here
// and checked only in the tests about it.
Transform2D placement(const Transform2DSettings& s)
{
    Transform2D t;
    t.update(s);
    return t;
}

// ---- reference map, from the definition ----

// The projective map taking four points onto four others, solved as the usual 8 × 8 system in
// double precision: u = (a X + b Y + c) / (g X + h Y + 1), v = (d X + e Y + f) / (g X + h Y + 1).
struct Homography {
    // The coefficients a to h in order; the denominator's last term is fixed at 1, which leaves
    // eight unknowns that four point pairs determine. For example, all zeros except k[0] = k[4] =
    // 1 gives the identity.
    double k[8] = {};
    std::pair<double, double> operator()(double x, double y) const
    {
        const double w = k[6] * x + k[7] * y + 1;
        return {(k[0] * x + k[1] * y + k[2]) / w, (k[3] * x + k[4] * y + k[5]) / w};
    }
};

// Gauss-Jordan elimination with partial pivoting on the augmented system. It returns no map when a
// column has no pivot of magnitude 1e-12 or more, as happens for a singular set of points.
std::optional<Homography> solveHomography(const std::array<std::pair<double, double>, 4>& from,
                                          const std::array<std::pair<double, double>, 4>& to)
{
    // Eight equations, each with eight coefficients and the right-hand side in column 8.
    double a[8][9] = {};
    for (int p = 0; p < 4; ++p) {
        const auto [x, y] = from[p];
        const auto [u, v] = to[p];
        // Each point pair gives two rows, from multiplying the definition through by the
        // denominator: a x + b y + c - g x u - h y u = u, and likewise for v with d, e, f.
        double* r = a[2 * p];
        r[0] = x, r[1] = y, r[2] = 1, r[6] = -u * x, r[7] = -u * y, r[8] = u;
        r = a[2 * p + 1];
        r[3] = x, r[4] = y, r[5] = 1, r[6] = -v * x, r[7] = -v * y, r[8] = v;
    }
    // For each column the pivot is the largest magnitude from row c down, which keeps the division
    // by a[c][c] well away from small values.
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12)
            return std::nullopt;
        // std::swap on two double[9] rows exchanges them element by element, right-hand side
        // included.
        std::swap(a[c], a[pivot]);
        // Clears column c in every other row, the rows above as well as below, so the first eight
        // columns end up diagonal. The inner loop starts at c because row c is already zero left
        // of its diagonal.
        for (int r = 0; r < 8; ++r)
            if (r != c) {
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 9; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    Homography h;
    for (int c = 0; c < 8; ++c)
        h.k[c] = a[c][8] / a[c][c];
    return h;
}

// Normalised source coordinates of destination pixel (j, i) of a W × H image at the origin.
std::optional<std::pair<double, double>> referenceMap(const Transform2DSettings& s, int w, int h, double j, double i,
                                                      const TransformRender& render = {})
{
    // Pins are stored centred, -0.5 to 0.5, so shifting by 0.5 and multiplying by the size gives
    // pixel positions. For example, x -0.5 on width 32 gives 0 and x 0.5 gives 32.
    std::array<std::pair<double, double>, 4> pins;
    for (int k = 0; k < 4; ++k)
        pins[k] = {(s.cornerPins[k].x + 0.5) * w, (s.cornerPins[k].y + 0.5) * h};
    // Pin k goes to the unit square's corner k: top-left, top-right, bottom-right, bottom-left.
    // This is the destination-to-normalised-source direction.
    const auto pinMap = solveHomography(pins, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    // The reference has no answer for degenerate pins or a zero scale. Every case in
    // placementCases avoids both, and ComposesAsDefined asserts that an answer exists.
    if (!pinMap || s.scaleX == 0 || s.scaleY == 0)
        return std::nullopt;
    // (j, i) goes in as a raw pixel coordinate, not a pixel centre, which is the same point that
    // apply feeds to the engine's matrix.
    auto [u, v] = (*pinMap)(j, i);
    u -= s.positionX;  // the position's offset from the centre, in units of the size
    v -= s.positionY;
    // Degrees to radians, for the rotate and shear angles below.
    const double toRadians = 0.017453292;
    // With default scale, rotate and shear, this whole block would reduce to the identity, so the
    // reference skips it.
    const bool turned = s.rotate != 0 || s.shearX != 0 || s.shearY != 0;
    if (turned || s.scaleX != 1 || s.scaleY != 1) {
        u -= 0.5;
        v -= 0.5;
        if (turned) {
            // Rotation and shear work in a frame where u and v share one unit, the image height.
            // For example, 48 × 24 with pixel aspect 1 gives aspect 2, so u = 0.25 becomes 0.5. A
            // field-doubled render also doubles v. Both steps are undone after the shear.
            const double aspect = static_cast<double>(w) / h * render.pixelAspect;
            if (render.fieldDoubled)
                v *= 2;
            u *= aspect;
            const double c = std::cos(s.rotate * toRadians), n = std::sin(s.rotate * toRadians);
            // The rotation is applied to the centred, aspect-corrected point.
            std::tie(u, v) = std::pair{u * c + v * n, -u * n + v * c};
            const double tx = std::tan(s.shearX * toRadians), ty = std::tan(s.shearY * toRadians);
            // Shear comes after rotation and reads the rotated u and v. Both new values are built
            // from the old pair at once.
            std::tie(u, v) = std::pair{u + v * tx, u * ty + v};
            u /= aspect;
            if (render.fieldDoubled)
                v *= 0.5;
        }
        // The source offset is the destination offset divided by the scale. So scaleX 0.5 doubles
        // the source span that each destination pixel covers, and the picture appears at half
        // width.
        u /= s.scaleX;
        v /= s.scaleY;
        u += 0.5;
        v += 0.5;
    }
    // The anchor shifts the sampled point last, after all centring has been undone.
    return std::pair{u + s.anchorX, v + s.anchorY};
}

// Row-vector convention: (x, y, 1) times the matrix, followed by the perspective divide. Column 2
// holds the projective terms, and row 2 holds the translation, so m[2][0] = 3 on an otherwise
// identity matrix gives x + 3.
std::pair<double, double> apply(const Matrix3& m, double x, double y)
{
    const double w = x * m.m[0][2] + y * m.m[1][2] + m.m[2][2];
    return {(x * m.m[0][0] + y * m.m[1][0] + m.m[2][0]) / w, (x * m.m[0][1] + y * m.m[1][1] + m.m[2][1]) / w};
}

// One placement to test. The width and height are the image size given to sourceMap and to the
// resampler. The render carries pixel aspect and field doubling.
struct Case {
    const char* name;
    Transform2DSettings settings;
    int width = 32, height = 32;
    TransformRender render = {};
};

// Most cases change one group of settings from the defaults. The last two combine an irregular pin
// quad with every other setting, on a non-square size.
std::vector<Case> placementCases()
{
    Transform2DSettings projective;
    projective.cornerPins = {{{-0.4, -0.5}, {0.5, -0.3}, {0.3, 0.45}, {-0.5, 0.5}}};
    Transform2DSettings everything = projective;
    everything.positionX = 0.07, everything.positionY = -0.11;
    everything.scaleX = 0.8f, everything.scaleY = 1.3f;
    everything.rotate = -33, everything.shearX = 7, everything.shearY = -12;
    everything.anchorX = 0.05, everything.anchorY = -0.02;
    // Designated initialisers leave every field they do not name at Transform2DSettings' defaults.
    return {
        {"position", {.positionX = 0.2, .positionY = -0.1}},
        {"scale", {.scaleX = 0.5f, .scaleY = 2.0f}},
        {"rotate", {.rotate = 30}},
        {"rotate wide", {.rotate = 30}, 48, 24},
        {"rotate tall, pixel aspect 1.5", {.rotate = -70}, 24, 40, {.pixelAspect = 1.5f}},
        {"rotate, field-doubled", {.rotate = 45}, 32, 32, {.fieldDoubled = true}},
        {"shear", {.shearX = 10, .shearY = -20}},
        {"anchor", {.anchorX = 0.1, .anchorY = 0.3}},
        {"projective pins", projective},
        {"everything", everything, 40, 28},
    };
}

// Compares the engine's matrix with the double-precision reference on a 4 × 4 grid of destination
// points per case: the corners, the centre and row 3 and column 5. The tolerance is 1e-4 in
// normalised units.
TEST(TransformMatrix, ComposesAsDefined)
{
    for (const Case& c : placementCases()) {
        SCOPED_TRACE(c.name);
        const Transform2D t = placement(c.settings);
        // The matrix is optional. Every case here has valid pins and a non-zero scale, so a
        // missing map is a failure.
        const auto m = t.sourceMap(c.width, c.height, c.render);
        ASSERT_TRUE(m);
        for (double i : {0.0, 3.0, c.height / 2.0, c.height - 1.0})
            for (double j : {0.0, 5.0, c.width / 2.0, c.width - 1.0}) {
                const auto expected = referenceMap(c.settings, c.width, c.height, j, i, c.render);
                ASSERT_TRUE(expected);
                const auto [u, v] = apply(*m, j, i);
                EXPECT_NEAR(u, expected->first, 1e-4) << j << "," << i;
                EXPECT_NEAR(v, expected->second, 1e-4) << j << "," << i;
            }
    }
}

// ---- quad maps ----

TEST(QuadMap, ParallelogramPinsUseTheAffineBranch)
{
    // Pins whose pixel positions are exact: x0 - x1 + x2 - x3 = 0 - 48 + 64 - 16 = 0.
    const Quad parallelogram = {{{0, 0}, {48, 0}, {64, 64}, {16, 64}}};
    // With exact pixel pins the affine branch must give an exact matrix. Row 0 is the image of (1,
    // 0) minus the origin, row 1 that of (0, 1), and row 2 the translation. Check: (1, 1) goes to
    // (48 + 16, 0 + 64) = (64, 64), the third pin.
    const auto s = imaging::squareToQuad(parallelogram);
    ASSERT_TRUE(s);
    const float expected[3][3] = {{48, 0, 0}, {16, 64, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(s->m[r][c], expected[r][c]) << r << "," << c;

    // A quad that is not one has a projective row.
    const auto p = imaging::squareToQuad({{{0, 0}, {60, 4}, {64, 64}, {2, 50}}});
    ASSERT_TRUE(p);
    // Here x0 - x1 + x2 - x3 = 0 - 60 + 64 - 2 = 2, which is not zero, so a perspective term must
    // appear.
    EXPECT_NE(p->m[0][2], 0.0f);
    // Either way the unit square's corners land on the quad's.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both branches must send the unit square's corners, in pin order, onto the quad within 1e-4.
    for (const Quad& q : {parallelogram, Quad{{{0, 0}, {60, 4}, {64, 64}, {2, 50}}}}) {
        const auto m = imaging::squareToQuad(q);
        for (int k = 0; k < 4; ++k) {
            const auto [x, y] = apply(*m, corners[k][0], corners[k][1]);
            EXPECT_NEAR(x, q[k].x, 1e-4);
            EXPECT_NEAR(y, q[k].y, 1e-4);
        }
    }
}

TEST(QuadMap, PinsOnOneLineFail)
{
    // Each entry must give no map from both squareToQuad and quadToRect. The last entry has its
    // pins off a line, but a NaN coordinate must fail the same way.
    const Quad onALine[] = {
        {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}},  // the projective branch: no area
        {{{0, 0}, {10, 10}, {20, 20}, {10, 10}}}, // a parallelogram of no area
        {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
        {{{0, 0}, {static_cast<float>(kNaN), 0}, {10, 10}, {0, 10}}},
    };
    for (const Quad& q : onALine) {
        EXPECT_FALSE(imaging::squareToQuad(q));
        EXPECT_FALSE(imaging::quadToRect(q, 0, 0, 1, 1));
    }
    // The arguments are left, top, right and bottom, as QuadToRectMapsTheCornersOntoTheRectangle
    // shows. Left = right = 0 gives zero width.
    EXPECT_FALSE(imaging::quadToRect({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 0, 0, 0, 1));  // an empty rectangle
}

TEST(QuadMap, QuadToRectMapsTheCornersOntoTheRectangle)
{
    // q[0] goes to (left, top), q[1] to (right, top), q[2] to (right, bottom) and q[3] to (left,
    // bottom). The rectangle is not the unit square and has a negative top, so both offset and
    // scale are checked.
    const Quad q = {{{3, 2}, {70, 9}, {61, 55}, {-4, 48}}};
    const auto m = imaging::quadToRect(q, 0.25f, -1.0f, 2.0f, 0.5f);
    ASSERT_TRUE(m);
    const double rect[4][2] = {{0.25, -1}, {2, -1}, {2, 0.5}, {0.25, 0.5}};
    for (int k = 0; k < 4; ++k) {
        const auto [u, v] = apply(*m, q[k].x, q[k].y);
        EXPECT_NEAR(u, rect[k][0], 1e-5);
        EXPECT_NEAR(v, rect[k][1], 1e-5);
    }
}

// ---- resampling ----

// The image the placement samples from: the input with the crop's outside cleared.
fx::ImageRef cropped(const fx::Image& image, const Transform2DSettings& s)
{
    // Zeroes every channel, alpha included, outside cropRect. The reference sampler then sees what
    // the engine should see after its own crop.
    fx::ImageRef out = pixeltest::copyOf(image);
    const fx::Rect keep = imaging::cropRect(s, image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!keep.contains(x, y))
                for (int c = 0; c < image.channels; ++c)
                    set(*out, x, y, c, 0);
    return out;
}

// The levels a destination pixel may take from the source at normalised (u, v), in exact
// arithmetic (before truncation). Where the position lies within `margin` of a pixel boundary
// (nearest pixel) or of the edge of the sampled area (bilinear), single and double precision may
// disagree about the side: nearest pixel then allows either neighbour, bilinear skips the pixel.
std::vector<double> referenceSamples(const fx::Image& src, double u, double v, int c, int quality, double margin)
{
    const double w = src.width, h = src.height;
    // Nearest pixel takes the source pixel whose index is the floor of u × w. Near a whole number,
    // both neighbours are allowed. For example, u × w = 3.9996 with margin 1e-3 rounds to 4,
    // giving candidates 3.5 and 4.5, that is, pixels 3 and 4.
    if (quality == 0) {
        auto sides = [&](double t) {
            const double k = std::round(t);
            return std::fabs(t - k) < margin ? std::vector<double>{k - 0.5, k + 0.5} : std::vector<double>{t};
        };
        std::vector<double> out;
        for (double x : sides(u * w))
            for (double y : sides(v * h)) {
                // A position outside the source gives 0. This also covers k - 0.5 = -0.5 at the
                // left and top edges.
                if (!(x >= 0 && x < w && y >= 0 && y < h))
                    out.push_back(0);
                else
                    out.push_back(get(src, static_cast<int>(x), static_cast<int>(y), c));
            }
        return out;
    }
    // Bilinear puts pixel centres on half-integers, so x = 0 is the centre of pixel 0 and x = -1
    // is one pixel beyond it.
    const double x = u * w - 0.5, y = v * h - 0.5;
    // At x = -1 or x = w, the footprint has just left the source. Pixels that close to those edges
    // are skipped, so the result is empty.
    for (double edge : {-1.0, w})
        if (std::fabs(x - edge) < margin)
            return {};
    for (double edge : {-1.0, h})
        if (std::fabs(y - edge) < margin)
            return {};
    // Beyond that band no tap overlaps the source, and the level is 0.
    if (!(x >= -1 && y >= -1 && x <= w && y <= h))
        return {0.0};
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    // Taps outside the source repeat the nearest edge pixel, except alpha on four channels, which
    // reads 0 there. That gives the fading alpha expected in RotateNinetyTurnsASquareAQuarter.
    auto tap = [&](int tx, int ty) -> double {
        const bool inside = tx >= 0 && ty >= 0 && tx < src.width && ty < src.height;
        if (!inside && src.channels == 4 && c == 3)
            return 0;
        // Stored levels are capped at full scale before weighting, as
        // StoredLevelsAboveFullScaleReadAsFullScale expects.
        return std::min(get(src, std::clamp(tx, 0, src.width - 1), std::clamp(ty, 0, src.height - 1), c),
                        pixeltest::fullScale(src.bytesPerChannel));
    };
    // The usual bilinear weights. For example, fx = 0.25 and fy = 0 gives 0.75 of the left tap
    // plus 0.25 of the right.
    return {(1 - fx) * (1 - fy) * tap(ix, iy) + fx * (1 - fy) * tap(ix + 1, iy) + (1 - fx) * fy * tap(ix, iy + 1) +
            fx * fy * tap(ix + 1, iy + 1)};
}

// The level is the truncation of one of the exact values, up to their rounding noise.
::testing::AssertionResult truncatedOf(int level, const std::vector<double>& exact, double noise)
{
    // The engine must truncate, not round, one of the candidates. Noise widens each one both ways:
    // exact 49.99 with noise 0.01 accepts 49 or 50.
    for (double e : exact)
        if (level == static_cast<int>(std::floor(e + noise)) || level == static_cast<int>(std::floor(e - noise)))
            return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // On failure, the message lists every candidate so a mismatch can be traced.
    failure << level << " is not the truncation of";
    for (double e : exact)
        failure << " " << e;
    return failure;
}

// Runs the placement on noise and compares every pixel with the reference sampler fed by the
// engine's own matrix.
void checkAgainstReference(const Transform2DSettings& s, int width, int height, int channels, int bpc, int quality,
                           const TransformRender& render = {})
{
    SCOPED_TRACE(::testing::Message() << width << "x" << height << " channels " << channels << " bpc " << bpc
                                      << " quality " << quality);
    // The seed varies with width and channels, so different sizes and layouts see different noise.
    const fx::ImageRef input = pixeltest::noise(width, height, channels, bpc, 17u * width + channels);
    // The reference samples from a crop done here, while the engine crops and transforms image in
    // place.
    const fx::ImageRef source = cropped(*input, s);
    fx::ImageRef image = pixeltest::copyOf(*input);
    const Transform2D t = placement(s);
    TransformRender r = render;
    r.quality = quality;
    t.transformImage(*image, r);
    // The reference is fed the engine's own matrix for the same render, quality included. This
    // test therefore checks only the resampling, while ComposesAsDefined checks the matrix.
    const auto m = t.sourceMap(width, height, r);
    ASSERT_TRUE(m);
    // 16-bit levels are compared with a wider tolerance than 8-bit.
    const double noise = bpc == 2 ? 0.25 : 0.01;
    int compared = 0;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const auto [u, v] = apply(*m, j, i);
            for (int c = 0; c < channels; ++c) {
                // The margin is 1e-3 pixel, and empty results mark samples too near a boundary to
                // judge.
                const std::vector<double> exact = referenceSamples(*source, u, v, c, quality, 1e-3);
                if (exact.empty())
                    continue;
                ++compared;
                ASSERT_TRUE(truncatedOf(get(*image, j, i, c), exact, noise)) << "pixel " << j << "," << i << " c " << c;
            }
        }
    // Skips must stay rare: more than half of all samples have to be compared, or the test has
    // checked too little.
    EXPECT_GT(compared, width * height * channels / 2);
}

// Every placement runs with one and four channels, 8 and 16 bits, and bilinear then nearest-pixel
// quality.
TEST(TransformImage, ResamplesAsDefined)
{
    for (const Case& c : placementCases()) {
        SCOPED_TRACE(c.name);
        for (int channels : {1, 4})
            for (int bpc : {1, 2})
                for (int quality : {1, 0})
                    checkAgainstReference(c.settings, c.width, c.height, channels, bpc, quality, c.render);
    }
}

// update reports whether anything changed. Defaults change nothing, each single-field change (or
// one moved pin) must leave the identity, and repeating the same values reports no change.
TEST(TransformImage, DefaultsAreTheIdentity)
{
    Transform2D t;
    EXPECT_TRUE(t.isIdentity2D());
    EXPECT_FALSE(t.update({}));  // nothing changed
    EXPECT_TRUE(t.isIdentity2D());

    Transform2DSettings moved;
    moved.cornerPins[2].x = 0.4;
    const Transform2DSettings changes[] = {
        {.cropTop = 0.1f}, {.cropBottom = 0.9f}, {.cropLeft = 0.1f}, {.cropRight = 0.9f}, {.positionX = 0.01},
        {.positionY = -0.01}, {.anchorX = 0.2}, {.anchorY = 0.2}, {.scaleX = 1.5f}, {.scaleY = 0.5f},
        {.shearX = 3}, {.shearY = 3}, {.rotate = 1}, moved,
    };
    for (const Transform2DSettings& s : changes) {
        Transform2D changed;
        EXPECT_TRUE(changed.update(s));
        EXPECT_FALSE(changed.isIdentity2D());
        EXPECT_FALSE(changed.update(s));  // the same values again
    }
}

// Either scale at zero must clear every channel, alpha included, whatever the depth.
TEST(TransformImage, ScaleZeroClears)
{
    for (const Transform2DSettings& s : {Transform2DSettings{.scaleX = 0}, Transform2DSettings{.scaleY = 0}})
        for (int channels : {1, 4})
            for (int bpc : {1, 2}) {
                fx::ImageRef image = pixeltest::constant(9, 7, channels, bpc, 200);
                placement(s).transformImage(*image, TransformRender{});
                EXPECT_TRUE(pixeltest::samePixels(*image, *pixeltest::constant(9, 7, channels, bpc, 0)));
            }
}

TEST(TransformImage, RotateNinetyTurnsASquareAQuarter)
{
    // A square image, so the quarter turn needs no aspect correction.
    constexpr int n = 16;
    const Transform2D t = placement({.rotate = 90});
    for (int bpc : {1, 2}) {
        // Red rises 9 per column, green 9 per row; blue and alpha are constant (odd, so that halves
        // never sit on a whole level).
        fx::ImageRef image = fx::makeImage(n, n, 4, bpc);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                set(*image, x, y, 0, 9 * x);
                set(*image, x, y, 1, 9 * y);
                set(*image, x, y, 2, 77);
                set(*image, x, y, 3, 201);
            }
        // Bilinear quality, so the expected levels below come from taps half a pixel apart.
        t.transformImage(*image, TransformRender{.quality = 1});
        // Destination pixel (j, i) samples the source between columns i - 1 and i and rows n - j - 1
        // and n - j: rows of the result follow the source's columns, its columns run against the
        // source's rows.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                SCOPED_TRACE(::testing::Message() << "bpc " << bpc << " pixel " << j << "," << i);
                // For example, i = 3 averages columns 2 and 3: (18 + 27) / 2 = 22.5, which
                // truncates to 22 = 9 × 3 - 5. At i = 0 both taps clamp to column 0, giving 0.
                EXPECT_EQ(get(*image, j, i, 0), i == 0 ? 0 : 9 * i - 5);
                // At j = 0 both rows n - 1 and n clamp to the last row, 9 × 15 = 135. Otherwise
                // the mean is 9 × (n - j) - 4.5, which truncates to 9 × (n - j) - 5.
                EXPECT_EQ(get(*image, j, i, 1), j == 0 ? 9 * (n - 1) : 9 * (n - j) - 5);
                EXPECT_EQ(get(*image, j, i, 2), 77);
                // The alpha fades over one pixel where taps fall outside the source: the first column
                // (half the taps) and the first row (half), a quarter in their corner.
                const int expectedAlpha = i == 0 && j == 0 ? 50 : (i == 0 || j == 0 ? 100 : 201);
                // A half of 201 is 100.5, which truncates to 100. A quarter is 50.25, which
                // truncates to 50.
                EXPECT_EQ(get(*image, j, i, 3), expectedAlpha);
            }
    }
}

TEST(TransformImage, CropTopHalfClearsTheUpperHalfFirst)
{
    // A crop of the top half of 10 rows clears rows 0 to 4 in the source that the placement
    // samples.
    const Transform2DSettings crop{.cropTop = 0.5f};
    for (int channels : {1, 4})
        for (int bpc : {1, 2}) {
            fx::ImageRef image = pixeltest::constant(12, 10, channels, bpc, 101);
            placement(crop).transformImage(*image, TransformRender{});
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 12; ++x) {
                    // Rows above the middle sample only cleared rows; the middle row sits halfway.
                    const int expected = y < 5 ? 0 : (y == 5 ? 50 : 101);
                    // Only colour channels are checked here. checkAgainstReference then covers
                    // every channel against the reference.
                    for (int c = 0; c < std::min(channels, 3); ++c)
                        ASSERT_EQ(get(*image, x, y, c), expected) << x << "," << y << " c " << c;
                }
            checkAgainstReference(crop, 12, 10, channels, bpc, 1);
        }
    // Reversed and out-of-range crops are ordered and limited to the image.
    EXPECT_EQ(imaging::cropRect({.cropTop = 0.8f, .cropBottom = 0.2f, .cropLeft = -1, .cropRight = 3}, 10, 10),
              (fx::Rect{2, 0, 8, 10}));
    // Both axes are reversed, on a non-square four-channel image, and the result is compared pixel
    // by pixel.
    checkAgainstReference({.cropTop = 0.75f, .cropBottom = 0.25f, .cropLeft = 0.9f, .cropRight = 0.3f}, 20, 16, 4, 1, 1);
}

TEST(TransformImage, ParallelogramPinsPlaceByTheAffineMap)
{
    Transform2DSettings s;
    // On 64 × 64 these pins sit at (0, 0), (48, 0), (64, 64) and (16, 64), the parallelogram of
    // the QuadMap test. The projective column must therefore be exactly zero.
    s.cornerPins = {{{-0.5, -0.5}, {0.25, -0.5}, {0.5, 0.5}, {-0.25, 0.5}}};
    const auto m = placement(s).sourceMap(64, 64, {});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->m[0][2], 0.0f);
    EXPECT_EQ(m->m[1][2], 0.0f);
    for (int channels : {1, 4})
        checkAgainstReference(s, 64, 64, channels, 1, 1);
}

TEST(TransformImage, PinsOnOneLineLeaveTheImageCleared)
{
    Transform2DSettings s;
    // All four pins have y = 0, so their pixel positions lie on one row.
    s.cornerPins = {{{-0.5, 0}, {-0.1, 0}, {0.2, 0}, {0.5, 0}}};
    for (int channels : {1, 4})
        for (int bpc : {1, 2}) {
            fx::ImageRef image = pixeltest::noise(20, 20, channels, bpc, 5);
            placement(s).transformImage(*image, TransformRender{});
            // Every channel and depth must come out fully cleared, not left as the input noise.
            EXPECT_TRUE(pixeltest::samePixels(*image, *pixeltest::constant(20, 20, channels, bpc, 0)));
        }
}

TEST(TransformImage, NearestPixelMovesByWholePixels)
{
    // Position x = 0.25 on a 16-pixel width moves the picture 4 pixels to the right.
    for (int channels : {1, 4}) {
        const fx::ImageRef input = pixeltest::noise(16, 8, channels, 1, 9);
        fx::ImageRef image = pixeltest::copyOf(*input);
        // Columns 0 to 3 sample left of the source and become 0. Every other column copies the
        // input four columns to its left, exactly, with no interpolation.
        placement({.positionX = 0.25}).transformImage(*image, TransformRender{.quality = 0});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(get(*image, x, y, c), x < 4 ? 0 : get(*input, x - 4, y, c));
    }
}

TEST(TransformImage, StoredValuesThatAreNotNumbersRenderSafely)
{
    const double huge = 1e300;
    Transform2DSettings pinNaN;
    pinNaN.cornerPins[1].x = kNaN;
    Transform2DSettings pinHuge;
    pinHuge.cornerPins[2] = {huge, -huge};
    // Each value must render without any level above full scale, in every layout and quality.
    const Transform2DSettings hostile[] = {
        {.cropTop = static_cast<float>(kNaN)}, {.cropBottom = static_cast<float>(huge)},
        {.cropLeft = -static_cast<float>(huge)}, {.positionX = kNaN}, {.positionY = huge}, {.anchorX = -huge},
        {.anchorY = kNaN}, {.scaleX = static_cast<float>(kNaN)}, {.scaleY = static_cast<float>(huge)},
        {.scaleX = 1e-30f}, {.shearX = static_cast<float>(kNaN)}, {.shearY = 90}, {.rotate = static_cast<float>(huge)},
        {.rotate = static_cast<float>(kNaN)}, pinNaN, pinHuge,
    };
    for (const Transform2DSettings& s : hostile)
        for (int channels : {1, 4})
            for (int bpc : {1, 2})
                for (int quality : {0, 1}) {
                    fx::ImageRef image = pixeltest::noise(11, 9, channels, bpc, 3);
                    Transform2D t;
                    t.update(s);
                    // Repeating the same settings must report no change, even where a field is NaN
                    // and a plain == would never hold.
                    EXPECT_FALSE(t.update(s));  // a NaN compares as unchanged
                    t.transformImage(*image, TransformRender{.quality = quality});
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < 11; ++x)
                            for (int c = 0; c < channels; ++c)
                                ASSERT_LE(get(*image, x, y, c), pixeltest::fullScale(bpc));
                }
}

TEST(TransformImage, StoredLevelsAboveFullScaleReadAsFullScale)
{
    // 40000 is above the 16-bit full scale of 32768.
    fx::ImageRef image = pixeltest::constant(6, 6, 1, 2, 40000);
    placement({.positionX = 0.1}).transformImage(*image, TransformRender{.quality = 1});
    // The image is constant, so every tap reads the capped value, and the shift leaves the centre
    // pixel at full scale.
    EXPECT_EQ(get(*image, 3, 3, 0), 32768);
}

// ---- warpOntoQuad ----

// Reference from the definition, in double precision.
double referenceWarp(const fx::Image& src, const Matrix3& m, double x, double y, int c, double divisor)
{
    // The destination pixel maps to normalised source coordinates. NaN becomes 0, and both are
    // clamped to [0, 1], so every point samples inside the source.
    auto [u, v] = apply(m, x, y);
    u = std::clamp(std::isnan(u) ? 0.0 : u, 0.0, 1.0);
    v = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
    // Unlike referenceSamples, pixel corners sit on whole numbers here. The divisor divides the
    // sampled extent, so a divisor of 2 reads only the source's top-left quarter.
    const double sx = u * src.width / divisor, sy = v * src.height / divisor;
    const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
    const double fx = sx - ix, fy = sy - iy;
    auto tap = [&](int tx, int ty) {
        // u and v are at least 0, so only the right and bottom taps can leave the source. Those
        // clamp to the last column or row: u = 1 on width 11 gives ix = 11, read as 10.
        return static_cast<double>(get(src, std::min(tx, src.width - 1), std::min(ty, src.height - 1), c));
    };
    return (1 - fx) * (1 - fy) * tap(ix, iy) + fx * (1 - fy) * tap(ix + 1, iy) + (1 - fx) * fy * tap(ix, iy + 1) +
           fx * fy * tap(ix + 1, iy + 1);
}

TEST(WarpOntoQuad, SameSizeFrameCopiesTheSource)
{
    for (int bpc : {1, 2}) {
        const fx::ImageRef src = pixeltest::noise(20, 14, 1, bpc, 4);
        fx::ImageRef dst = pixeltest::constant(20, 14, 1, bpc, 0);
        // The arguments are source, destination, rect (top, left, bottom, right), origin, quad,
        // margin and divisor. With the quad matching the frame and margin 1, pixel x maps to u = x
        // / 20, so sx = x and each pixel is copied exactly.
        imaging::warpOntoQuad(*src, *dst, {0, 0, 14, 20}, {0, 0}, {{{0, 0}, {20, 0}, {20, 14}, {0, 14}}}, 1, 1);
        EXPECT_TRUE(pixeltest::samePixels(*src, *dst));
    }
}

TEST(WarpOntoQuad, StretchesOverTheFrameATileAtATime)
{
    const Quad frame = {{{0, 0}, {37, 0}, {37, 29}, {0, 29}}};
    const Quad tilted = {{{-3, 2}, {40, -5}, {33, 31}, {4, 27}}};
    for (const Quad& quad : {frame, tilted})
        for (float margin : {1.0f, 0.8f})
            for (int channels : {1, 4})
                for (int bpc : {1, 2}) {
                    SCOPED_TRACE(::testing::Message() << "margin " << margin << " channels " << channels << " bpc " << bpc);
                    const fx::ImageRef src = pixeltest::noise(11, 8, channels, bpc, 6);
                    fx::ImageRef whole = pixeltest::constant(37, 29, channels, bpc, 0);
                    imaging::warpOntoQuad(*src, *whole, {0, 0, 29, 37}, {0, 0}, quad, margin, 1);
                    // e extends the mapped rectangle on each side. Margin 0.8 gives e = 0.1, so
                    // the quad spans -0.1 to 1.1 and clamping repeats the source's edge pixels in
                    // the outer tenths.
                    const float e = (1 - margin) * 0.5f;
                    const auto m = imaging::quadToRect(quad, -e, -e, 1 + e, 1 + e);
                    ASSERT_TRUE(m);
                    const double noise = bpc == 2 ? 0.25 : 0.01;
                    for (int y = 0; y < 29; ++y)
                        for (int x = 0; x < 37; ++x)
                            for (int c = 0; c < channels; ++c)
                                ASSERT_TRUE(truncatedOf(get(*whole, x, y, c), {referenceWarp(*src, *m, x, y, c, 1)}, noise))
                                    << x << "," << y;
                    // A band of rows 10..17 at origin (0, 10) holds the same rows.
                    fx::ImageRef band = pixeltest::constant(37, 7, channels, bpc, 0);
                    // Origin (0, 10) makes band row y equal whole row y + 10. The levels must
                    // match exactly, so drawing in tiles cannot change any level.
                    imaging::warpOntoQuad(*src, *band, {0, 0, 7, 37}, {0, 10}, quad, margin, 1);
                    for (int y = 0; y < 7; ++y)
                        for (int x = 0; x < 37; ++x)
                            for (int c = 0; c < channels; ++c)
                                ASSERT_EQ(get(*band, x, y, c), get(*whole, x, y + 10, c));
                }
}

TEST(WarpOntoQuad, DrawsOnlyTheRectAndNothingWhenTheMapFails)
{
    const fx::ImageRef src = pixeltest::constant(4, 4, 1, 1, 90);
    fx::ImageRef dst = pixeltest::constant(10, 10, 1, 1, 7);
    // Rect {2, 3, 5, 100} covers rows 2 to 4 and columns 3 onward, limited to the 10-wide
    // destination. The source is constant, so with divisor 2 every drawn pixel reads 90.
    imaging::warpOntoQuad(*src, *dst, {2, 3, 5, 100}, {0, 0}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 1, 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(get(*dst, x, y, 0), y >= 2 && y < 5 && x >= 3 ? 90 : 7) << x << "," << y;

    const fx::ImageRef before = pixeltest::copyOf(*dst);
    const Quad line = {{{0, 0}, {5, 5}, {10, 10}, {5, 5}}};
    // A degenerate quad, a NaN margin and a zero divisor must each leave the destination
    // untouched.
    imaging::warpOntoQuad(*src, *dst, {0, 0, 10, 10}, {0, 0}, line, 1, 1);
    imaging::warpOntoQuad(*src, *dst, {0, 0, 10, 10}, {0, 0}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
                          static_cast<float>(kNaN), 1);
    imaging::warpOntoQuad(*src, *dst, {0, 0, 10, 10}, {0, 0}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 1, 0);
    EXPECT_TRUE(pixeltest::samePixels(*dst, *before));

    const fx::ImageRef wide = pixeltest::constant(4, 4, 4, 1, 0);
    // A four-channel source onto a one-channel destination must throw even with a quad that would
    // draw nothing.
    EXPECT_THROW(imaging::warpOntoQuad(*wide, *dst, {0, 0, 10, 10}, {0, 0}, line, 1, 1), std::invalid_argument);
}

TEST(WarpOntoQuad, TinyDivisorsAndFarOriginsStayInside)
{
    const fx::ImageRef src = pixeltest::noise(5, 5, 1, 2, 8);
    fx::ImageRef dst = pixeltest::constant(6, 6, 1, 2, 0);
    const Quad frame = {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}};
    // A tiny divisor multiplies the sampled extent hugely. u = 0 still reads the first pixel, and
    // the far corner holds at the last pixel, (4, 4).
    imaging::warpOntoQuad(*src, *dst, {0, 0, 6, 6}, {0, 0}, frame, 1, 1e-30f);
    EXPECT_EQ(get(*dst, 0, 0, 0), get(*src, 0, 0, 0));
    EXPECT_EQ(get(*dst, 5, 5, 0), get(*src, 4, 4, 0));
    // An origin two billion pixels right and above moves the mapped point far outside the quad.
    // The sample must hold at the source's top-right pixel.
    imaging::warpOntoQuad(*src, *dst, {0, 0, 6, 6}, {2000000000, -2000000000}, frame, 1, 1);
    EXPECT_EQ(get(*dst, 3, 3, 0), get(*src, 4, 0, 0));
}

} // namespace
