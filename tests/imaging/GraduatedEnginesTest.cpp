// The engines of the graduated effects: the gel tables' three roundings, the colour-temperature
// filter from the colour-matching functions, and neutral-density darkening by stops in linear light.

#include "framework/ChannelTraits.h"
#include "imaging/PixelTestImages.h"
#include "imaging/color/ColorTemperature.h"
#include "imaging/color/LinearLight.h"
#include "imaging/color/NeutralDensity.h"
#include "imaging/gels/GelFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using imaging::GelFilter;
using imaging::GelRounding;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Entry i of the first channel's table of a filter of factor t.
template <class Traits>
int entry(GelRounding rounding, double t, int i)
{
    GelFilter filter(rounding);
    filter.setColor(t, t, t);
    return filter.tables<Traits>()[i][0];
}

// Levels where the roundings part: 8-bit 10 × 0.7 (the scaled form loses a level), 85 × 147/255
// (single precision gains one), and 16-bit cases.
TEST(GelRoundings, WhereTheyDiffer)
{
    struct Case {
        bool sixteen;
        double t;
        int i;
        int product, scaled, doubleProduct;
    };
    const Case cases[] = {
        {false, 0.7, 10, 7, 6, 7},
        {false, 0.6, 85, 51, 50, 51},
        {false, 147.0 / 255, 85, 49, 48, 48},
        {false, 0.4784, 255, 121, 121, 121},
        {true, 0.5, 32768, 16384, 16384, 16384},
        {true, 0.7, 10, 7, 7, 7},
        {true, 0.7, 90, 63, 62, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " at " << c.i << (c.sixteen ? " 16-bit" : " 8-bit"));
        auto at = [&](GelRounding r) {
            return c.sixteen ? entry<fx::Channel16>(r, c.t, c.i) : entry<fx::Channel8>(r, c.t, c.i);
        };
        EXPECT_EQ(at(GelRounding::Product), c.product);
        EXPECT_EQ(at(GelRounding::Scaled), c.scaled);
        EXPECT_EQ(at(GelRounding::DoubleProduct), c.doubleProduct);
    }
}

// Every rounding: factor 1 is the identity; factors outside 0..1 and NaN stay in the channel range.
TEST(GelRoundings, IdentityAndLimits)
{
    for (GelRounding r : {GelRounding::Product, GelRounding::Scaled, GelRounding::DoubleProduct}) {
        GelFilter filter(r);
        const auto* t8 = filter.tables<fx::Channel8>();
        for (int i = 0; i <= 255; ++i)
            ASSERT_EQ(t8[i][1], i);
        const auto* t16 = filter.tables<fx::Channel16>();
        for (int i = 0; i <= 32768; ++i)
            ASSERT_EQ(t16[i][2], i);
        filter.setColor(kNaN, -2, 3);
        EXPECT_EQ(filter.tables<fx::Channel8>()[200][0], 0);
        EXPECT_EQ(filter.tables<fx::Channel8>()[200][1], 0);
        EXPECT_EQ(filter.tables<fx::Channel8>()[200][2], 255);
        EXPECT_EQ(filter.tables<fx::Channel16>()[30000][2], 32768);
    }
}

// A scaled filter over pixels uses its own tables through the gel's opacity and exposure.
TEST(GelRoundings, ApplyUsesTheFiltersRounding)
{
    fx::ImageRef image = pixeltest::constant(2, 1, 4, 1, 10);
    GelFilter filter(GelRounding::Scaled);
    filter.setColor(0.7, 0.7, 0.7);
    filter.apply(*image, {0, 0, 1, 2}, 1.0f, 0.0f);
    EXPECT_EQ(pixeltest::get(*image, 0, 0, 0), 6);
    EXPECT_EQ(pixeltest::get(*image, 1, 0, 3), 10);
}

// The table is the published one: its first and last samples and the telling rows.
TEST(ColorTemperature, MatchingFunctions)
{
    const auto& t = imaging::kColorMatchingFunctions;
    ASSERT_EQ(t.size(), 69u);
    struct Row {
        int nm;
        double r, g, b;
    };
    const Row rows[] = {{390, 0.0018397, -0.00045393, 0.012152},
                        {550, 0.79004, 1.0368, -0.014681},
                        {600, 2.8717, 0.30069, -0.0042743},
                        {730, 0.0031742, -2.6511e-05, 4.1251e-06},
                        {645, 1.0076, 9.66110e-05, -4.08310e-06}};
    for (const Row& row : rows) {
        const imaging::ColorMatch& m = t[static_cast<std::size_t>((row.nm - imaging::kCmfFirstNm) / imaging::kCmfStepNm)];
        EXPECT_EQ(m.r, row.r) << row.nm;
        EXPECT_EQ(m.g, row.g) << row.nm;
        EXPECT_EQ(m.b, row.b) << row.nm;
    }
}

TEST(ColorTemperature, BlackBodyWeight)
{
    // The third power of the wavelength in micrometres: 0.55³ at 550 nm.
    const double mm = 550 * 1e-6;
    EXPECT_DOUBLE_EQ(imaging::blackBodyWeight(550, 5000), 1.0 / ((std::exp(14.3877 / (mm * 5000)) - 1) * 0.166375));
    EXPECT_GT(imaging::blackBodyWeight(700, 3200), imaging::blackBodyWeight(400, 3200));
}

// w = trunc(ratio / m × 65535 + 0.5), w2 = trunc(w / 256 - 0.5), factor w2 / 255.
TEST(ColorTemperature, QuantisedFactors)
{
    struct Case {
        double destination, source;
        std::array<int, 3> w2;
    };
    const Case cases[] = {
        {3200, 3200, {255, 255, 255}}, {5500, 3200, {86, 121, 255}}, {3200, 5500, {255, 181, 86}},
        {6500, 5500, {203, 219, 255}}, {14000, 1300, {0, 0, 255}},    {1300, 14000, {255, 48, 0}},
    };
    for (const Case& c : cases) {
        const std::array<double, 3> f = imaging::temperatureFilter(c.destination, c.source);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(f[k], c.w2[k] / 255.0) << c.destination << " from " << c.source << " channel " << k;
    }
    // The strongest channel is exactly 1 over the controls' whole range.
    for (double d = 1300; d <= 14000; d += 1270)
        for (double s = 1300; s <= 14000; s += 1270) {
            const std::array<double, 3> f = imaging::temperatureFilter(d, s);
            EXPECT_EQ(std::max({f[0], f[1], f[2]}), 1.0) << d << " " << s;
        }
}

// Temperatures no control can give: no usable ratio leaves the picture as it is.
TEST(ColorTemperature, UnusableTemperaturesGiveNoFilter)
{
    const double hostile[] = {0, kNaN, kInf, -kInf, 1e300, -1e300, 1e-300};
    for (double d : hostile)
        for (double s : {3200.0, d}) {
            const std::array<double, 3> f = imaging::temperatureFilter(d, s);
            for (double v : f) {
                EXPECT_TRUE(v >= 0 && v <= 1) << d << " from " << s;
            }
        }
    EXPECT_EQ(imaging::temperatureFilter(kNaN, 3200), (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(imaging::temperatureFilter(3200, 0), (std::array<double, 3>{1, 1, 1}));
}

// Each colour channel decoded, divided by 2^stops in single precision, encoded; the alpha makes the
// round trip unscaled; stored 16-bit levels above full scale read as full scale. The stops repeat so
// that a table is reused after others were built.
TEST(NeutralDensity, DarkensByStopsInLinearLight)
{
    const imaging::LinearLightTables& t = imaging::linearLightTables();
    // One object through every width and factor: its tables follow both.
    imaging::StopDarkening darkening;
    for (int bpc : {1, 2}) {
        const int full = pixeltest::fullScale(bpc);
        fx::ImageRef src = pixeltest::noise(9, 4, 4, bpc, 3);
        if (bpc == 2)
            pixeltest::set(*src, 0, 0, 1, 40000);
        for (double stops : {0.0, 1.0, 3.0, 2.5, kNaN, -1.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << 8 * bpc << "-bit, " << stops << " stops");
            fx::ImageRef dst = pixeltest::copyOf(*src);
            darkening.apply(*src, *dst, {0, 0, 4, 9}, stops);
            const float factor = std::isnan(stops) ? 1.0f : static_cast<float>(1.0 / std::exp2(stops));
            EXPECT_EQ(imaging::stopFactor(stops), factor);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 9; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const int level = std::min(pixeltest::get(*src, x, y, c), full);
                        const int linear = bpc == 2 ? t.decode16[level] : t.decode8[level];
                        const float scaled = c == 3 ? static_cast<float>(linear) : static_cast<float>(linear) * factor;
                        const int l = scaled >= 32768.0f ? 32768 : static_cast<int>(scaled);
                        const int want = bpc == 2 ? t.encode16[l] : t.encode8[l];
                        ASSERT_EQ(pixeltest::get(*dst, x, y, c), want) << x << "," << y << " channel " << c;
                    }
        }
    }
    // In place, and only inside the rect.
    fx::ImageRef image = pixeltest::constant(3, 2, 4, 1, 200);
    imaging::darkenByStops(*image, *image, {0, 1, 1, 3}, 3);
    EXPECT_EQ(pixeltest::get(*image, 0, 0, 0), 200);
    EXPECT_LT(pixeltest::get(*image, 1, 0, 0), 100);
    EXPECT_EQ(pixeltest::get(*image, 1, 1, 0), 200);
}

} // namespace
