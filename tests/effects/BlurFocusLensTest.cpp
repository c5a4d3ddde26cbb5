// The blur, focus and lens effects end to end: their parameter tables and gang rules, Defocus's
// round trip through linear light, Center Spot's weak and degenerate spots, Skin Smoother's edges,
// Vignette's surround, Lens Distortion's barrel and pincushion, whole and in bands; and Fast Blur
// with both amounts 0.

#include "EffectTestSupport.h"

#include "framework/Host.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/LinearLight.h"
#include "imaging/texture/TextureEncoding.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace effecttest;
using pixeltest::fullScale;
using pixeltest::get;
using pixeltest::set;

struct Row {
    Row(int i, const char* k, const char* l, double lo = 0, double hi = 0, double v = 0)
        : index(i), key(k), label(l), minimum(lo), maximum(hi), value(v)
    {
    }
    int index;
    const char* key;
    const char* label;
    double minimum, maximum, value;  // Range rows; others carry 0
};

struct Table {
    const char* name;
    const char* title;
    const char* description;
    int count;
    std::vector<Row> rows;
};

TEST(BlurFocusLens, ParameterTables)
{
    const Table tables[] = {
        {"Defocus", "Orvo Defocus", "Film defocus", 6,
         {{0, "input", "Input"}, {1, "view", "View"}, {2, "hblur", "Horizontal Blur", 0, 1000, 20},
          {3, "vblur", "Vertical Blur", 0, 1000, 20}, {4, "gang", "Gang"}, {5, "boost", "Bloom", 0, 500, 0}}},
        {"CenterSpot", "Orvo Center Spot", "Selectively adjust blur.", 11,
         {{0, "background", "Background"}, {1, "view", "View"}, {2, "blur", "Blur"},
          {3, "blurX", "Horizontal", 0, 1000, 20}, {4, "blurY", "Vertical", 0, 1000, 20}, {5, "gang", "Gang"},
          {7, "spot", "Spot"}, {8, "pos", "Position"}, {9, "size", "Size", 1, 500, 100}}},
        {"SelectiveFocus", "Orvo Selective Focus", "Selectively adjust blur.", 12,
         {{0, "background", "Background"}, {2, "blur", "Blur"}, {3, "blurX", "Horizontal", 0, 1000, 20},
          {7, "matte", "Selection"}, {8, "mattePosition", "Position", 0, 100, 100},
          {9, "matteRange", "Range", 0, 100, 80}, {10, "matteBlur", "Blur", 0, 1000, 0}}},
        {"SkinSmoother", "Orvo Skin Smoother", "Selectively adjust blur.", 17,
         {{3, "blurX", "Horizontal", 0, 200, 5}, {4, "blurY", "Vertical", 0, 200, 5}, {7, "edge", "Edge"},
          {8, "EdgeBrightness", "Brightness", 1, 10, 5}, {9, "EdgeBlur", "Blur", 0, 100, 3},
          {10, "EdgeOpacity", "Opacity", 0, 100, 100}, {12, "matte", "Selection"},
          {13, "mattePosition", "Position", 0, 100, 50}, {14, "matteRange", "Range", 0, 100, 40},
          {15, "matteBlur", "Blur", 0, 1000, 0}}},
        {"Vignette", "Orvo Vignette", "", 19,
         {{2, "vignette", "Vignette"}, {3, "type", "Type"}, {4, "blurX", "Horizontal Blur", 0, 1000, 20},
          {5, "blurY", "Vertical Blur", 0, 1000, 20}, {6, "blurGang", "Gang Blur"}, {7, "color", "Color"},
          {8, "opacity", "Opacity", 0, 100, 100}, {10, "shape", "Shape"}, {11, "softnessX", "Softness X", 1, 1000, 50},
          {12, "softnessY", "Softness Y", 1, 1000, 50}, {13, "softnessGang", "Gang Softness"},
          {14, "position", "Position"}, {15, "scaleX", "Size X", 0, 500, 180}, {16, "scaleY", "Size Y", 0, 500, 180},
          {17, "scaleGang", "Gang Size"}}},
        {"LensDistortion", "Orvo Lens Distortion", "", 7,
         {{0, "input", "Input"}, {2, "amount", "Distortion", -1, 10, 0},
          {3, "squeeze", "Anamorphic Squeeze", 0.1, 10, 1}, {4, "asymetricX", "Curvature X", -5, 5, 0},
          {5, "asymetricY", "Curvature Y", -5, 5, 0}, {6, "center", "Center"}}},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EffectPtr e = make(t.name);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->ops->title(e.get()), t.title);
        EXPECT_STREQ(e->ops->description(e.get()), t.description);
        ASSERT_EQ(e->parameterCount(), t.count);
        for (const Row& r : t.rows) {
            const fx::Parameter& p = *e->parameterAt(r.index);
            EXPECT_STREQ(p.key, r.key) << r.index;
            EXPECT_STREQ(p.label, r.label) << r.index;
            if (p.kind == fx::ParamKind::Range) {
                EXPECT_EQ(p.range.minimum, r.minimum) << r.key;
                EXPECT_EQ(p.range.maximum, r.maximum) << r.key;
                EXPECT_EQ(p.range.defaultValue, r.value) << r.key;
            }
        }
    }
    EXPECT_NE(make("LensDistortion")->flags & fx::EffectFlag::RerequestTiles, 0u)
        << "reads source rows outside its band";
}

// The gang rule of every pair: the follower copies the leader while ganged (marked Dirty) and is
// enabled exactly when the gang is off.
TEST(BlurFocusLens, GangRules)
{
    struct Gang {
        const char* name;
        const char* leader;
        const char* follower;
        const char* gang;
    };
    const Gang gangs[] = {
        {"Defocus", "hblur", "vblur", "gang"},          {"CenterSpot", "blurX", "blurY", "gang"},
        {"SelectiveFocus", "blurX", "blurY", "gang"},   {"SkinSmoother", "blurX", "blurY", "gang"},
        {"Vignette", "blurX", "blurY", "blurGang"},     {"Vignette", "softnessX", "softnessY", "softnessGang"},
        {"Vignette", "scaleX", "scaleY", "scaleGang"},
    };
    for (const Gang& g : gangs) {
        SCOPED_TRACE(std::string(g.name) + " " + g.leader);
        EffectPtr e = make(g.name);
        fx::Parameter& follower = parameter(*e, g.follower);
        EXPECT_FALSE(follower.enabled());
        follower.flags &= ~fx::ParamFlag::Dirty;
        setValue(*e, g.leader, 70.0);
        parameterChanged(*e, g.leader);
        EXPECT_EQ(follower.range.current, 70);
        EXPECT_TRUE(follower.flags & fx::ParamFlag::Dirty);
        setValue(*e, g.gang, false);
        parameterChanged(*e, g.gang);
        EXPECT_TRUE(follower.enabled());
        setValue(*e, g.leader, 30.0);
        parameterChanged(*e, g.leader);
        EXPECT_EQ(follower.range.current, 70) << "not ganged: the follower keeps its value";
    }
}

// Every 8-bit level, in every channel.
fx::ImageRef allLevels8()
{
    fx::ImageRef image = fx::makeImage(256, 1, 4, 1);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 4; ++c)
            set(*image, v, 0, c, v);
    return image;
}

// Without blur and bloom, 8-bit levels come back within one level; white comes back one level low
// (the encode table's top entry is 254), black stays black.
TEST(Defocus, EightBitRoundTripWithinOneLevel)
{
    EffectPtr e = make("Defocus");
    setValue(*e, "hblur", 0.0);
    const fx::ImageRef source = allLevels8();
    const fx::ImageRef out = render(*e, *source);
    int moved = 0;
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 4; ++c) {
            const int back = get(*out, v, 0, c);
            ASSERT_LE(std::abs(back - v), 1) << v;
            moved += back != v;
        }
    EXPECT_EQ(get(*out, 255, 0, 0), 254);
    EXPECT_EQ(get(*out, 0, 0, 0), 0);
    EXPECT_LT(moved, 4 * 256);
}

// At 16 bits every level below the middle tones shares its decoded level with neighbours (the
// decode's slope is below 1 there), so they move further: up to 13 levels among the darkest, 3 in
// the lower middle tones; from the middle tones on they come back within one level.
TEST(Defocus, SixteenBitRoundTripFollowsTheTables)
{
    EffectPtr e = make("Defocus");
    setValue(*e, "hblur", 0.0);
    fx::ImageRef source = fx::makeImage(32769, 1, 4, 2);
    for (int v = 0; v <= 32768; ++v)
        for (int c = 0; c < 4; ++c)
            set(*source, v, 0, c, v);
    const fx::ImageRef out = render(*e, *source, 1);
    const imaging::LinearLightTables& t = imaging::linearLightTables();
    int worst[4] = {0, 0, 0, 0};
    for (int v = 0; v <= 32768; ++v) {
        const int back = get(*out, v, 0, 0);
        ASSERT_EQ(back, t.encode16[t.decode16[v]]) << v;
        int& w = worst[v < 1325 ? 0 : v < 8192 ? 1 : v < 17500 ? 2 : 3];
        w = std::max(w, std::abs(back - v));
    }
    // Below 1325 the decode is linear with a slope of 0.077: thirteen levels share a decoded level.
    EXPECT_EQ(worst[0], 13);
    EXPECT_EQ(worst[1], 13);
    EXPECT_EQ(worst[2], 3);
    EXPECT_EQ(worst[3], 1);
}

// Bloom lifts the colour channels by 1 + Bloom / 100 after the blur, limited to full; alpha is not
// lifted.
TEST(Defocus, BloomLiftsTheColour)
{
    EffectPtr e = make("Defocus");
    setValue(*e, "hblur", 0.0);
    setValue(*e, "boost", 100.0);
    const fx::ImageRef source = allLevels8();
    const fx::ImageRef out = render(*e, *source);
    const imaging::LinearLightTables& t = imaging::linearLightTables();
    for (int v = 0; v < 256; ++v) {
        const int back = t.encode8[t.decode8[v]];
        EXPECT_EQ(get(*out, v, 0, 1), std::min(255, 2 * back)) << v;
        EXPECT_EQ(get(*out, v, 0, 3), back) << v;
    }
}

// Size 500 makes a weak spot: the matte stays below full everywhere (at the far corner of a
// 60 × 40 image it is trunc(255 × |(30, 20)| / 20 / 5) = 91), so a small blur barely shows. A
// stored size of 0 renders as the smallest size, 1, without dividing by zero.
TEST(CenterSpot, WeakAndDegenerateSpots)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef source = pixeltest::noise(60, 40, 4, bpc, 31);
        EffectPtr e = make("CenterSpot");
        setValue(*e, "size", 500.0);
        setValue(*e, "view", 1);
        const fx::ImageRef spot = render(*e, *source);
        const int full = fullScale(bpc);
        EXPECT_EQ(get(*spot, 30, 20, 0), 0);
        EXPECT_EQ(get(*spot, 0, 0, 0), static_cast<int>(std::sqrt(30.0 * 30 + 20 * 20) * full / 20 / 5));
        EXPECT_EQ(get(*spot, 0, 0, 3), full);

        setValue(*e, "view", 0);
        setValue(*e, "blurX", 20.0);
        const fx::ImageRef weak = render(*e, *source);
        setValue(*e, "size", 1.0);
        const fx::ImageRef strong = render(*e, *source);
        long weakChange = 0, strongChange = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                weakChange += std::abs(get(*weak, x, y, 0) - get(*source, x, y, 0));
                strongChange += std::abs(get(*strong, x, y, 0) - get(*source, x, y, 0));
            }
        EXPECT_LT(weakChange * 3, strongChange) << "the weak spot blurs far less";

        setValue(*e, "size", 0.0);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *strong));
        setValue(*e, "size", std::nan(""));
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *strong));
    }
}

// On a flat picture the edge view is black (opaque), whatever the brightness and edge blur.
TEST(SkinSmoother, EdgeViewOfAFlatPictureIsBlack)
{
    for (int bpc : {1, 2})
        for (double brightness : {1.0, 5.0, 10.0}) {
            EffectPtr e = make("SkinSmoother");
            setValue(*e, "view", 2);
            setValue(*e, "EdgeBrightness", brightness);
            const fx::ImageRef out = render(*e, *pixeltest::constant(17, 11, 4, bpc, fullScale(bpc) / 2));
            fx::ImageRef black = pixeltest::constant(17, 11, 4, bpc, 0);
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 17; ++x)
                    set(*black, x, y, 3, fullScale(bpc));
            EXPECT_TRUE(pixeltest::samePixels(*out, *black))
                << bpc << " brightness " << brightness;
        }
}

// The edge map reads one pixel beyond each pixel: bands grow by it even when no blur reaches, so
// bands of any height give the one-tile picture.
TEST(SkinSmoother, EdgesJoinAcrossBands)
{
    for (int bpc : {1, 2})
        for (int view : {0, 2}) {
            EffectPtr e = make("SkinSmoother");
            setValue(*e, "view", view);
            setValue(*e, "EdgeBlur", 0.0);
            setValue(*e, "blurX", 2.0);
            setValue(*e, "mattePosition", 50.0);
            setValue(*e, "matteRange", 100.0);
            const fx::ImageRef source = pixeltest::noise(25, 30, 4, bpc, 41);
            const fx::ImageRef whole = render(*e, *source, 1000);
            for (int band : {1, 4, 7})
                EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, band), *whole))
                    << bpc << " view " << view << " band " << band;
        }
}

// A host whose "Vignettes" folder holds a disc: white within `radius` of the centre, black outside.
struct VignetteFolder {
    fxtest::TempFolder folder;
    struct PathHost : fx::Host {
        std::string root;
        std::string resolvePath(const char*, const char* sub, const char* file) override
        {
            return root + "/" + sub + "/" + (file ? file : "");
        }
    } host;
    fx::Host* previous = fx::host();

    explicit VignetteFolder(int size, double radius)
    {
        std::filesystem::create_directories(folder.path / "Vignettes");
        imaging::PngPicture disc;
        disc.width = disc.height = size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                disc.samples.push_back(std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) < radius ? 255 : 0);
        host.root = folder.path.string();
        folder.write("Vignettes/circle.png", imaging::encodePng(disc));
        fx::setHost(&host);
    }
    ~VignetteFolder() { fx::setHost(previous); }
};

// Opacity 0 and a black colour: inside the shape the picture stays sharp, outside it is the plain
// blur of the picture (the alpha is the blurred one everywhere); the "Shape" view shows the shape
// over the frame.
TEST(Vignette, OpacityZeroBlursOnlyOutsideTheShape)
{
    VignetteFolder shapes(64, 20);
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef source = pixeltest::noise(64, 64, 4, bpc, 51);
        EffectPtr e = make("Vignette");
        setValue(*e, "opacity", 0.0);
        setValue(*e, "scaleX", 100.0);
        setValue(*e, "softnessX", 1.0);
        setValue(*e, "blurX", 60.0);
        const fx::ImageRef out = render(*e, *source);
        imaging::SeparableBlur blur;
        blur.setAmounts(64 * 60 * 0.001f, 64 * 60 * 0.001f);
        blur.setPasses(1);
        fx::ImageRef blurred = pixeltest::copyOf(*source);
        blur.blurRect(*blurred, {0, 0, 64, 64});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
                for (int c = 0; c < 3; ++c) {
                    // Well inside the softened edge; the placed shape's bilinear taps may truncate
                    // full to one level less.
                    if (r < 14) {
                        ASSERT_LE(std::abs(get(*out, x, y, c) - get(*source, x, y, c)), 1) << x << "," << y;
                    }
                    if (r > 25) {
                        ASSERT_EQ(get(*out, x, y, c), get(*blurred, x, y, c)) << x << "," << y;
                    }
                }
                ASSERT_EQ(get(*out, x, y, 3), get(*blurred, x, y, 3)) << "the blurred alpha is kept";
            }

        setValue(*e, "view", 1);
        const fx::ImageRef shape = render(*e, *source, 5);
        EXPECT_EQ(get(*shape, 32, 32, 0), fullScale(bpc));
        EXPECT_EQ(get(*shape, 2, 2, 0), 0);
    }
}

// The shape is read once per type and channel width: a render after the file is gone still uses
// it. A type whose file is missing ("square.png" here) gives a black shape.
TEST(Vignette, ShapeIsReadOncePerTypeAndWidth)
{
    VignetteFolder shapes(32, 10);
    const fx::ImageRef source = pixeltest::noise(32, 32, 4, 1, 8);
    EffectPtr e = make("Vignette");
    setValue(*e, "view", 1);
    setValue(*e, "scaleX", 100.0);
    setValue(*e, "softnessX", 1.0);
    const fx::ImageRef first = render(*e, *source);
    EXPECT_EQ(get(*first, 16, 16, 0), 255);
    setValue(*e, "type", 7);  // outside the list: the first type
    EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *first));
    std::filesystem::remove(shapes.folder.path / "Vignettes" / "circle.png");
    EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *first));
    setValue(*e, "type", 1);
    EXPECT_EQ(get(*render(*e, *source), 16, 16, 0), 0);
}

// Without a shape file (no host to find it) the shape is black: the whole picture is blurred and
// tinted.
TEST(Vignette, MissingShapeTintsEverything)
{
    fx::Host* previous = fx::host();
    fx::setHost(nullptr);
    EffectPtr e = make("Vignette");
    setValue(*e, "color", fx::ColorD{1, 1, 1});
    const fx::ImageRef out = render(*e, *pixeltest::noise(12, 9, 4, 1, 3));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(get(*out, x, y, c), 255) << x << "," << y;
    fx::setHost(previous);
}

// A grid of one-pixel black lines every 8 pixels on white.
fx::ImageRef grid(int w, int h, int bpc)
{
    fx::ImageRef image = pixeltest::constant(w, h, 4, bpc, fullScale(bpc));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x % 8 == 0 || y % 8 == 0)
                for (int c = 0; c < 3; ++c)
                    set(*image, x, y, c, 0);
    return image;
}

// The darkest column of row y among x0..x1.
int darkestColumn(const fx::Image& image, int y, int x0, int x1)
{
    int best = x0;
    for (int x = x0; x <= x1; ++x)
        if (get(image, x, y, 0) < get(image, best, y, 0))
            best = x;
    return best;
}

// Barrel (0.5): the centre pixel stays, a vertical line near the edge lies farther out at mid-height
// than near the top, so straight lines bow outward; pincushion (-0.5) bows them inward. The same
// picture comes out whole and in bands read through the render's source access.
TEST(LensDistortion, BarrelAndPincushion)
{
    for (int bpc : {1, 2})
        for (double amount : {0.5, -0.5}) {
            SCOPED_TRACE(testing::Message() << bpc << " amount " << amount);
            const fx::ImageRef source = grid(64, 48, bpc);
            set(*source, 32, 24, 1, 12345 % fullScale(bpc));
            EffectPtr e = make("LensDistortion");
            setValue(*e, "amount", amount);
            const fx::ImageRef whole = render(*e, *source, 1000);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(get(*whole, 32, 24, c), get(*source, 32, 24, c)) << "the centre pixel never moves";

            const int middle = darkestColumn(*whole, 20, 44, 63);
            const int top = darkestColumn(*whole, 4, 44, 63);
            if (amount > 0)
                EXPECT_GT(middle, top) << "barrel: lines bow outward";
            else
                EXPECT_LT(middle, top) << "pincushion: lines bow inward";

            for (int band : {1, 5, 16})
                EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source, band), *whole)) << "band " << band;
        }
}

// Both amounts 0 with the gang off: inactive, the output is the input bit for bit.
TEST(FastBlurEffect, BothAmountsZeroReturnTheInput)
{
    for (int bpc : {1, 2}) {
        EffectPtr e = make("FastBlur");
        setValue(*e, "gang", false);
        setValue(*e, "blurX", 0.0);
        setValue(*e, "blurY", 0.0);
        EXPECT_FALSE(e->ops->isActive(*e));
        const fx::ImageRef source = pixeltest::noise(13, 9, 4, bpc, 2);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *source), *source));
    }
}

} // namespace
