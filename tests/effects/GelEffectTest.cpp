// The twelve gel effects end to end: their tables and defaults, the enabling rules, the activity, and
// renders against the engines they are made of (gel filter, highlight preservation, gradient mask,
// blend by mask, neutral-density darkening).

#include "EffectTestSupport.h"

#include "effects/blocks/GradBlock.h"
#include "framework/ChannelTraits.h"
#include "framework/RenderInfo.h"
#include "imaging/gels/GelCatalogues.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/gradient/Gradient.h"
#include "imaging/pixel/ImageOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using namespace effecttest;
using pixeltest::get;

// Table positions.
enum : int {
    // Positions in each gel effect's parameter table. GelsEnd and GradEnd close the two groups,
    // and Count, after the last, is the number of parameters every instance must have.
    Input = 0, View, Gels, Presets, Color, Opacity, Highlights, Exposure, GelsEnd,
    Grad, GradEnable, GradND, Direction, GradSize, UL, UR, LR, LL, GradEnd, Count
};

// One gel effect as the tests expect it: its factory name, host strings, group label, the
// catalogue its preset list is built from, and the default of Preserve Highlights.
struct Instance {
    const char* name;
    const char* title;
    const char* description;
    const char* group;
    const imaging::GelCatalogue* catalogue;
    // Default percentage for Preserve Highlights: GamNakedCosmetics uses 25, the other eleven use
    // 50.
    double highlights;
};
const Instance kInstances[] = {
    {"ColorCompensating", "Orvo Color Compensating", "Color Compensating Gels", "Filters", &imaging::kColorCompensatingGels, 50},
    {"ColorConversion", "Orvo Color Conversion", "Color Conversion Gels", "Filters", &imaging::kColorConversionGels, 50},
    {"LightBalancing", "Orvo Light Balancing", "Light Balancing Gels", "Filters", &imaging::kLightBalancingGels, 50},
    {"PhotoFilters", "Orvo Photographic Filters", "Photo Filter Gels", "Filters", &imaging::kPhotographicGels, 50},
    {"GamCineFilters", "Orvo GamColor CineFilters", "GamColor CineFilters", "Gels", &imaging::kGamCineFiltersGels, 50},
    {"GamColor", "Orvo GamColor", "Gam Color", "Gels", &imaging::kGamColorGels, 50},
    {"GamNakedCosmetics", "Orvo GamColor Naked Cosmetics", "GamColor Naked Cosmetics", "Gels",
     &imaging::kGamNakedCosmeticsGels, 25},
    {"LGels", "Orvo Gels", "Gels", "Gels", &imaging::kLSeriesGels, 50},
    {"RoscoCalcolor", "Orvo Rosco Calcolor", "Rosco Calcolor", "Gels", &imaging::kRoscoCalcolorGels, 50},
    {"RoscoCinegel", "Orvo Rosco Cinegel", "Rosco Cinegel", "Gels", &imaging::kRoscoCinegelGels, 50},
    {"RoscoCinelux", "Orvo Rosco Cinelux", "Rosco Cinelux", "Gels", &imaging::kRoscoCineluxGels, 50},
    {"RoscoCalvane", "Orvo Rosco Calvane", "Rosco Calvane", "Gels", &imaging::kRoscoCalvaneGels, 50},
};

// The expected key, label and kind of one table row; a null key or label means that field is not
// compared.
struct Row {
    const char* key;
    const char* label;
    fx::ParamKind kind;
};
// The layout shared by all twelve instances, indexed by the enum above. The Gels group's label
// differs per instance, so it is checked against Instance::group instead.
const Row kRows[Count] = {
    {"input", "Input", fx::ParamKind::Input},
    {"view", "View", fx::ParamKind::List},
    {"Gels", nullptr, fx::ParamKind::GroupBegin},
    {"presets", "Presets", fx::ParamKind::List},
    {"color", "Color", fx::ParamKind::Color},
    {"opacity", "Opacity", fx::ParamKind::Range},
    {"highlights", "Preserve Highlights", fx::ParamKind::Range},
    {"exposure", "Exposure Compensation", fx::ParamKind::Range},
    {nullptr, nullptr, fx::ParamKind::GroupEnd},
    {"Grad", "Grad", fx::ParamKind::GroupBegin},
    {"gradEnable", "Enable", fx::ParamKind::Boolean},
    {"grad_nd", "ND Brightness", fx::ParamKind::Range},
    {"dir", "Direction", fx::ParamKind::List},
    {"grad_size", "Size", fx::ParamKind::Range},
    {"ul", "Upper-Left", fx::ParamKind::Point},
    {"ur", "Upper-Right", fx::ParamKind::Point},
    {"lr", "Lower-Right", fx::ParamKind::Point},
    {"ll", "Lower-Left", fx::ParamKind::Point},
    {nullptr, nullptr, fx::ParamKind::GroupEnd},
};

TEST(GelEffects, TheTwelveTablesAndDefaults)
{
    for (const Instance& in : kInstances) {
        SCOPED_TRACE(in.name);
        EffectPtr e = make(in.name);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->ops->title(e.get()), in.title);
        EXPECT_STREQ(e->ops->description(e.get()), in.description);
        ASSERT_EQ(e->parameterCount(), Count);
        for (int i = 0; i < Count; ++i) {
            const fx::Parameter& p = *e->parameterAt(i);
            EXPECT_EQ(p.kind, kRows[i].kind) << i;
            if (kRows[i].key) {
                EXPECT_STREQ(p.key, kRows[i].key) << i;
            }
            if (kRows[i].label) {
                EXPECT_STREQ(p.label, kRows[i].label) << i;
            }
        }
        EXPECT_STREQ(e->parameterAt(Gels)->label, in.group);
        // The preset list: "Custom" and the catalogue, the first gel chosen; "Color" follows "Custom".
        const fx::Parameter& presets = *e->parameterAt(Presets);
        // Compares pointers: the list must use the catalogue's own preset strings, not an equal
        // copy of them.
        EXPECT_EQ(presets.list.items, in.catalogue->presets.data());
        // One entry more than the catalogue has rows, because index 0 is "Custom"; preset index i
        // therefore names rows[i - 1].
        EXPECT_EQ(presets.list.count, static_cast<int32_t>(in.catalogue->rows.size() + 1));
        EXPECT_EQ(presets.list.defaultIndex, 1);
        // A masked compare: all three bits must be set, and other flags may be present too.
        EXPECT_EQ(presets.flags & 0x310u, 0x310u) << "NotifyOnChange and the bits 0x100, 0x200";
        EXPECT_FALSE(e->parameterAt(Color)->enabled());
        EXPECT_EQ(e->parameterAt(Color)->color.defaultValue[0], 254.0 / 255);
        EXPECT_EQ(e->parameterAt(Color)->color.defaultValue[1], 203.0 / 255);
        EXPECT_EQ(e->parameterAt(Color)->color.defaultValue[2], 121.0 / 255);
        EXPECT_EQ(e->parameterAt(Opacity)->range.defaultValue, 100);
        EXPECT_EQ(e->parameterAt(Highlights)->range.defaultValue, in.highlights);
        EXPECT_EQ(e->parameterAt(Exposure)->range.defaultValue, 0);
        EXPECT_EQ(e->parameterAt(GradSize)->range.minimum, 1);
        EXPECT_EQ(e->parameterAt(GradSize)->range.maximum, 199);
        EXPECT_EQ(e->parameterAt(GradSize)->range.defaultValue, 100);
        EXPECT_EQ(e->parameterAt(GradEnable)->boolean.current, 0);
        EXPECT_TRUE(e->parameterAt(GradEnable)->flags & fx::ParamFlag::NotifyOnChange);
        for (int i : {Gels, GelsEnd, Grad, GradEnd})
            EXPECT_TRUE(e->parameterAt(i)->flags & fx::ParamFlag::BoxGroup) << i;
        // ND Brightness through Lower-Left start disabled because Enable defaults to off.
        for (int i = GradND; i <= LL; ++i)
            EXPECT_FALSE(e->parameterAt(i)->enabled()) << i;
        // The four corner points are also hidden by default.
        for (int i = UL; i <= LL; ++i)
            EXPECT_TRUE(e->parameterAt(i)->hidden()) << i;
        // Corners are offsets around the centre in image units, Upper-Left at -0.5 and Lower-Right
        // at 0.5; GradBlock.ReadsCornersInPixels shows how they map to pixels.
        EXPECT_EQ(e->parameterAt(UL)->point.defaultValue[0], -0.5);
        EXPECT_EQ(e->parameterAt(LR)->point.defaultValue[1], 0.5);
    }
}

TEST(GelEffects, CustomEnablesColor)
{
    EffectPtr e = make("LGels");
    // Covers Custom, a gel, the top of int32, values just past the list and a negative index. One
    // effect is reused, so each step must set Color's state from the new value alone.
    for (int preset : {0, 3, std::numeric_limits<int32_t>::max(), 194, 1, -1}) {
        setValue(*e, "presets", preset);
        parameterChanged(*e, "presets");
        // Indices 1 to 193 name LGels's gels. 0, -1, 194 and INT32_MAX all fall outside that range
        // and must enable Color.
        const bool custom = preset < 1 || preset > 193;  // outside the list reads as "Custom"
        EXPECT_EQ(e->parameterAt(Color)->enabled(), custom) << preset;
    }
}

TEST(GelEffects, EnableEnablesTheGradControls)
{
    EffectPtr e = make("GamColor");
    // Toggling on, off and on again checks that parameterChanged both enables and disables every
    // grad control, not only the first transition.
    for (bool on : {true, false, true}) {
        setValue(*e, "gradEnable", on);
        parameterChanged(*e, "gradEnable");
        for (int i = GradND; i <= LL; ++i)
            EXPECT_EQ(e->parameterAt(i)->enabled(), on) << i;
    }
}

TEST(GelEffects, Activity)
{
    struct Case {
        int view;
        double opacity;
        bool enable;
        double nd;
        bool active;
    };
    // Traced: opacity 100 alone is active. Opacity 0 is inactive unless Enable is on and ND
    // Brightness is above 0. View 1 is active even at opacity 0, since it shows the mask. View 2
    // and a stored 7 are inactive even with everything on.
    const Case cases[] = {
        {0, 100, false, 0, true},  {0, 0, false, 0, false}, {0, 0, true, 0, false}, {0, 0, true, 50, true},
        {0, 0, false, 50, false},  {1, 0, false, 0, true},  {2, 100, true, 50, false}, {7, 100, false, 0, false},
    };
    // One effect is reused across cases, so every case sets all four values it depends on.
    EffectPtr e = make("RoscoCinegel");
    for (const Case& c : cases) {
        setValue(*e, "view", c.view);
        setValue(*e, "opacity", c.opacity);
        setValue(*e, "gradEnable", c.enable);
        setValue(*e, "grad_nd", c.nd);
        EXPECT_EQ(e->ops->isActive(*e), c.active)
            << "view " << c.view << " opacity " << c.opacity << " enable " << c.enable << " nd " << c.nd;
    }
}

// Each render test runs once at 1 and once at 2 bytes per channel, on the same seeded noise. all
// covers the whole 16-wide, 12-high source, given as 0, 0, height, width.
class GelRender : public ::testing::TestWithParam<int> {
protected:
    int bpc() const { return GetParam(); }
    fx::ImageRef source() const { return pixeltest::noise(16, 12, 4, bpc(), 41); }
    const fx::Rect all{0, 0, 12, 16};
};
INSTANTIATE_TEST_SUITE_P(Widths, GelRender, ::testing::Values(1, 2));

// The chosen gel through the filter, then the highlights restored.
TEST_P(GelRender, TheChosenGelWithItsHighlights)
{
    const fx::ImageRef in = source();
    // Preset 190 picks rows[189] because index 0 of the list is Custom. The name check fails early
    // if the catalogue order changes.
    const imaging::Gel& gel = imaging::kLSeriesGels.rows[189];
    ASSERT_STREQ(gel.name, "L209 0.3ND");
    EffectPtr e = make("LGels");
    setValue(*e, "presets", 190);
    setValue(*e, "opacity", 70.0);
    setValue(*e, "exposure", 100.0);
    const fx::ImageRef out = render(*e, *in);
    fx::ImageRef want = pixeltest::copyOf(*in);
    imaging::GelFilter filter;
    filter.setColor(static_cast<float>(gel.r), static_cast<float>(gel.g), static_cast<float>(gel.b));
    // Opacity 70 and Exposure 100 reach the filter as 0.7 and 1.0. The default Preserve Highlights
    // of 50 becomes 0.5 below, measured against the unfiltered input.
    filter.apply(*want, all, 0.7f, 1.0f);
    imaging::preserveHighlights(*in, *want, all, 0.5f);
    EXPECT_TRUE(pixeltest::samePixels(*out, *want));
}

// A stored preset index outside the catalogue takes the "Color" parameter, as "Custom" does.
TEST_P(GelRender, APresetOutsideTheListRendersAsCustom)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("ColorConversion");
    setValue(*e, "color", fx::ColorD{0.2, 0.45, 0.9});
    // Preset 0 is Custom, so this render, tinted by the Color value, is the reference for every
    // out-of-range index.
    setValue(*e, "presets", 0);
    const fx::ImageRef custom = render(*e, *in);
    for (int preset : {11, 1000000, -1, std::numeric_limits<int32_t>::min()}) {
        setValue(*e, "presets", preset);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *in), *custom)) << preset;
    }
    // Since 11 already falls outside, 10 is ColorConversion's last gel and must render differently
    // from Custom.
    setValue(*e, "presets", 10);
    EXPECT_FALSE(pixeltest::samePixels(*render(*e, *in), *custom));
}

// Opacity 0, "Enable" on and ND Brightness 50 over the upper half: the rows under the gradient are
// darkened by the mask, the rows below it stay as they were.
TEST_P(GelRender, OpacityZeroWithNDDarkensOnlyUnderTheGradient)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("RoscoCalcolor");
    setValue(*e, "opacity", 0.0);
    setValue(*e, "gradEnable", true);
    setValue(*e, "grad_nd", 50.0);
    // Lower corners at y 0 move the gradient's bottom edge to the middle: (0 + 0.5) * 12 = row 6,
    // matching the corners set on the expected frame below.
    setValue(*e, "lr", fx::PointD{0.5, 0.0});
    setValue(*e, "ll", fx::PointD{-0.5, 0.0});
    ASSERT_TRUE(e->ops->isActive(*e));
    const fx::ImageRef out = render(*e, *in);
    imaging::GradientSettings s = frameOf(*in);
    s.corners[2].y = s.corners[3].y = 6;
    const fx::ImageRef mask = maskFor(*in, s);
    fx::ImageRef want = pixeltest::copyOf(*in);
    // ND Brightness 50 becomes 0.5. With Opacity 0 no gel is applied, so darkening by the mask is
    // the whole expected effect.
    imaging::ndDarken(*want, *mask, all, 0.5);
    EXPECT_TRUE(pixeltest::samePixels(*out, *want));
    for (int y = 6; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(get(*out, x, y, c), get(*in, x, y, c)) << x << "," << y;
    // Row 0 lies under the gradient, so most of its 16 pixels must come out darker in the first
    // channel; the bound of more than 10 allows a few to stay equal.
    int darker = 0;
    for (int x = 0; x < 16; ++x)
        darker += get(*out, x, 0, 0) < get(*in, x, 0, 0);
    EXPECT_GT(darker, 10);
}

// With "Enable" on the filtered picture is blended in by the mask; "Grad" shows the mask, even with
// "Enable" off.
TEST_P(GelRender, TheGradientBlendsAndShows)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("PhotoFilters");
    setValue(*e, "gradEnable", true);
    // Direction 2 and Size 60 reach the gradient as direction 2 and size 0.6, the values given to
    // frameOf below.
    setValue(*e, "dir", 2);
    setValue(*e, "grad_size", 60.0);
    // Highlights 0 leaves preservation out. The expected picture is then the plain filter at
    // opacity 1 and exposure 0, with the default preset 1, which is rows[0].
    setValue(*e, "highlights", 0.0);
    const fx::ImageRef out = render(*e, *in);
    const imaging::Gel& gel = imaging::kPhotographicGels.rows[0];
    fx::ImageRef filtered = pixeltest::copyOf(*in);
    imaging::GelFilter filter;
    filter.setColor(static_cast<float>(gel.r), static_cast<float>(gel.g), static_cast<float>(gel.b));
    filter.apply(*filtered, all, 1.0f, 0.0f);
    const fx::ImageRef mask = maskFor(*in, frameOf(*in, 0.6, 2));
    fx::ImageRef want = pixeltest::copyOf(*filtered);
    // The mask decides, per pixel, how much of the filtered picture replaces the input.
    imaging::blendByMask(*in, *filtered, *mask, *want, all);
    EXPECT_TRUE(pixeltest::samePixels(*out, *want));

    setValue(*e, "gradEnable", false);
    setValue(*e, "view", 1);
    const fx::ImageRef shown = render(*e, *in);
    fx::ImageRef grey = pixeltest::copyOf(*in);
    // The mask here is the one built for the blend above, so the shown picture depends only on the
    // gradient settings and not on the gel.
    imaging::expandGrey(*mask, *grey, all);
    EXPECT_TRUE(pixeltest::samePixels(*shown, *grey));
}

// The block's reading: corners in pixels of the render's image size, Size / 100.
TEST(GradBlock, ReadsCornersInPixels)
{
    EffectPtr e = make("GamCineFilters");
    setValue(*e, "ur", fx::PointD{0.25, -0.5});
    setValue(*e, "grad_size", 150.0);
    setValue(*e, "dir", 3);
    fx::HostRenderInfo info;
    info.imageWidth = 400;
    info.imageHeight = 300;
    // GradBlock is given the index of the Grad group, from which it locates its parameters; read
    // scales them with the render's image size.
    const imaging::GradientSettings s = orvo::blocks::GradBlock{Grad}.read(*e, info);
    EXPECT_EQ(s.corners[0].x, 0);
    EXPECT_EQ(s.corners[0].y, 0);
    // Upper-Right (0.25, -0.5) maps to ((0.25 + 0.5) * 400, (-0.5 + 0.5) * 300) = (300, 0). The
    // untouched corners keep their defaults, so Upper-Left lands on (0, 0) and Lower-Right on
    // (400, 300).
    EXPECT_EQ(s.corners[1].x, 300);
    EXPECT_EQ(s.corners[1].y, 0);
    EXPECT_EQ(s.corners[2].x, 400);
    EXPECT_EQ(s.corners[2].y, 300);
    EXPECT_EQ(s.corners[3].x, 0);
    EXPECT_EQ(s.corners[3].y, 300);
    // Size 150 divided by 100.
    EXPECT_EQ(s.size, 1.5);
    EXPECT_EQ(s.direction, 3);
}

} // namespace
