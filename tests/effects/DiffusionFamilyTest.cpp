// The fifteen diffusion filters at their defaults: each renders 8-bit and 16-bit pictures of odd
// sizes in one band and in many bands, at full scale and at a preview zoom, without a failed tile,
// within the channel range, and with the same picture however it is banded. Faux Film's grain is
// seeded per tile, so it is compared with its grain amounts at 0 (and only rendered with them).

#include "EffectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace effecttest;

const char* const kFamily[] = {
    "Mist",     "BlackMist",   "WarmMist", "Fog",     "Glow", "Diffusion",   "Streaks",    "Star",
    "LowContrast", "FauxFilm", "InfraRed", "SoftEFX", "Halo", "DayForNight", "Overexpose",
};

// Keys whose values make the picture depend on the banding, set to 0 for the comparison.
struct PerTile {
    const char* name;
    std::vector<const char*> keys;
};
const PerTile kPerTile[] = {
    {"FauxFilm", {"grainRAmount", "grainGAmount", "grainBAmount"}},
};

bool registered(const std::string& name)
{
    for (const std::string& n : registeredNames())
        if (n == name)
            return true;
    return false;
}

// Every colour and alpha level within 0..full.
bool inRange(const fx::Image& image)
{
    const int full = pixeltest::fullScale(image.bytesPerChannel);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const int v = pixeltest::get(image, x, y, c);
                if (v < 0 || v > full)
                    return false;
            }
    return true;
}

fx::ImageRef renderIn(fx::Effect& e, const fx::Image& source, int band, float zoom)
{
    fx::ImageRef out = fx::makeImage(source.width, source.height, 4, source.bytesPerChannel);
    fx::RenderLoopOptions options;
    options.bandHeight = band;
    options.zoom = zoom;
    EXPECT_TRUE(fx::renderImage(e, source, *out, options)) << "a tile failed, bands of " << band;
    return out;
}

class DiffusionFamily : public ::testing::TestWithParam<const char*> {};

TEST_P(DiffusionFamily, RendersAtItsDefaultsTheSameInAnyBands)
{
    const std::string name = GetParam();
    if (!registered(name))
        GTEST_SKIP() << name << " is not registered yet";
    const struct {
        int width, height;
    } sizes[] = {{37, 23}, {13, 51}, {64, 9}};
    for (int bpc : {1, 2})
        for (const auto& size : sizes)
            for (float zoom : {1.0f, 0.37f}) {
                SCOPED_TRACE(testing::Message() << name << " " << bpc * 8 << "-bit " << size.width << "x" << size.height
                                                << " zoom " << zoom);
                const fx::ImageRef src = pixeltest::noise(size.width, size.height, 4, bpc, 17u + size.width);
                EffectPtr e = make(name.c_str());
                ASSERT_TRUE(e);
                // With its per-tile parts on, it renders.
                EXPECT_TRUE(inRange(*renderIn(*e, *src, 5, zoom)));
                for (const PerTile& p : kPerTile)
                    if (name == p.name)
                        for (const char* key : p.keys)
                            setValue(*e, key, 0.0);
                const fx::ImageRef whole = renderIn(*e, *src, size.height, zoom);
                EXPECT_TRUE(inRange(*whole));
                for (int band : {1, 4, 7}) {
                    const fx::ImageRef banded = renderIn(*e, *src, band, zoom);
                    EXPECT_TRUE(pixeltest::samePixels(*banded, *whole)) << "bands of " << band << " differ";
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Filters, DiffusionFamily, ::testing::ValuesIn(kFamily),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
