// The gel catalogues and the gel application: the catalogues' order, sizes and fixed rows; the filter
// against a reference written from its definition; the edge cases of opacity, exposure compensation
// and highlight preservation.

#include "imaging/gels/GelCatalogues.h"
#include "imaging/gels/GelFilter.h"

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "imaging/PixelTestImages.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/matte/Selection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using imaging::Gel;
using imaging::GelCatalogue;
using imaging::GelFilter;
using pixeltest::get;
using pixeltest::set;

// Quiet NaN, passed below as a gel colour, an opacity, an exposure and a highlight amount to show
// that the filter keeps channels within range and that highlight preservation then does nothing.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// ---- Catalogues ---------------------------------------------------------------------------------

struct CatalogueSize {
    // Expected shape of one catalogue: its row count and the names of its first and last rows,
    // compared with strcmp semantics through EXPECT_STREQ.
    const GelCatalogue* catalogue;
    std::size_t rows;
    const char* first;  // the first row's name
    const char* last;   // the last row's name
};
// Thirteen catalogues, shared by the size test and the out-of-range index test, so a catalogue
// added here is checked by both.
const CatalogueSize kSizes[] = {
    {&imaging::kColorCompensatingGels, 36, "CC05R", "CC50M"},
    {&imaging::kColorConversionGels, 10, "80A Blue", "85N9 Amber"},
    {&imaging::kLightBalancingGels, 10, "81 Yellowish", "82C Bluish"},
    {&imaging::kPhotographicGels, 95, "1A Pale Pink", "CC50M"},
    {&imaging::kGamCineFiltersGels, 30, "1520, Extra Blue CTB", "1590, FluoroFilter CW"},
    {&imaging::kGamColorGels, 137, "101 Lavender Blue", "995 Orchid"},
    {&imaging::kGamNakedCosmeticsGels, 6, "NCR3 Rosey Hint", "NCW9 Warm Hi-light"},
    {&imaging::kLSeriesGels, 193, "L003 Lavender Tint", "L299 1.2ND"},
    {&imaging::kRoscoCalcolorGels, 32, "R4215 15 Blue", "R4990 90 Lavender"},
    {&imaging::kRoscoCinegelGels, 38, "R3202 Full Blue CTB", "R3102 Tough MT2"},
    {&imaging::kRoscoCineluxGels, 131, "R01 Light Bstard Amber", "R99 Chocolate"},
    {&imaging::kRoscoCalvaneGels, 10, "R2001 ZN Red", "R2010 ZN Magenta"},
    {&imaging::kGradColorGels, 73, "Custom", "Blue 5"},
};

// The preset list is "Custom" followed by every row name, so it has one more entry than rows; for
// example, the 36 compensating rows give 37 presets and gelAt(1) is rows[0], "CC05R". The grad
// colours are the exception, since their row 0 is already "Custom".
TEST(GelCatalogues, SizesEndsAndPresetLists)
{
    for (const CatalogueSize& s : kSizes) {
        const GelCatalogue& c = *s.catalogue;
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.rows.size(), s.rows);
        EXPECT_STREQ(c.rows.front().name, s.first);
        EXPECT_STREQ(c.rows.back().name, s.last);
        // "Custom", then the names; the grad colours carry their "Custom" row themselves.
        const bool ownCustom = &c == &imaging::kGradColorGels;
        // Grad colours have 73 rows and 73 presets; every other catalogue has rows + 1.
        ASSERT_EQ(c.presets.size(), ownCustom ? s.rows : s.rows + 1);
        EXPECT_STREQ(c.presets[0], "Custom");
        for (std::size_t k = 1; k < c.presets.size(); ++k) {
            const Gel* gel = c.gelAt(static_cast<int32_t>(k));
            ASSERT_NE(gel, nullptr);
            // gelAt must return a pointer into rows, not a copy. The offset is k for the grad
            // colours and k - 1 elsewhere, which keeps presets[k] and the returned row's name in
            // step.
            EXPECT_EQ(gel, &c.rows[ownCustom ? k : k - 1]);
            EXPECT_STREQ(c.presets[k], gel->name);
        }
        // Every stored factor lies in 0..1, so each catalogue gel can only darken a channel.
        for (const Gel& g : c.rows) {
            EXPECT_TRUE(g.r >= 0 && g.r <= 1 && g.g >= 0 && g.g <= 1 && g.b >= 0 && g.b <= 1) << g.name;
        }
    }
}

// Index 0 ("Custom"), negatives, presetCount and anything past it, including both int32 extremes,
// give nullptr. This holds even for the grad colours, whose row 0 is named "Custom".
TEST(GelCatalogues, AnIndexOutsideTheListReadsAsCustom)
{
    for (const CatalogueSize& s : kSizes) {
        const GelCatalogue& c = *s.catalogue;
        // presetCount() + 1 and the int32 limits catch range checks that add or subtract before
        // comparing.
        for (int32_t index : {0, -1, c.presetCount(), c.presetCount() + 1, std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min()})
            EXPECT_EQ(c.gelAt(index), nullptr) << c.name << " index " << index;
    }
}

// buildPresetList is usable in a constant expression. The static_assert proves at compile time
// that two rows give three labels.
TEST(GelCatalogues, BuildPresetList)
{
    constexpr std::array<Gel, 2> rows{{{"A", 1, 0, 0}, {"B", 0, 1, 0}}};
    constexpr auto labels = imaging::buildPresetList(rows);
    static_assert(labels.size() == 3);
    EXPECT_STREQ(labels[0], "Custom");
    EXPECT_STREQ(labels[1], "A");
    EXPECT_STREQ(labels[2], "B");
}

// Rows whose values are fixed, at their position: row index (0-based) in the catalogue.
struct FixedRow {
    // Catalogue, 0-based row index, exact name and the exact stored factors expected there.
    const GelCatalogue* catalogue;
    std::size_t row;
    const char* name;
    double r, g, b;
};
// Pinned rows. Each must be at this index with these values exactly, because EXPECT_EQ compares
// doubles bitwise-equal. The grad colours' "Custom" and "Coral 5" share the same factors.
const FixedRow kFixedRows[] = {
    {&imaging::kColorCompensatingGels, 4, "CC40R", 0.8998, 0.6568, 0.628},
    {&imaging::kColorConversionGels, 7, "85N3 Amber", 0.7401, 0.5652, 0.4618},
    {&imaging::kPhotographicGels, 32, "80A Blue", 0.4101, 0.5935, 0.8622},
    {&imaging::kPhotographicGels, 36, "81 Yellowish", 0.9487, 0.9385, 0.9166},
    {&imaging::kPhotographicGels, 46, "85 Amber", 0.9926, 0.7619, 0.632},
    {&imaging::kPhotographicGels, 57, "102  Yellow-Green", 0.6284, 0.8006, 0.0},
    {&imaging::kPhotographicGels, 59, "CC05R", 0.9517, 0.9109, 0.9041},
    {&imaging::kGamColorGels, 0, "101 Lavender Blue", 0.78, 0.46, 0.65},
    {&imaging::kGamColorGels, 14, "150 Pink Punch", 0.93, 0.0, 0.55},
    {&imaging::kGamColorGels, 69, "450 Saffron", 1.0, 0.87, 0.0},
    {&imaging::kGamColorGels, 118, "885 Blue Ice", 0.67, 0.80, 0.93},
    {&imaging::kGamColorGels, 119, "888 Blue Bell", 0.38, 0.57, 0.78},
    {&imaging::kGamColorGels, 136, "995 Orchid", 0.54, 0.13, 0.53},
    {&imaging::kLSeriesGels, 0, "L003 Lavender Tint", 0.91, 0.87, 0.98},
    {&imaging::kLSeriesGels, 98, "L208 Full C.T.O. + .6ND", 0.58, 0.39, 0.24},
    {&imaging::kLSeriesGels, 99, "L207 Full C.T.O. + .3ND", 0.8, 0.55, 0.37},
    {&imaging::kLSeriesGels, 188, "L298 0.15ND", 0.87, 0.84, 0.88},
    {&imaging::kLSeriesGels, 189, "L209 0.3ND", 0.75, 0.74, 0.77},
    {&imaging::kLSeriesGels, 190, "L210 0.6ND", 0.53, 0.52, 0.55},
    {&imaging::kLSeriesGels, 191, "L211 0.9ND", 0.41, 0.4, 0.42},
    {&imaging::kLSeriesGels, 192, "L299 1.2ND", 0.29, 0.28, 0.3},
    {&imaging::kRoscoCineluxGels, 0, "R01 Light Bstard Amber", 1.0, 0.65, 0.67},
    {&imaging::kRoscoCineluxGels, 130, "R99 Chocolate", 0.7, 0.55, 0.47},
    {&imaging::kRoscoCalvaneGels, 9, "R2010 ZN Magenta", 0.7, 0.27, 0.73},
    {&imaging::kGradColorGels, 0, "Custom", 0.9961, 0.7961, 0.4784},
    {&imaging::kGradColorGels, 1, "Cranberry 1", 243.0 / 255, 174.0 / 255, 188.0 / 255},
    {&imaging::kGradColorGels, 8, "Straw 2", 1.0, 0.8314, 0.0},
    {&imaging::kGradColorGels, 24, "Tropic Blue 3", 0.0, 0.6275, 0.8627},
    {&imaging::kGradColorGels, 32, "Coral 5", 0.9961, 0.7961, 0.4784},
    {&imaging::kGradColorGels, 47, "Red 5", 0.9294, 0.098, 0.2275},
    {&imaging::kGradColorGels, 72, "Blue 5", 0.0, 0.4902, 0.7725},
};

// A reordered, renamed or retouched row fails here with the catalogue name and row in the message.
TEST(GelCatalogues, FixedRowsHoldTheirValuesAtTheirPositions)
{
    for (const FixedRow& f : kFixedRows) {
        const Gel& g = f.catalogue->rows[f.row];
        EXPECT_STREQ(g.name, f.name) << f.catalogue->name << " row " << f.row;
        EXPECT_EQ(g.r, f.r) << f.name;
        EXPECT_EQ(g.g, f.g) << f.name;
        EXPECT_EQ(g.b, f.b) << f.name;
    }
}

// The photographic catalogue embeds other catalogues verbatim. Rows 32–35 are conversion rows 0–3,
// rows 36–45 are all ten light-balancing rows, rows 46–51 are conversion rows 4–9, and rows 59–94
// are the 36 compensating rows. 59 + 36 = 95 is its size, which is why its last row is "CC50M".
TEST(GelCatalogues, PhotographicFiltersRepeatTheOtherCatalogues)
{
    const auto& photo = imaging::kPhotographicGels.rows;
    // Same means the same name and all three factors exactly equal, not merely close.
    auto same = [](const Gel& a, const Gel& b) {
        return std::strcmp(a.name, b.name) == 0 && a.r == b.r && a.g == b.g && a.b == b.b;
    };
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_TRUE(same(photo[32 + k], imaging::kColorConversionGels.rows[k])) << k;
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_TRUE(same(photo[36 + k], imaging::kLightBalancingGels.rows[k])) << k;
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_TRUE(same(photo[46 + k], imaging::kColorConversionGels.rows[4 + k])) << k;
    for (std::size_t k = 0; k < 36; ++k)
        EXPECT_TRUE(same(photo[59 + k], imaging::kColorCompensatingGels.rows[k])) << k;
}

// The catalogues given as names with values of two decimals hold two decimals; the grad colours four
// (but "Cranberry 1", stored as fractions of 255).
TEST(GelCatalogues, Decimals)
{
    // True when v × scale is within 1e-9 of a whole number, e.g. 0.78 × 100 = 78, so a factor with
    // a third decimal fails at scale 100.
    auto decimals = [](double v, double scale) { return std::abs(v * scale - std::round(v * scale)) < 1e-9; };
    for (const GelCatalogue* c : {&imaging::kGamColorGels, &imaging::kLSeriesGels, &imaging::kRoscoCineluxGels,
                                  &imaging::kGamCineFiltersGels, &imaging::kRoscoCalcolorGels})
        for (const Gel& g : c->rows)
            EXPECT_TRUE(decimals(g.r, 100) && decimals(g.g, 100) && decimals(g.b, 100)) << g.name;
    // Four decimals for grad colours. "Cranberry 1" is skipped because 243/255 and its neighbours
    // do not terminate after four decimals.
    for (const Gel& g : imaging::kGradColorGels.rows) {
        if (std::strcmp(g.name, "Cranberry 1") != 0) {
            EXPECT_TRUE(decimals(g.r, 1e4) && decimals(g.g, 1e4) && decimals(g.b, 1e4)) << g.name;
        }
    }
}

// ---- The filter ---------------------------------------------------------------------------------

template <class T>
struct GelWidths : ::testing::Test {};
using Widths = ::testing::Types<fx::Channel8, fx::Channel16>;
// Every typed test below runs once with 8-bit and once with 16-bit channels; Traits supplies
// fullScale, tableSize, bytes and sixteenBit.
TYPED_TEST_SUITE(GelWidths, Widths);

// The filter of one pixel, from the definition.
template <class Traits>
std::array<int32_t, 3> filtered(const std::array<int32_t, 3>& c, const std::array<float, 3>& t, float opacity,
                                float exposure)
{
    // Reference for one pixel. Each channel is truncated in float; for example, 8-bit (200,100,50)
    // through (0.75,0.74,0.77) gives f = (150,74,38). Exposure then adds exposure × (luma before −
    // luma after) to every channel: here 124 − 92 = 32, giving (182,106,70). Finally, opacity
    // mixes the original and filtered values in integers.
    constexpr int32_t full = Traits::fullScale;
    std::array<int32_t, 3> f{};
    for (int k = 0; k < 3; ++k)
        f[k] = static_cast<int32_t>(static_cast<float>(c[k]) * t[k]);
    if (exposure != 0) {
        const int32_t loss = imaging::luma<Traits>(c[0], c[1], c[2]) - imaging::luma<Traits>(f[0], f[1], f[2]);
        // The shift is truncated toward zero before clamping, so a negative exposure can lower
        // channels.
        const auto d = static_cast<int32_t>(exposure * static_cast<float>(loss));
        for (int32_t& v : f)
            v = fx::clampChannel<Traits>(v + d);
    }
    // Opacity becomes a whole level by truncation; for example, 0.37 in 8-bit gives A = 94 and
    // 0.01 gives A = 2, not 3.
    const auto A = static_cast<int32_t>(opacity * static_cast<float>(full));
    // Full opacity returns the filtered channels without the division, so no rounding from the
    // mix.
    if (A == full)
        return f;
    std::array<int32_t, 3> out{};
    for (int k = 0; k < 3; ++k)
        out[k] = ((full - A) * c[k] + A * f[k]) / full;
    return out;
}

// Seeded noise, so each test's source pixels are the same on every run.
template <class Traits>
fx::ImageRef noiseImage(int w, int h, uint32_t seed)
{
    return pixeltest::noise(w, h, 4, Traits::bytes, seed);
}

// Only the colour channels; alpha is checked separately.
std::array<int32_t, 3> rgbAt(const fx::Image& image, int x, int y)
{
    return {get(image, x, y, 0), get(image, x, y, 1), get(image, x, y, 2)};
}

struct ApplyCase {
    std::array<float, 3> color;
    float opacity;
    float exposure;
};
// Colours come partly from catalogue rows ("L209 0.3ND", "CC05R", "Straw 2", "L299 1.2ND"), with
// opacity from 0.01 to 1 and exposure from 0 to 1, so both the table-only path and the mix path
// are covered.
const ApplyCase kApplyCases[] = {
    {{0.75f, 0.74f, 0.77f}, 1.0f, 0.0f},
    {{0.75f, 0.74f, 0.77f}, 1.0f, 1.0f},
    {{0.9517f, 0.9109f, 0.9041f}, 0.37f, 0.0f},
    {{0.0f, 0.0f, 0.7026f}, 0.5f, 0.6f},
    {{1.0f, 0.8314f, 0.0f}, 0.01f, 1.0f},
    {{0.29f, 0.28f, 0.3f}, 1.0f, 0.25f},
};

// Each case starts from a fresh copy of the same noise so earlier cases cannot leak in. Pixels
// inside the rect must match the reference, pixels outside must be untouched, and alpha is never
// changed anywhere.
TYPED_TEST(GelWidths, ApplyMatchesTheDefinition)
{
    using Traits = TypeParam;
    const fx::ImageRef source = noiseImage<Traits>(31, 9, 3);
    for (const ApplyCase& c : kApplyCases) {
        SCOPED_TRACE(testing::Message() << c.color[0] << "," << c.color[1] << "," << c.color[2] << " opacity "
                                        << c.opacity << " exposure " << c.exposure);
        fx::ImageRef image = pixeltest::copyOf(*source);
        GelFilter filter;
        filter.setColor(c.color[0], c.color[1], c.color[2]);
        // A rect inside the image: the rest stays as it was.
        const fx::Rect rect{1, 2, 8, 29};
        filter.apply(*image, rect, c.opacity, c.exposure);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 31; ++x) {
                const std::array<int32_t, 3> in = rgbAt(*source, x, y);
                const std::array<int32_t, 3> want =
                    rect.contains(x, y) ? filtered<Traits>(in, c.color, c.opacity, c.exposure) : in;
                ASSERT_EQ(rgbAt(*image, x, y), want) << x << "," << y;
                ASSERT_EQ(get(*image, x, y, 3), get(*source, x, y, 3)) << "alpha " << x << "," << y;
            }
    }
}

TYPED_TEST(GelWidths, WhiteGelAndOpacityZeroLeaveThePictureUnchanged)
{
    using Traits = TypeParam;
    const fx::ImageRef source = noiseImage<Traits>(17, 5, 11);
    const fx::Rect all{0, 0, 5, 17};
    for (float opacity : {0.0f, 0.3f, 1.0f}) {
        fx::ImageRef image = pixeltest::copyOf(*source);
        GelFilter white;
        white.setColor(1, 1, 1);
        white.apply(*image, all, opacity, 1.0f);
        EXPECT_TRUE(pixeltest::samePixels(*image, *source)) << "white gel, opacity " << opacity;
    }
    fx::ImageRef image = pixeltest::copyOf(*source);
    GelFilter strong;
    strong.setColor(0.1f, 0.9f, 0.2f);
    strong.apply(*image, all, 0.0f, 0.7f);
    EXPECT_TRUE(pixeltest::samePixels(*image, *source)) << "opacity 0";
}

TYPED_TEST(GelWidths, OpacityOneWithoutExposureGivesTheTables)
{
    using Traits = TypeParam;
    GelFilter filter;
    filter.setColor(0.9517f, 0.5f, 0.0f);
    // One entry per level, each holding the three filtered channel values; a factor of 0.5 gives
    // exactly i / 2.
    const auto* t = filter.tables<Traits>();
    for (int32_t i : {0, 1, 77, Traits::fullScale / 2, Traits::fullScale}) {
        EXPECT_EQ(t[i][0], static_cast<int32_t>(static_cast<float>(i) * 0.9517f)) << i;
        EXPECT_EQ(t[i][1], i / 2) << i;
        EXPECT_EQ(t[i][2], 0) << i;
    }
    // With opacity 1 and exposure 0, applying the filter is a pure table lookup; full − 3 picks an
    // entry that is neither an endpoint nor a round level.
    fx::ImageRef image = pixeltest::constant(1, 1, 4, Traits::bytes, Traits::fullScale - 3);
    filter.apply(*image, {0, 0, 1, 1}, 1.0f, 0.0f);
    EXPECT_EQ(get(*image, 0, 0, 0), t[Traits::fullScale - 3][0]);
    EXPECT_EQ(get(*image, 0, 0, 1), t[Traits::fullScale - 3][1]);
    EXPECT_EQ(get(*image, 0, 0, 2), 0);
}

// A stored colour outside 0..1 or NaN builds tables within the channel range.
TYPED_TEST(GelWidths, TablesOfAStoredColourOutsideTheRangeStayInRange)
{
    using Traits = TypeParam;
    // NaN and −0.5 build all-zero tables, and 3.0 is capped per level at full scale, e.g. 8-bit
    // level 100 gives min(300, 255) = 255.
    GelFilter filter;
    filter.setColor(kNaNf, -0.5f, 3.0f);
    const auto* t = filter.tables<Traits>();
    for (int32_t i = 0; i < Traits::tableSize; ++i) {
        ASSERT_EQ(t[i][0], 0) << i;
        ASSERT_EQ(t[i][1], 0) << i;
        ASSERT_EQ(t[i][2], std::min(3 * i, Traits::fullScale)) << i;
    }
    fx::ImageRef image = noiseImage<Traits>(9, 3, 5);
    // NaN and extreme opacity and exposure must not push any channel past full scale.
    filter.apply(*image, {0, 0, 3, 9}, kNaNf, kNaNf);
    filter.apply(*image, {0, 0, 3, 9}, 1e30f, -1e30f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(get(*image, x, y, c), Traits::fullScale);
}

// "L209 0.3ND" has three different factors: exposure 100 gives every pixel its luminance back (within
// a level where a channel clamps at full scale), but not its colour.
TYPED_TEST(GelWidths, ExposureCompensationRestoresTheLuminanceOfAnNDGel)
{
    using Traits = TypeParam;
    // Looked up by name rather than index, so a moved row still finds the ND gel.
    const Gel* nd = nullptr;
    for (const Gel& g : imaging::kLSeriesGels.rows)
        if (std::strcmp(g.name, "L209 0.3ND") == 0)
            nd = &g;
    ASSERT_NE(nd, nullptr);
    const fx::ImageRef source = noiseImage<Traits>(40, 10, 21);
    fx::ImageRef image = pixeltest::copyOf(*source);
    GelFilter filter;
    filter.setColor(static_cast<float>(nd->r), static_cast<float>(nd->g), static_cast<float>(nd->b));
    // Exposure 1 adds back the whole luma loss, so the luma of every pixel should return within
    // one level.
    filter.apply(*image, {0, 0, 10, 40}, 1.0f, 1.0f);
    int changedColours = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const auto in = rgbAt(*source, x, y);
            const auto out = rgbAt(*image, x, y);
            const int32_t before = imaging::luma<Traits>(in[0], in[1], in[2]);
            const int32_t after = imaging::luma<Traits>(out[0], out[1], out[2]);
            ASSERT_LE(std::abs(after - before), 1) << x << "," << y;
            // At least one pixel must change colour, otherwise the test could pass with a filter
            // that does nothing.
            changedColours += out != in;
        }
    EXPECT_GT(changedColours, 0) << "the three factors differ, so colours move";
}

// 8-bit white through (0.29,0.28,0.3) filters to (73,71,76) with luma 72. The loss of 183 added
// back gives (256,254,259), which clamps to (255,254,255): red and blue clamp, green does not.
TYPED_TEST(GelWidths, ExposureCompensationClampsAtFullScale)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    // White through "L299 1.2ND" (0.29, 0.28, 0.3): the loss added back overshoots on red and blue.
    fx::ImageRef image = pixeltest::constant(1, 1, 4, Traits::bytes, full);
    GelFilter filter;
    filter.setColor(0.29f, 0.28f, 0.3f);
    filter.apply(*image, {0, 0, 1, 1}, 1.0f, 1.0f);
    const auto want = filtered<Traits>({full, full, full}, {0.29f, 0.28f, 0.3f}, 1.0f, 1.0f);
    EXPECT_EQ(rgbAt(*image, 0, 0), want);
    EXPECT_EQ(want[0], full);
    EXPECT_EQ(want[2], full);
    EXPECT_LT(want[1], full);
    // A saturated red through a deep blue gel with an exposure no dialog offers: the shift is limited to
    // full scale, and every channel to full scale.
    fx::ImageRef red = pixeltest::constant(1, 1, 4, Traits::bytes, 0);
    set(*red, 0, 0, 0, full);
    GelFilter blue;
    blue.setColor(0.0f, 0.0f, 0.7026f);
    // Red through this gel filters to black, so the luma loss is red's whole luma. An exposure of
    // 1e30 must still give full scale on all three channels rather than overflowing.
    blue.apply(*red, {0, 0, 1, 1}, 1.0f, 1e30f);
    EXPECT_EQ(rgbAt(*red, 0, 0), (std::array<int32_t, 3>{full, full, full}));
}

// The highlight key: 0 up to 20 % luminance, full scale at white.
TYPED_TEST(GelWidths, HighlightKey)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    // The gel's highlight key must equal the channel key built for position 1.0 and range 0.8,
    // level by level.
    const auto* key = imaging::highlightKey<Traits>();
    imaging::ChannelKey reference;
    reference.setCurve(1.0f, 0.8f);
    const auto* t = reference.table<Traits>();
    for (int32_t i = 0; i < Traits::tableSize; ++i)
        ASSERT_EQ(key[i], t[i]) << i;
    EXPECT_EQ(key[full], full);
    // 0.2 × 255 = 51 and 0.2 × 32768 = 6553.6, which truncates to 6553.
    const int32_t fifth = Traits::sixteenBit ? 6553 : 51;  // 20 % of full scale, truncated
    for (int32_t i = 0; i <= fifth; ++i)
        ASSERT_EQ(key[i], 0) << i;
}

// Row 0 holds white at x = 0, then greys fifth × (x − 1) / 10 rising from 0 to fifth (51 in 8-bit
// at x = 11). Their key is 0, so at amount 1 white recovers its unfiltered value while those greys
// keep the gel's result.
TYPED_TEST(GelWidths, PreserveHighlightsKeepsWhiteAndLeavesTheShadows)
{
    using Traits = TypeParam;
    constexpr int32_t full = Traits::fullScale;
    const int32_t fifth = Traits::sixteenBit ? 6553 : 51;
    // Row 0: white, then greys at and below 20 %; row 1: noise.
    fx::ImageRef unfiltered = noiseImage<Traits>(12, 2, 4);
    for (int x = 0; x < 12; ++x)
        for (int c = 0; c < 3; ++c)
            set(*unfiltered, x, 0, c, x == 0 ? full : fifth * (x - 1) / 10);
    fx::ImageRef gel = pixeltest::copyOf(*unfiltered);
    GelFilter filter;
    filter.setColor(0.2f, 0.5f, 0.9f);
    filter.apply(*gel, {0, 0, 2, 12}, 1.0f, 0.0f);
    fx::ImageRef image = pixeltest::copyOf(*gel);
    imaging::preserveHighlights(*unfiltered, *image, {0, 0, 2, 12}, 1.0f);
    EXPECT_EQ(rgbAt(*image, 0, 0), (std::array<int32_t, 3>{full, full, full})) << "white comes back";
    for (int x = 1; x < 12; ++x)
        EXPECT_EQ(rgbAt(*image, x, 0), rgbAt(*gel, x, 0)) << "at or below 20 %, grey " << get(*unfiltered, x, 0, 0);
    // Every pixel from the definition, at amount 0.6.
    const auto* key = imaging::highlightKey<Traits>();
    image = pixeltest::copyOf(*gel);
    imaging::preserveHighlights(*unfiltered, *image, {0, 0, 2, 12}, 0.6f);
    // 0.6f × 255 truncates to 153 and 0.6f × 32768 to 19660. The key of the unfiltered luma is
    // scaled by this into h, and the gel output is mixed toward the unfiltered pixel by h / full.
    const auto k = static_cast<int32_t>(0.6f * static_cast<float>(full));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) {
            const auto u = rgbAt(*unfiltered, x, y);
            const auto f = rgbAt(*gel, x, y);
            const int32_t m = key[imaging::luma<Traits>(u[0], u[1], u[2])];
            const int32_t h = Traits::sixteenBit ? (k * m) >> 15 : m * k / 255;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(get(*image, x, y, c), h == 0 ? f[c] : (f[c] * (full - h) + u[c] * h) / full) << x << "," << y;
        }
    // Amount 0 or NaN: nothing happens.
    for (float amount : {0.0f, kNaNf, -1.0f}) {
        image = pixeltest::copyOf(*gel);
        imaging::preserveHighlights(*unfiltered, *image, {0, 0, 2, 12}, amount);
        EXPECT_TRUE(pixeltest::samePixels(*image, *gel)) << amount;
    }
}

} // namespace
