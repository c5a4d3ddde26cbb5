#include "framework/BandPlan.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/RenderInfo.h"
#include "framework/RenderLoop.h"

#include "support/TestEffects.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <new>
#include <string>
#include <vector>

using fxtest::EffectDeleter;
using fxtest::InvertEffect;
using EffectPtr = std::unique_ptr<fx::Effect, EffectDeleter>;

namespace {

// A deterministic RGBA test picture; alpha is left as the host would (not document data).
fx::ImageRef makePicture(int w, int h, int bpc)
{
    fx::ImageRef image = fx::makeImage(w, h, 4, bpc);
    const int full = bpc == 2 ? 32768 : 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const int v = (x * 37 + y * 101 + c * 59) % (full + 1);
                if (bpc == 2)
                    image->rowAs<uint16_t>(y)[4 * x + c] = static_cast<uint16_t>(v);
                else
                    image->row(y)[4 * x + c] = static_cast<uint8_t>(v);
            }
    return image;
}

bool samePixels(const fx::Image& a, const fx::Image& b)
{
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width) * a.bytesPerPixel) != 0)
            return false;
    return true;
}

TEST(RenderInfo, UnitsFollowTheImageHeightAndZoom)
{
    fx::HostRenderInfo info;
    info.imageHeight = 1000;  // a 2000-row document previewed at zoom 0.5
    info.scaleX = info.scaleY = 0.5f;
    EXPECT_FLOAT_EQ(info.unitsToPixelsY(100), 100.0f);
    EXPECT_FLOAT_EQ(info.unitsToPixelsX(100), 100.0f);
    info.scaleX = 1.0f;  // anisotropic zoom: horizontal pixels follow the horizontal scale
    EXPECT_FLOAT_EQ(info.unitsToPixelsX(100), 200.0f);
    EXPECT_FALSE(info.cancelRequested());
    EXPECT_TRUE(info.reportProgress(1, 2));
    EXPECT_EQ(info.sourceAt({0, 0}, nullptr), nullptr);
}

TEST(RenderDriver, FillsTheRenderInfoForEachTile)
{
    EffectPtr e(InvertEffect::ops.create());
    auto& self = static_cast<InvertEffect&>(*e);
    fx::HostRenderInfo info;
    fx::RenderDriver driver(*e, info);
    driver.zoomX = driver.zoomY = 0.25f;
    driver.begin(640, 480, true, true);
    EXPECT_EQ(self.beginCalls, 1);
    EXPECT_EQ(info.tileIndex, -1);
    EXPECT_EQ(info.scaleX, 0.25f);
    EXPECT_EQ(info.passes, 1);
    EXPECT_EQ(info.fieldMode, 2);
    EXPECT_EQ(info.preview, 1);
    EXPECT_EQ(info.imageWidth, 640);

    // The default inputRect leaves the rectangle unchanged.
    const fx::Rect tile{32, 0, 64, 640};
    EXPECT_EQ(driver.inputRectFor(tile), tile);

    std::vector<uint8_t> in(640 * 32 * 4, 10), out(640 * 32 * 4, 10);
    fx::PixelBuffer ib{tile, 4, 1, 640 * 4, 4, in.data()};
    fx::PixelBuffer ob{tile, 4, 1, 640 * 4, 4, out.data()};
    EXPECT_TRUE(driver.renderOneTile(ib, ob, tile, tile, 1, 15));
    EXPECT_EQ(self.lastRenderRect, (fx::Rect{0, 0, 32, 640}));
    EXPECT_EQ(self.lastTileRect, tile);
    EXPECT_EQ(self.lastTileIndex, 1);
    EXPECT_EQ(self.lastTileCount, 15);
    EXPECT_FALSE(self.lastSixteenBit);  // taken from the buffers, not from begin
    EXPECT_EQ(out[0], 245);
    EXPECT_EQ(out[3], 10);  // the fourth channel is not document data
    driver.end();
    EXPECT_EQ(e->params[0].input.image, nullptr);
}

// A host that says whether a failed tile ends the render, and remembers what it was told.
struct AskedHost : fx::HostRenderInfo {
    bool ends = false;
    std::vector<std::string> told;
    bool failedTileEndsRender(int32_t index, int32_t count, const char* what) override
    {
        told.push_back(std::to_string(index) + "/" + std::to_string(count) + ": " + what);
        return ends;
    }
};

TEST(RenderDriver, ThrowingTileIsReportedAsFailed)
{
    // A failed tile is blanked unless the host asks for the failure; running out of memory is the
    // render's failure whatever the host says, and it is not asked.
    struct Case {
        bool outOfMemory;
        bool hostEnds;
        const char* raised; // null: renderOneTile answers false
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {false, false, nullptr, {"0/2: tile failed"}},
        {false, true, "tile failed", {"0/2: tile failed"}},
        {true, false, "std::bad_alloc", {}},
        {true, true, "std::bad_alloc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.outOfMemory ? "out of memory" : "tile failed") << ", host "
                                        << (c.hostEnds ? "ends" : "blanks"));
        EffectPtr e(fxtest::ThrowingEffect::ops.create());
        static_cast<fxtest::ThrowingEffect&>(*e).outOfMemory = c.outOfMemory;
        AskedHost info;
        info.ends = c.hostEnds;
        fx::RenderDriver driver(*e, info);
        driver.begin(4, 4, false, false);
        std::vector<uint8_t> in(64), out(64);
        const fx::Rect r{0, 0, 4, 4};
        fx::PixelBuffer ib{r, 4, 1, 16, 4, in.data()};
        fx::PixelBuffer ob{r, 4, 1, 16, 4, out.data()};
        std::string raised;
        bool rendered = true;
        try {
            rendered = driver.renderOneTile(ib, ob, r, r, 0, 2);
        } catch (const std::exception& x) {
            raised = x.what();
        }
        if (c.raised) {
            EXPECT_EQ(raised, c.raised);
        } else {
            EXPECT_EQ(raised, "");
            EXPECT_FALSE(rendered);
        }
        EXPECT_EQ(info.told, c.told);
        EXPECT_TRUE(driver.renderOneTile(ib, ob, r, r, 1, 2));
        driver.end();
    }
}

TEST(RenderLoop, BandedRenderMatchesTheWholeImage)
{
    for (int bpc : {1, 2}) {
        fx::ImageRef src = makePicture(37, 29, bpc);
        EffectPtr e(InvertEffect::ops.create());
        fx::ImageRef whole = fx::makeImage(37, 29, 4, bpc);
        fx::ImageRef banded = fx::makeImage(37, 29, 4, bpc);
        ASSERT_TRUE(fx::renderImage(*e, *src, *whole, {.bandHeight = 1000}));
        ASSERT_TRUE(fx::renderImage(*e, *src, *banded, {.bandHeight = 4}));
        EXPECT_TRUE(samePixels(*whole, *banded));
        const int full = bpc == 2 ? 32768 : 255;
        const int v = bpc == 2 ? whole->rowAs<uint16_t>(3)[4 * 5 + 1] : whole->row(3)[4 * 5 + 1];
        EXPECT_EQ(v, full - (5 * 37 + 3 * 101 + 59) % (full + 1));
        EXPECT_EQ(static_cast<InvertEffect&>(*e).lastSixteenBit, bpc == 2);

        // Effects that need borders get them: the banded result equals the one-tile result.
        EffectPtr shift(fxtest::ShiftUpEffect::ops.create());
        ASSERT_TRUE(fx::renderImage(*shift, *src, *whole, {.bandHeight = 1000}));
        ASSERT_TRUE(fx::renderImage(*shift, *src, *banded, {.bandHeight = 3}));
        EXPECT_TRUE(samePixels(*whole, *banded));
    }
}

TEST(RenderLoop, InactiveEffectCopiesAndFailedTilesAreBlank)
{
    fx::ImageRef src = makePicture(16, 12, 1);
    fx::ImageRef dst = fx::makeImage(16, 12, 4, 1);

    EffectPtr e(InvertEffect::ops.create());
    e->params[InvertEffect::Active].boolean.current = 0;
    ASSERT_TRUE(fx::renderImage(*e, *src, *dst, {.bandHeight = 5}));
    EXPECT_TRUE(samePixels(*src, *dst));

    EffectPtr t(fxtest::ThrowingEffect::ops.create());
    static_cast<fxtest::ThrowingEffect&>(*t).failTile = 1;
    EXPECT_FALSE(fx::renderImage(*t, *src, *dst, {.bandHeight = 5}));
    const std::vector<uint8_t> zeros(64, 0);
    for (int y = 0; y < 12; ++y) {
        const bool blank = y >= 5 && y < 10;  // the second band
        EXPECT_EQ(std::memcmp(dst->row(y), blank ? zeros.data() : src->row(y), 64), 0) << "row " << y;
    }

    // A band that runs out of memory is no blank band: the render fails.
    static_cast<fxtest::ThrowingEffect&>(*t).outOfMemory = true;
    EXPECT_THROW(fx::renderImage(*t, *src, *dst, {.bandHeight = 5}), std::bad_alloc);
}

// The host's plan of the final run, case by case: the first band's borders for the whole run.
TEST(BandPlan, PlansTheRunFromTheFirstBand)
{
    struct Case {
        const char* what;
        fx::Rect filter;
        fx::Point origin;
        int32_t tileHeight;
        fx::Point image;
        fx::Rect firstInput;
        // expected
        int32_t planTileHeight, planTileWidth, rows, columns;
        fx::Rect borders;
        fx::Point padded;
    };
    const fx::Rect whole{0, 0, 29, 37};
    const Case cases[] = {
        {"no border", whole, {0, 0}, 4, {37, 29}, {0, 0, 4, 37}, 4, 37, 8, 1, {}, {37, 4}},
        {"no border, tile taller than the image", whole, {0, 0}, 1000, {37, 29}, {0, 0, 1000, 37},
         29, 37, 1, 1, {}, {37, 29}},
        {"a tile height of 0 counts as 1", whole, {0, 0}, 0, {37, 29}, {0, 0, 1, 37}, 1, 37, 29, 1, {}, {37, 1}},
        {"borders are the differences", whole, {0, 0}, 4, {37, 29}, {-2, -3, 5, 40}, 4, 37, 8, 1,
         {2, 3, 1, 3}, {37, 7}},
        {"a smaller answer still gets the whole band", whole, {0, 0}, 4, {37, 29}, {1, 1, 3, 30}, 4, 37, 8, 1,
         {}, {37, 4}},
        {"trimmed at the image: no top border", whole, {0, 0}, 4, {37, 29}, {0, 0, 6, 37}, 4, 37, 8, 1,
         {0, 0, 2, 0}, {37, 6}},
        {"padded band as large as the image: one tile", whole, {0, 0}, 20, {37, 29}, {-5, 0, 25, 37}, 29, 37, 1, 1,
         {5, 0, 5, 0}, {37, 29}},
        {"saturated reach", whole, {0, 0}, 4, {37, 29}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 29, 37, 1, 1,
         {INT32_MAX, INT32_MAX, INT32_MAX - 4, INT32_MAX - 37}, {37, 29}},
        {"filter rectangle inside the image", {10, 5, 20, 30}, {5, 10}, 256, {40, 50}, {10, 5, 266, 30},
         256, 25, 1, 1, {}, {25, 50}},
        {"tile clamped to the image when there are borders", {10, 5, 20, 30}, {5, 10}, 256, {40, 50},
         {9, 5, 266, 30}, 50, 25, 1, 1, {1, 0, 0, 0}, {25, 50}},
        {"empty filter rectangle", {3, 3, 3, 9}, {3, 3}, 4, {37, 29}, {3, 3, 7, 9}, 0, 0, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fx::Rect first = fx::firstBand(c.filter, c.origin, c.tileHeight);
        EXPECT_EQ(first.top, c.origin.y);
        EXPECT_EQ(first.left, c.origin.x);
        EXPECT_EQ(first.bottom - first.top, std::max(c.tileHeight, 1));
        EXPECT_EQ(first.right - first.left, c.filter.width());
        const fx::BandPlan p = fx::planBands(c.filter, c.origin, c.tileHeight, c.image, c.firstInput);
        EXPECT_EQ(p.tileHeight, c.planTileHeight);
        EXPECT_EQ(p.tileWidth, c.planTileWidth);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(p.columns, c.columns);
        EXPECT_EQ(p.count(), c.rows * c.columns);
        EXPECT_EQ(p.borders, c.borders);
        EXPECT_EQ(p.padded, c.padded);
    }
}

// Bands run down the filter rectangle from its top; the input of each is the band grown by the
// borders, its top and left stopping at 0 (not at the filter rectangle) and its bottom and right at
// the filter rectangle. Every input fits the padded buffers.
TEST(BandPlan, BandsAndTheirInputs)
{
    const fx::Rect filter{10, 0, 25, 8};
    const fx::Rect first = fx::firstBand(filter, {0, 10}, 4);
    ASSERT_EQ(first, (fx::Rect{10, 0, 14, 8}));
    const fx::BandPlan p = fx::planBands(filter, {0, 10}, 4, {8, 40}, {-2, -1, 16, 9});
    ASSERT_EQ(p.borders, (fx::Rect{12, 1, 2, 1}));
    ASSERT_EQ(p.count(), 4);
    ASSERT_EQ(p.padded, (fx::Point{8, 18}));
    const fx::Rect bands[] = {{10, 0, 14, 8}, {14, 0, 18, 8}, {18, 0, 22, 8}, {22, 0, 25, 8}};
    const fx::Rect inputs[] = {{0, 0, 16, 8}, {2, 0, 20, 8}, {6, 0, 24, 8}, {10, 0, 25, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.band(i), bands[i]) << i;
        EXPECT_EQ(p.input(bands[i]), inputs[i]) << i;
        EXPECT_LE(inputs[i].width(), p.padded.x);
        EXPECT_LE(inputs[i].height(), p.padded.y);
    }
}

// The in-memory render follows the host's plan: the effect is asked once, for the first band, and
// every band gets the borders it answered there, clamped to the image, with the band rectangle,
// index and count the host hands over.
TEST(RenderLoop, FollowsTheHostBandPlan)
{
    fx::ImageRef src = makePicture(37, 29, 1);
    fx::ImageRef dst = fx::makeImage(37, 29, 4, 1);
    using Tile = fxtest::BandProbeEffect::Tile;
    for (bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trimmed to the image" : "plain reach");
        EffectPtr e(fxtest::BandProbeEffect::ops.create());
        auto& probe = static_cast<fxtest::BandProbeEffect&>(*e);
        probe.reach = {2, 1, 3, 1};
        probe.trimToImage = trim;
        ASSERT_TRUE(fx::renderImage(*e, *src, *dst, {.bandHeight = 7}));
        EXPECT_EQ(probe.inputRectCalls, 1);
        // Trimmed at the image, the first band's answer has no top border, so no band gets one.
        const int top = trim ? 0 : 2;
        std::vector<Tile> expected;
        for (int i = 0; i < 5; ++i) {
            const fx::Rect band{7 * i, 0, std::min(7 * i + 7, 29), 37};
            const fx::Rect in{std::max(0, band.top - top), 0, std::min(29, band.bottom + 3), 37};
            expected.push_back({{0, 0, in.height(), in.width()}, band, i, 5});
        }
        EXPECT_EQ(probe.tiles, expected);
    }

    // A reach that makes the padded band the whole image: one tile of the whole image.
    EffectPtr e(fxtest::BandProbeEffect::ops.create());
    auto& probe = static_cast<fxtest::BandProbeEffect&>(*e);
    probe.reach = {0, 0, 30, 0};
    ASSERT_TRUE(fx::renderImage(*e, *src, *dst, {.bandHeight = 3}));
    EXPECT_EQ(probe.tiles, (std::vector<Tile>{{{0, 0, 29, 37}, {0, 0, 29, 37}, 0, 1}}));
}

} // namespace
