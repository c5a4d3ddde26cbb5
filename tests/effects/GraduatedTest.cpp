// The graduated and tint effects (ColorGrad, ColorTemp, NDGrad, Tint, DualTint, SunsetTwilight,
// MonoTint) and Night Vision end to end: their tables, the enabling and preset rules, the activity,
// and renders against the engines they are made of.

#include "EffectTestSupport.h"

#include "effects/blocks/GradBlock.h"
#include "framework/ChannelTraits.h"
#include "framework/RenderInfo.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorOps.h"
#include "imaging/color/ColorTemperature.h"
#include "imaging/color/LinearLight.h"
#include "imaging/color/NeutralDensity.h"
#include "imaging/gels/GelCatalogues.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/glow/Glow.h"
#include "imaging/gradient/Gradient.h"
#include "imaging/gradient/Tint.h"
#include "imaging/matte/Selection.h"
#include "imaging/pixel/ImageOps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace effecttest;
using pixeltest::get;
using pixeltest::samePixels;

// ---- Tables ----------------------------------------------------------------------------------

struct Table {
    // The effect name passed to make(); title and description are compared with what the effect's
    // ops report for it.
    const char* name;
    const char* title;
    const char* description;
    // The items of the effect's "view" list, in order; their count must match the list's count
    // exactly.
    std::vector<const char*> views;
    // An empty string here stands for a record whose kind must be GroupEnd; the record's own key
    // is then not compared.
    std::vector<const char*> keys;  // every record's key in order; "" for a group's end
};

// One row per effect. Each keys list must have exactly as many entries as the effect has
// parameters, group records and group ends included, so adding or moving a control means editing
// the matching row here.
const Table kTables[] = {
    {"ColorGrad", "Orvo Color Grad", "ColorGrad.", {"Output", "Grad", "Original"},
     {"input", "view", "filters", "presets", "color", "opacity", "highlights", "exposure", "", "Grad", "gradEnable",
      "grad_nd", "dir", "grad_size", "ul", "ur", "lr", "ll", ""}},
    {"ColorTemp", "Orvo Color Temperature", "ColorTemp.", {"Output", "Grad", "Original"},
     {"input", "view", "Color", "presets", "destKelvin", "sourceKelvin", "opacity", "highlights", "exposure", "",
      "Grad", "gradEnable", "grad_nd", "dir", "grad_size", "ul", "ur", "lr", "ll", ""}},
    {"NDGrad", "Orvo ND Grad", "F-Stop or Printer Point adjustments.", {"Output", "Grad", "Original"},
     {"input", "view", "master", "preset", "exposure", "highlights", "", "Grad", "gradEnable", "dir", "grad_size",
      "ul", "ur", "lr", "ll", ""}},
    {"Tint", "Orvo Tint", "Tints the image with a selected color.", {"Output", "Original"},
     {"background", "view", "opacity", "tint", "tintMode", "highlights"}},
    {"DualTint", "Orvo Dual Tint", "Tint a gradiated portion of the image.", {"Output", "Grad", "Original"},
     {"background", "view", "Tint1", "opacity1", "tint1", "tint1mode", "highlights1", "", "Tint2", "opacity2", "tint2",
      "tint2mode", "highlights2", "", "Grad", "dir", "grad_size", "ul", "ur", "lr", "ll", ""}},
    {"SunsetTwilight", "Orvo Sunset/Twilight", "Tint a gradiated portion of the image.", {"Output", "Grad", "Original"},
     {"background", "view", "preset", "Tint1", "opacity1", "tint1", "", "Tint2", "opacity2", "tint2", "", "Tint3",
      "opacity3", "tint3", "", "opacity", "tintMode", "highlights", "Grad", "dir", "grad_size", "ul", "ur", "lr", "ll",
      ""}},
    {"MonoTint", "Orvo Mono Tint", "Creates the effect of a Night Vision lens.", {"Output", "Original"},
     {"background", "view", "bw", "filter", "brightness", "contrast", "gamma", "", "tint", "gelColor", "gelOpacity",
      "highlights", ""}},
    {"NightVision", "Orvo Night Vision", "Creates the effect of a Night Vision lens.", {"Output", "Selection", "Original"},
     {"background", "view", "filter", "Tint", "TintColor", "tintMode", "highlights", "", "glow", "glowMode",
      "glowBlend", "glowBrightness", "glowBlurH", "glowBlurV", "glowBlurGang", "", "grain", "GrainSize", "GrainAmount",
      "GrainSoftness", "", "density", "brightness", "contrast", "gamma", "", "matte", "mattePosition", "matteRange",
      "matteBlur", ""}},
};

// Walks every row of kTables against a freshly made effect: title, description, each parameter key
// or group end in order, and the items of the view list.
TEST(GraduatedTables, TitlesViewsAndKeys)
{
    for (const Table& t : kTables) {
        // SCOPED_TRACE tags every failure below with the effect's name, since one loop checks all
        // eight effects.
        SCOPED_TRACE(t.name);
        EffectPtr e = make(t.name);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->ops->title(e.get()), t.title);
        EXPECT_STREQ(e->ops->description(e.get()), t.description);
        // The count is asserted before the loop so the index loop below can never read past the
        // row's keys.
        ASSERT_EQ(e->parameterCount(), static_cast<int>(t.keys.size()));
        for (int i = 0; i < e->parameterCount(); ++i) {
            const fx::Parameter& p = *e->parameterAt(i);
            // The test is on the first character: a non-empty key is compared by string, an empty
            // one only requires the record to be a GroupEnd.
            if (*t.keys[i]) {
                EXPECT_STREQ(p.key, t.keys[i]) << i;
            } else {
                EXPECT_EQ(p.kind, fx::ParamKind::GroupEnd) << i;
            }
        }
        // The view list is looked up by key, so its position in the table does not matter here.
        const fx::Parameter& view = parameter(*e, "view");
        ASSERT_EQ(view.list.count, static_cast<int>(t.views.size()));
        for (int i = 0; i < view.list.count; ++i)
            EXPECT_STREQ(view.list.items[i], t.views[i]);
    }
}

// Labels, ranges, defaults and flags that the rules or renders depend on.
TEST(GraduatedTables, DefaultsAndFlags)
{
    using namespace fx::ParamFlag;
    EffectPtr grad = make("ColorGrad");
    EXPECT_EQ(parameter(*grad, "presets").list.count, 73);
    EXPECT_EQ(parameter(*grad, "presets").list.defaultIndex, 0);
    // Mask and expected value are the same, so every one of those bits must be set; any other bits
    // are left free.
    EXPECT_EQ(parameter(*grad, "presets").flags & 0x310u, 0x310u);
    EXPECT_TRUE(parameter(*grad, "color").enabled());
    EXPECT_EQ(parameter(*grad, "color").color.defaultValue[0], 0.9961);
    EXPECT_EQ(parameter(*grad, "color").color.defaultValue[2], 0.4784);
    EXPECT_EQ(parameter(*grad, "highlights").range.defaultValue, 0);
    EXPECT_EQ(parameter(*grad, "gradEnable").boolean.defaultValue, 1);
    EXPECT_TRUE(parameter(*grad, "grad_nd").enabled());
    // In the ColorGrad row indices 2, 8, 9 and 18 are "filters", its group end, "Grad" and its
    // group end, so both group records and group ends carry BoxGroup.
    for (int i : {2, 8, 9, 18})
        EXPECT_TRUE(grad->parameterAt(i)->flags & BoxGroup) << i;

    EffectPtr temp = make("ColorTemp");
    EXPECT_STREQ(temp->parameterAt(2)->label, "Color Temperature");
    const fx::Parameter& presets = parameter(*temp, "presets");
    ASSERT_EQ(presets.list.count, 60);
    // The strings are compared as they stand, including the backslash and the doubled space.
    EXPECT_STREQ(presets.list.items[7], "Incandescent Carbon-4 watts\\candle (2080K)");
    EXPECT_STREQ(presets.list.items[10], "Acetylene Lamp  (2415K)");
    EXPECT_STREQ(presets.list.items[59], "Skylight (12000K)");
    EXPECT_EQ(presets.flags & 0x310u, 0x310u);
    EXPECT_EQ(parameter(*temp, "destKelvin").range.minimum, 1300);
    EXPECT_EQ(parameter(*temp, "sourceKelvin").range.maximum, 14000);
    EXPECT_EQ(parameter(*temp, "destKelvin").range.defaultValue, 3200);
    EXPECT_EQ(parameter(*temp, "highlights").range.defaultValue, 50);
    EXPECT_EQ(parameter(*temp, "gradEnable").boolean.defaultValue, 0);
    EXPECT_FALSE(parameter(*temp, "dir").enabled());
    // In ColorTemp, index 2 ("Color") and 9 (its end) are boxed but 10 ("Grad") and 19 (its end)
    // are not, unlike the ColorGrad grad group above.
    for (int i : {2, 9})
        EXPECT_TRUE(temp->parameterAt(i)->flags & BoxGroup) << i;
    for (int i : {10, 19})
        EXPECT_FALSE(temp->parameterAt(i)->flags & BoxGroup) << i;

    EffectPtr nd = make("NDGrad");
    // Index 2 is the "master" record; its label is what the host shows, not its key.
    EXPECT_STREQ(nd->parameterAt(2)->label, "F-Stop");
    EXPECT_EQ(nd->parameterAt(2)->flags & 0x300u, 0x300u);
    EXPECT_EQ(parameter(*nd, "preset").list.count, 5);
    EXPECT_STREQ(parameter(*nd, "preset").list.items[4], "ND1.2");
    EXPECT_TRUE(parameter(*nd, "preset").flags & NotifyOnChange);
    EXPECT_EQ(parameter(*nd, "exposure").range.maximum, 11);
    EXPECT_EQ(parameter(*nd, "exposure").range.defaultValue, 5);
    EXPECT_EQ(parameter(*nd, "gradEnable").boolean.defaultValue, 1);

    EffectPtr tint = make("Tint");
    EXPECT_EQ(parameter(*tint, "tint").color.defaultValue[1], 0.6);
    EXPECT_EQ(parameter(*tint, "tintMode").list.count, 3);
    EXPECT_EQ(parameter(*tint, "tintMode").list.defaultIndex, 1);
    EXPECT_EQ(parameter(*tint, "highlights").range.defaultValue, 100);

    EffectPtr dual = make("DualTint");
    EXPECT_EQ(parameter(*dual, "tint1").color.defaultValue[2], 1.0);
    EXPECT_EQ(parameter(*dual, "highlights2").range.defaultValue, 50);
    // DualTint's boxed records are Tint1 at 2 and its end at 7, Tint2 at 8 and its end at 13, Grad
    // at 14 and its end at 21.
    for (int i : {2, 7, 8, 13, 14, 21})
        EXPECT_TRUE(dual->parameterAt(i)->flags & BoxGroup) << i;
    // DualTint has no gradEnable, and its upper-left corner control is hidden while still present
    // in the table.
    EXPECT_TRUE(parameter(*dual, "ul").hidden());

    EffectPtr sunset = make("SunsetTwilight");
    EXPECT_EQ(parameter(*sunset, "preset").flags & 0x110u, 0x110u);
    EXPECT_STREQ(parameter(*sunset, "preset").list.items[6], "Twilight 3");
    EXPECT_EQ(parameter(*sunset, "tint1").color.defaultValue[1], 0.0);
    EXPECT_EQ(parameter(*sunset, "tint3").color.defaultValue[1], 1.0);
    // Index 18 of SunsetTwilight is its "Grad" record, which unlike the tint groups is not boxed.
    EXPECT_FALSE(sunset->parameterAt(18)->flags & BoxGroup);

    EffectPtr mono = make("MonoTint");
    EXPECT_STREQ(mono->parameterAt(2)->label, "Black and White");
    EXPECT_EQ(parameter(*mono, "filter").list.count, 6);
    EXPECT_EQ(parameter(*mono, "gelColor").color.defaultValue[1], 128.0 / 255);
    EXPECT_EQ(parameter(*mono, "gelColor").color.defaultValue[2], 63.0 / 255);
    EXPECT_EQ(parameter(*mono, "highlights").range.defaultValue, 50);

    EffectPtr night = make("NightVision");
    EXPECT_STREQ(parameter(*night, "filter").label, "Black and White");
    // The default tint colour checked here is the pure green {0, 1, 0} that the NightVisionRender
    // helpers assume.
    EXPECT_EQ(parameter(*night, "TintColor").color.defaultValue[1], 1.0);
    EXPECT_EQ(parameter(*night, "glowMode").list.defaultIndex, 1);
    EXPECT_STREQ(parameter(*night, "glowBlend").list.items[1], "ADD");
    EXPECT_EQ(parameter(*night, "glowBrightness").range.maximum, 800);
    EXPECT_TRUE(parameter(*night, "glowBrightness").flags & Percent);
    EXPECT_TRUE(parameter(*night, "glowBlurH").flags & NotifyOnChange);
    // Masking and comparing with the same constant requires the IntegerValued bit itself to be
    // set, whatever else is present.
    EXPECT_EQ(parameter(*night, "GrainSize").flags & IntegerValued, IntegerValued);
    EXPECT_EQ(parameter(*night, "GrainAmount").range.defaultValue, 25);
    EXPECT_EQ(parameter(*night, "mattePosition").range.defaultValue, 100);
    EXPECT_EQ(parameter(*night, "matteRange").range.defaultValue, 80);
    EXPECT_EQ(parameter(*night, "matteBlur").range.maximum, 1000);
    EXPECT_EQ(parameter(*night, "highlights").range.defaultValue, 75);
    // Labels differ from keys: the "density" group at 21 is labelled "Color Correct" and "matte"
    // at 26 is "Selection".
    EXPECT_STREQ(night->parameterAt(8)->label, "Glow");
    EXPECT_STREQ(night->parameterAt(21)->label, "Color Correct");
    EXPECT_STREQ(night->parameterAt(26)->label, "Selection");
}

// ---- Rules -----------------------------------------------------------------------------------

// "Enable" enables the controls after it exactly when on; a group without it never changes them.
TEST(GraduatedRules, EnableFollowsTheGradGroup)
{
    // One row per effect that has a gradEnable control.
    struct Case {
        const char* name;
        int enable;  // index of "gradEnable", -1 without
        // Inclusive index range of the controls that gradEnable governs, from the first after it
        // through "ll".
        int first, last;
    };
    // ColorGrad's range starts at grad_nd; NDGrad has no grad_nd, so its range starts directly at
    // "dir" (9) and ends at "ll" (14).
    const Case cases[] = {{"ColorGrad", 10, 11, 17}, {"ColorTemp", 11, 12, 18}, {"NDGrad", 8, 9, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectPtr e = make(c.name);
        // The order off, on, off tests both transitions and a return to off after being on, not
        // only the default state.
        for (bool on : {false, true, false}) {
            setValue(*e, "gradEnable", on);
            // The helper announces the change by key; the enabling rule runs in parameterChanged,
            // not when the value is stored.
            parameterChanged(*e, "gradEnable");
            for (int i = c.first; i <= c.last; ++i)
                EXPECT_EQ(e->parameterAt(i)->enabled(), on) << i;
        }
    }
    // These two effects have no gradEnable. Every parameter is announced as changed by index, and
    // their gradient controls must still end up enabled.
    for (const char* name : {"DualTint", "SunsetTwilight"}) {
        EffectPtr e = make(name);
        for (int i = 0; i < e->parameterCount(); ++i)
            e->ops->parameterChanged(*e, i);
        EXPECT_TRUE(parameter(*e, "dir").enabled()) << name;
        EXPECT_TRUE(parameter(*e, "ll").enabled()) << name;
    }
}

TEST(GraduatedRules, GradBlockIndices)
{
    using orvo::blocks::GradBlock;
    // The count spans the group record through its group end: 10 holds Grad, gradEnable, grad_nd,
    // dir, grad_size, four corners and the end; each removed control takes off one.
    EXPECT_EQ(GradBlock::count(GradBlock::Controls::EnableAndND), 10);
    EXPECT_EQ(GradBlock::count(GradBlock::Controls::EnableOnly), 9);
    EXPECT_EQ(GradBlock::count(GradBlock::Controls::None), 8);
    // The first argument is the index of the group's own record (NDGrad's "Grad" at 7), so Enable
    // is 8 and LowerLeft, the last corner, is 14.
    constexpr GradBlock nd{7, GradBlock::Controls::EnableOnly};
    // static_assert proves the index arithmetic works at compile time on a constexpr block.
    static_assert(nd.at(GradBlock::Enable) == 8 && nd.at(GradBlock::Direction) == 9 && nd.at(GradBlock::LowerLeft) == 14);
    // DualTint's "Grad" record is at 14; without enable or ND, Direction follows directly at 15
    // and End lands at 21.
    constexpr GradBlock none{14, GradBlock::Controls::None};
    static_assert(none.at(GradBlock::Direction) == 15 && none.at(GradBlock::Size) == 16 && none.at(GradBlock::End) == 21);
    EffectPtr e = make("DualTint");
    setValue(*e, "grad_size", 40.0);
    setValue(*e, "dir", 2);
    fx::HostRenderInfo info;
    info.imageWidth = 20;
    info.imageHeight = 10;
    // A block without an enable control reads as enabled, and its ND reads as 0 because it has no
    // ND control.
    EXPECT_TRUE(none.enabled(*e));
    EXPECT_EQ(none.nd(*e), 0);
    // read() turns grad_size 40 into the fraction 0.4 and places corner 2 (lr in the ul, ur, lr,
    // ll order) at the info's image size, here 20 by 10.
    const imaging::GradientSettings s = none.read(*e, info);
    EXPECT_EQ(s.size, 0.4);
    EXPECT_EQ(s.direction, 2);
    EXPECT_EQ(s.corners[2].x, 20);
    EXPECT_EQ(s.corners[2].y, 10);
}

// In the host a chosen preset is written into the control (marked changed); elsewhere the control is
// enabled only for "Custom". A stored index outside the list counts as "Custom".
TEST(GraduatedRules, PresetsOfColorTempAndNDGrad)
{
    // One preset choice: the control it writes in the host and the value it writes there.
    struct Case {
        const char* name;
        const char* control;
        int preset;
        double written;
    };
    // ColorTemp preset 1 is the 1700 K match flame. NDGrad's presets 3 ("ND.9") and 4 ("ND1.2")
    // write 3 and 4 stops, at 0.3 of density per stop.
    const Case cases[] = {{"ColorTemp", "destKelvin", 43, 5500}, {"ColorTemp", "destKelvin", 1, 1700},
                          {"NDGrad", "exposure", 3, 3}, {"NDGrad", "exposure", 4, 4}};
    const char* presetKey[] = {"presets", "preset"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " preset " << c.preset);
        // The strcmp result, compared with 0, is a bool used as an index: 0 picks "presets" for
        // ColorTemp and 1 picks "preset" for NDGrad.
        const char* key = presetKey[std::strcmp(c.name, "NDGrad") == 0];
        EffectPtr host = make(c.name);
        host->setFlagBits(fx::EffectFlag::HostCreated);
        // Dirty is cleared first so that the check below proves the preset change itself set it.
        parameter(*host, c.control).flags &= ~fx::ParamFlag::Dirty;
        setValue(*host, key, c.preset);
        parameterChanged(*host, key);
        EXPECT_EQ(parameter(*host, c.control).range.current, c.written);
        EXPECT_TRUE(parameter(*host, c.control).flags & fx::ParamFlag::Dirty);
        // In the host the control stays enabled even though a named preset is chosen.
        EXPECT_TRUE(parameter(*host, c.control).enabled());

        EffectPtr plain = make(c.name);
        const double before = parameter(*plain, c.control).range.current;
        // The sequence goes named preset, 0 ("Custom"), 1000 and -1 (outside the list, so also
        // "Custom"), and back. The control is enabled only for the "Custom" cases and its value
        // never moves.
        for (int preset : {c.preset, 0, 1000, c.preset, -1}) {
            setValue(*plain, key, preset);
            parameterChanged(*plain, key);
            EXPECT_EQ(parameter(*plain, c.control).enabled(), preset == 0 || preset == 1000 || preset == -1) << preset;
            EXPECT_EQ(parameter(*plain, c.control).range.current, before);
        }
    }
}

TEST(GraduatedRules, ModesColoursAndGangs)
{
    // The tint mode enables its "Preserve Highlights" in "HLS" only.
    struct ModeCase {
        const char* name;
        const char* mode;
        // The control that the mode enables or disables.
        const char* highlights;
    };
    const ModeCase modes[] = {{"Tint", "tintMode", "highlights"},       {"DualTint", "tint1mode", "highlights1"},
                              {"DualTint", "tint2mode", "highlights2"}, {"SunsetTwilight", "tintMode", "highlights"},
                              {"NightVision", "tintMode", "highlights"}};
    for (const ModeCase& c : modes) {
        EffectPtr e = make(c.name);
        // The sequence 0, 1, 2, 1 leaves "HLS" and returns to it, so enabling and disabling are
        // both checked.
        for (int mode : {0, 1, 2, 1}) {
            setValue(*e, c.mode, mode);
            parameterChanged(*e, c.mode);
            // A mode outside the list (Night Vision's "Replace") reads as "HLS".
            const bool hls = mode == 1 || mode >= parameter(*e, c.mode).list.count;
            EXPECT_EQ(parameter(*e, c.highlights).enabled(), hls) << c.name << " " << c.mode << " " << mode;
        }
    }
    // The sunset presets disable the three colours; "Custom" enables them.
    EffectPtr sunset = make("SunsetTwilight");
    // Named presets 3 and 6 must disable all three colours; 0 and 7 must leave them enabled.
    for (int preset : {3, 0, 6, 7}) {
        setValue(*sunset, "preset", preset);
        parameterChanged(*sunset, "preset");
        for (const char* key : {"tint1", "tint2", "tint3"})
            EXPECT_EQ(parameter(*sunset, key).enabled(), preset == 0 || preset == 7) << preset << " " << key;
    }
    // The ColorGrad colour follows "Custom".
    EffectPtr grad = make("ColorGrad");
    // 73 equals the list's count, one past its last item, so like 0 it counts as "Custom"; 5 is a
    // named preset.
    for (int preset : {5, 0, 73}) {
        setValue(*grad, "presets", preset);
        parameterChanged(*grad, "presets");
        EXPECT_EQ(parameter(*grad, "color").enabled(), preset != 5) << preset;
    }
    // Night Vision's glow blurs: the horizontal one leads while ganged.
    EffectPtr night = make("NightVision");
    // The gang is on by default, so announcing glowBlurH copies its 120 into glowBlurV.
    setValue(*night, "glowBlurH", 120.0);
    parameterChanged(*night, "glowBlurH");
    EXPECT_EQ(parameter(*night, "glowBlurV").range.current, 120);
    setValue(*night, "glowBlurGang", false);
    parameterChanged(*night, "glowBlurGang");
    EXPECT_TRUE(parameter(*night, "glowBlurV").enabled());
    // Once ungangged, a new horizontal blur no longer reaches the vertical one, which keeps 120.
    setValue(*night, "glowBlurH", 30.0);
    parameterChanged(*night, "glowBlurH");
    EXPECT_EQ(parameter(*night, "glowBlurV").range.current, 120);
    // Reganging disables the vertical control again.
    setValue(*night, "glowBlurGang", true);
    parameterChanged(*night, "glowBlurGang");
    EXPECT_FALSE(parameter(*night, "glowBlurV").enabled());
}

TEST(GraduatedRules, Activity)
{
    struct Case {
        const char* name;
        // When key is null only the view is set, so the effect's defaults decide.
        const char* key;  // a value to store first, or null
        double value;
        int view;
        bool active;
    };
    // The expected results: Tint at zero opacity is idle in Output; a view outside the list
    // (ColorTemp's 9) is idle; the Original view is idle for Tint, DualTint, NDGrad and MonoTint
    // but not for NightVision; ColorGrad at zero opacity is idle in Output yet active in its Grad
    // view.
    const Case cases[] = {
        {"Tint", "opacity", 0.0, 0, false},          {"Tint", "opacity", 1.0, 0, true},
        {"Tint", "opacity", 100.0, 1, false},        {"DualTint", "opacity1", 0.0, 0, true},
        {"DualTint", nullptr, 0, 2, false},          {"SunsetTwilight", "opacity", 0.0, 1, true},
        {"ColorTemp", nullptr, 0, 0, true},          {"ColorTemp", nullptr, 0, 9, false},
        {"NDGrad", "exposure", 0.0, 0, true},        {"NDGrad", nullptr, 0, 2, false},
        {"MonoTint", nullptr, 0, 0, true},           {"MonoTint", nullptr, 0, 1, false},
        {"NightVision", nullptr, 0, 2, true},        {"ColorGrad", "opacity", 0.0, 0, false},
        {"ColorGrad", "opacity", 0.0, 1, true},
    };
    for (const Case& c : cases) {
        EffectPtr e = make(c.name);
        if (c.key)
            setValue(*e, c.key, c.value);
        setValue(*e, "view", c.view);
        // isActive is asked right after the values are stored, with no parameterChanged in
        // between.
        EXPECT_EQ(e->ops->isActive(*e), c.active) << c.name << " view " << c.view;
    }
}

// ---- Renders ---------------------------------------------------------------------------------

class GraduatedRender : public ::testing::TestWithParam<int> {
protected:
    // The parameter is the number of bytes per channel, 1 or 2; every TEST_P below runs at both
    // widths.
    int bpc() const { return GetParam(); }
    int full() const { return pixeltest::fullScale(bpc()); }
    // A 16-wide, 12-high, four-channel noise picture; the fixed last argument makes every call
    // yield the same pixels, so expectations built from a second copy match.
    fx::ImageRef source() const { return pixeltest::noise(16, 12, 4, bpc(), 23); }
    // The rect's fields read as top, left, bottom, right (the reach test at the end confirms the
    // order), so this covers the whole 16 by 12 source.
    const fx::Rect all{0, 0, 12, 16};
};
INSTANTIATE_TEST_SUITE_P(Widths, GraduatedRender, ::testing::Values(1, 2));

// ColorGrad is the gel over the picture with its own table rounding: Custom 0.7 takes an 8-bit 10 to
// trunc((10 / 255) × 0.7 × 255) = 6, where the gels' trunc(10 × 0.7f) gives 7.
TEST(ColorGradRender, ItsOwnTableRounding)
{
    // Two 8-bit pixels, each given as red, green, blue, alpha.
    const fx::ImageRef in = pixels(1, {{10, 20, 130, 255}, {255, 0, 85, 7}});
    EffectPtr e = make("ColorGrad");
    // Setting the colour directly while presets stays at its default index 0 renders the custom
    // colour.
    setValue(*e, "color", fx::ColorD{0.7, 0.3, 0.6});
    // With the gradient off the gel covers every pixel, so each output level follows from its
    // input level alone.
    setValue(*e, "gradEnable", false);
    const fx::ImageRef out = render(*e, *in);
    EXPECT_EQ(get(*out, 0, 0, 0), 6);
    EXPECT_EQ(get(*out, 0, 0, 1), 6);    // 20 × 0.3: 6 either way
    EXPECT_EQ(get(*out, 0, 0, 2), 77);   // trunc((130 / 255) × 0.6 × 255) = 77
    EXPECT_EQ(get(*out, 1, 0, 0), 178);  // 255 × 0.7 = 178.5
    EXPECT_EQ(get(*out, 1, 0, 2), 50);   // trunc((85 / 255) × 0.6 × 255) = 50, the gels' 51
    // Alpha passes through the gel untouched.
    EXPECT_EQ(get(*out, 1, 0, 3), 7);
}

TEST_P(GraduatedRender, ColorGradThroughItsGradient)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("ColorGrad");
    setValue(*e, "presets", 3);  // "Cranberry 3"
    setValue(*e, "opacity", 80.0);
    setValue(*e, "highlights", 40.0);
    setValue(*e, "grad_nd", 30.0);
    const fx::ImageRef out = render(*e, *in);
    // Row 3 of kGradColorGels is expected to give the same picture as list index 3, so the list
    // and the catalogue must stay in step.
    const imaging::Gel& gel = imaging::kGradColorGels.rows[3];
    // Scaled rounding is ColorGrad's own table rounding, shown above in ItsOwnTableRounding.
    imaging::GelFilter filter(imaging::GelRounding::Scaled);
    filter.setColor(gel.r, gel.g, gel.b);
    fx::ImageRef want = pixeltest::copyOf(*in);
    // opacity 80 becomes 0.8 and exposure stays at 0.
    filter.apply(*want, all, 0.8f, 0.0f);
    // Here the highlights come back from the input before the gradient blend, at 40 / 100 = 0.4.
    imaging::preserveHighlights(*in, *want, all, 0.4f);
    const fx::ImageRef mask = maskFor(*in, frameOf(*in));
    // The filtered picture is mixed with the input by the gradient. ND darkening at 0.3 (grad_nd
    // 30) then goes on under the same mask, so the order is gel, highlights, gradient, ND.
    imaging::blendByMask(*in, *want, *mask, *want, all);
    imaging::ndDarken(*want, *mask, all, 0.3);
    EXPECT_TRUE(samePixels(*out, *want));
}

// The factors of a conversion, as 8-bit levels of 255.
std::array<int, 3> factorLevels(double destination, double source)
{
    // temperatureFilter returns one factor per channel for converting from source to destination.
    const std::array<double, 3> f = imaging::temperatureFilter(destination, source);
    // Each factor is rounded to the nearest level: factor 1.0 gives 255, and 0.3373 gives 86.5 and
    // so 86.
    return {static_cast<int>(f[0] * 255 + 0.5), static_cast<int>(f[1] * 255 + 0.5), static_cast<int>(f[2] * 255 + 0.5)};
}

TEST_P(GraduatedRender, ColorTempEqualTemperaturesLeaveThePicture)
{
    const fx::ImageRef in = source();
    // The two range ends and two inner values, with both controls always equal.
    for (double k : {1300.0, 3200.0, 6500.0, 14000.0}) {
        EffectPtr e = make("ColorTemp");
        setValue(*e, "destKelvin", k);
        setValue(*e, "sourceKelvin", k);
        // Highlights are set to 0 so that highlight preservation cannot hide a change the filter
        // makes.
        setValue(*e, "highlights", 0.0);
        EXPECT_TRUE(samePixels(*render(*e, *in), *in)) << k;
    }
}

// 3200 K to 5500 K is bluish: blue exactly 1, red below; the reverse is amber.
TEST_P(GraduatedRender, ColorTempDirections)
{
    EXPECT_EQ(factorLevels(5500, 3200), (std::array<int, 3>{86, 121, 255}));
    EXPECT_EQ(factorLevels(3200, 5500), (std::array<int, 3>{255, 181, 86}));
    // The larger channel factor is exactly 1.0, not merely close, so the level checks below can
    // expect full scale.
    EXPECT_EQ(imaging::temperatureFilter(5500, 3200)[2], 1.0);
    EXPECT_EQ(imaging::temperatureFilter(3200, 5500)[0], 1.0);

    const int f = full();
    // An opaque white pixel and a coloured one with alpha 0; the alpha must stay 0.
    const fx::ImageRef in = pixels(bpc(), {{f, f, f, f}, {f / 2, f / 3, f / 5, 0}});
    EffectPtr e = make("ColorTemp");
    // sourceKelvin's default acts as 3200 here, as the expected factors show.
    setValue(*e, "destKelvin", 5500.0);
    setValue(*e, "highlights", 0.0);
    const fx::ImageRef bluish = render(*e, *in);
    // The expectation truncates the product with the 8-bit-rounded factor. At 8 bits a half level
    // of 127 gives trunc(86 / 255 × 127) = trunc(42.8) = 42.
    auto scaled = [](double factor, int level) { return static_cast<int>(factor * level); };
    EXPECT_EQ(get(*bluish, 0, 0, 0), scaled(86.0 / 255, f));
    EXPECT_EQ(get(*bluish, 0, 0, 1), scaled(121.0 / 255, f));
    EXPECT_EQ(get(*bluish, 0, 0, 2), f);
    EXPECT_EQ(get(*bluish, 1, 0, 0), scaled(86.0 / 255, f / 2));
    EXPECT_EQ(get(*bluish, 1, 0, 3), 0);

    setValue(*e, "destKelvin", 3200.0);
    setValue(*e, "sourceKelvin", 5500.0);
    const fx::ImageRef amber = render(*e, *in);
    EXPECT_EQ(get(*amber, 0, 0, 0), f);
    EXPECT_EQ(get(*amber, 0, 0, 1), scaled(181.0 / 255, f));
    EXPECT_EQ(get(*amber, 0, 0, 2), scaled(86.0 / 255, f));
}

// The filter as a gel (opacity, exposure, highlights), through the gradient with ND under it; outside
// the host a chosen preset is the destination.
TEST_P(GraduatedRender, ColorTempAsAGelThroughTheGradient)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("ColorTemp");
    setValue(*e, "presets", 1);  // "Match Flame (1700K)"
    setValue(*e, "destKelvin", 9000.0);
    setValue(*e, "sourceKelvin", 4000.0);
    setValue(*e, "opacity", 90.0);
    setValue(*e, "exposure", 60.0);
    setValue(*e, "highlights", 70.0);
    setValue(*e, "gradEnable", true);
    setValue(*e, "grad_nd", 20.0);
    setValue(*e, "dir", 1);
    const fx::ImageRef out = render(*e, *in);

    // Outside the host the preset's 1700 K, not destKelvin's 9000, is the destination.
    const std::array<double, 3> factor = imaging::temperatureFilter(1700, 4000);
    // DoubleProduct rounding, unlike ColorGrad's Scaled.
    imaging::GelFilter filter(imaging::GelRounding::DoubleProduct);
    filter.setColor(factor[0], factor[1], factor[2]);
    fx::ImageRef want = pixeltest::copyOf(*in);
    // opacity 90 and exposure 60 become 0.9 and 0.6.
    filter.apply(*want, all, 0.9f, 0.6f);
    const fx::ImageRef gradient = maskFor(*in, frameOf(*in, 1.0, 1));
    // With the gradient on, the highlights are not restored by preserveHighlights. The highlight
    // matte is multiplied by the gradient at 0.7, and that product is used as the blend mask.
    fx::ImageRef blend = imaging::highlightMatte(*in, all);
    imaging::maskProduct(*blend, *gradient, *blend, all, 0.7);
    imaging::blendByMask(*in, *want, *blend, *want, all);
    // grad_nd 20 darkens by 0.2 under the plain gradient, not under the highlight product.
    imaging::ndDarken(*want, *gradient, all, 0.2);
    EXPECT_TRUE(samePixels(*out, *want));

    // In the host the control rules: 9000 K.
    e->setFlagBits(fx::EffectFlag::HostCreated);
    const fx::ImageRef host = render(*e, *in);
    // In the host the preset is ignored at render time, so moving it to 0 gives the same picture.
    setValue(*e, "presets", 0);
    EXPECT_TRUE(samePixels(*host, *render(*e, *in)));
    // In the host the picture differs from the one rendered outside it, because the destination is
    // now 9000 K rather than 1700 K.
    EXPECT_FALSE(samePixels(*host, *out));

    // "Grad" shows the gradient alone.
    setValue(*e, "view", 1);
    fx::ImageRef grey = pixeltest::copyOf(*in);
    // The expected Grad view is the gradient matte spread over a grey picture of the input's size
    // and width.
    imaging::expandGrey(*gradient, *grey, all);
    EXPECT_TRUE(samePixels(*render(*e, *in), *grey));
}

// Without the gradient the highlights come back through the gel's own preservation.
TEST_P(GraduatedRender, ColorTempHighlightsWithoutGradient)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("ColorTemp");
    // Only destKelvin changes: gradEnable defaults to off, so the gel covers the whole frame at
    // full opacity and zero exposure, with highlights at their default 50, that is 0.5.
    setValue(*e, "destKelvin", 2400.0);
    const fx::ImageRef out = render(*e, *in);
    const std::array<double, 3> factor = imaging::temperatureFilter(2400, 3200);
    imaging::GelFilter filter(imaging::GelRounding::DoubleProduct);
    filter.setColor(factor[0], factor[1], factor[2]);
    fx::ImageRef want = pixeltest::copyOf(*in);
    filter.apply(*want, all, 1.0f, 0.0f);
    imaging::preserveHighlights(*in, *want, all, 0.5f);
    EXPECT_TRUE(samePixels(*out, *want));
}

// The level c darkened by s stops in linear light.
int darkened(int bpc, int c, double stops)
{
    // The linear-light tables map encoded levels to linear values and back, with separate tables
    // for 8 and 16 bits.
    const imaging::LinearLightTables& t = imaging::linearLightTables();
    const int linear = bpc == 2 ? t.decode16[c] : t.decode8[c];
    // The factor 2^-stops is computed in double, narrowed to float, and the product truncates.
    // Three stops multiply the linear value by 0.125.
    const int d = static_cast<int>(static_cast<float>(linear) * static_cast<float>(1.0 / std::exp2(stops)));
    return bpc == 2 ? t.encode16[d] : t.encode8[d];
}

// "ND.9" (outside the host: 3 stops) darkens the top row by a factor of 1/8 on linear values, the
// gradient fading it to almost nothing at the bottom row.
TEST_P(GraduatedRender, NDGradPresetThroughTheGradient)
{
    const int level = full() * 3 / 4;
    // Four wide and 64 high, so the default gradient runs down the rows.
    const fx::ImageRef in = pixeltest::constant(4, 64, 4, bpc(), level);
    EffectPtr e = make("NDGrad");
    setValue(*e, "preset", 3);
    const fx::ImageRef out = render(*e, *in);
    const int top = darkened(bpc(), level, 3);
    // The test requires three stops to bring the encoded level below half of itself.
    EXPECT_LT(top, level / 2);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(get(*out, x, 0, c), top);
    // Each row must be at least as bright as the one above, so the darkening fades monotonically
    // down the frame.
    int previous = top;
    for (int y = 1; y < 64; ++y) {
        EXPECT_GE(get(*out, 0, y, 0), previous) << y;
        previous = get(*out, 0, y, 0);
    }
    // The last row must be within 1/32 of the untouched level.
    EXPECT_GE(previous, level - level / 32);
    // Exactly the darkened picture blended in by the gradient.
    fx::ImageRef want = pixeltest::copyOf(*in);
    // Unlike ColorGrad's ND, the whole darkened copy is mixed in by the gradient rather than
    // darkened under it.
    imaging::darkenByStops(*in, *want, {0, 0, 64, 4}, 3);
    imaging::blendByMask(*in, *want, *maskFor(*in, frameOf(*in)), *want, {0, 0, 64, 4});
    EXPECT_TRUE(samePixels(*out, *want));
}

// Without the gradient the whole frame darkens; "Preserve Highlights" keeps white white.
TEST_P(GraduatedRender, NDGradWithoutGradient)
{
    const int f = full();
    const fx::ImageRef in = pixels(bpc(), {{f, f, f, f}, {f / 4, f / 3, f / 2, f}});
    EffectPtr e = make("NDGrad");
    setValue(*e, "gradEnable", false);
    // Exposure 2 means two stops, applied to each channel on its own through darkened().
    setValue(*e, "exposure", 2.0);
    const fx::ImageRef plain = render(*e, *in);
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(get(*plain, x, 0, c), darkened(bpc(), get(*in, x, 0, c), 2)) << x << c;
    // With highlights at 100 the opaque white pixel stays at full scale, while the darker second
    // pixel is exactly as without preservation.
    setValue(*e, "highlights", 100.0);
    const fx::ImageRef kept = render(*e, *in);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(get(*kept, 0, 0, c), f);
        EXPECT_EQ(get(*kept, 1, 0, c), get(*plain, 1, 0, c));
    }
    // Exposure 0 in the output: the picture through the gradient of nothing, unchanged.
    setValue(*e, "exposure", 0.0);
    setValue(*e, "gradEnable", true);
    EXPECT_TRUE(samePixels(*render(*e, *in), *in));
}

TEST_P(GraduatedRender, NDGradHighlightsThroughTheGradient)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("NDGrad");
    setValue(*e, "exposure", 4.0);
    setValue(*e, "highlights", 60.0);
    const fx::ImageRef out = render(*e, *in);
    fx::ImageRef want = pixeltest::copyOf(*in);
    // Four stops of darkening.
    imaging::darkenByStops(*in, *want, all, 4);
    fx::ImageRef mask = imaging::highlightMatte(*in, all);
    // As in ColorTemp, highlights at 0.6 are folded into the blend mask as the highlight matte
    // times the gradient.
    imaging::maskProduct(*mask, *maskFor(*in, frameOf(*in)), *mask, all, 0.6);
    imaging::blendByMask(*in, *want, *mask, *want, all);
    EXPECT_TRUE(samePixels(*out, *want));
    // View 1 ("Grad") shows only the gradient matte as grey.
    setValue(*e, "view", 1);
    fx::ImageRef grey = pixeltest::copyOf(*in);
    imaging::expandGrey(*maskFor(*in, frameOf(*in)), *grey, all);
    EXPECT_TRUE(samePixels(*render(*e, *in), *grey));
}

TEST_P(GraduatedRender, TintIsTheTintEngine)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("Tint");
    setValue(*e, "opacity", 65.0);
    setValue(*e, "tint", fx::ColorD{0.2, 0.9, 0.4});
    // All three modes, with the same colour and opacity in each.
    for (int mode : {0, 1, 2}) {
        setValue(*e, "tintMode", mode);
        fx::ImageRef want = pixeltest::copyOf(*in);
        // The highlights argument 1.0 matches Tint's default of 100, and the mode index is cast
        // directly to the engine's enum.
        imaging::tintByColor(*want, all, {0.2, 0.9, 0.4}, 0.65, static_cast<imaging::TintMode>(mode), 1.0);
        EXPECT_TRUE(samePixels(*render(*e, *in), *want)) << mode;
    }
}

class DualTintRender : public GraduatedRender {
protected:
    // Builds a DualTint with the given opacities, Tint 2 in "HSV" (mode 0), Tint 1 left in its
    // default mode, and gradient direction 2.
    EffectPtr effect(double opacity1, double opacity2) const
    {
        EffectPtr e = make("DualTint");
        setValue(*e, "opacity1", opacity1);
        setValue(*e, "opacity2", opacity2);
        setValue(*e, "tint2mode", 0);
        setValue(*e, "dir", 2);
        return e;
    }
    // The expected colours. The effect is never given them, so they must match its defaults for
    // tint1 and tint2.
    const fx::ColorD tint1{0.0, 0.0, 1.0}, tint2{1.0, 0.6, 0.39};
};
INSTANTIATE_TEST_SUITE_P(Widths, DualTintRender, ::testing::Values(1, 2));

TEST_P(DualTintRender, OneOpacityOnlyTintsThroughItsEnd)
{
    const fx::ImageRef in = source();
    // The gradient of direction 2, the same direction effect() sets.
    const fx::ImageRef mask = maskFor(*in, frameOf(*in, 1.0, 2));
    fx::ImageRef want = pixeltest::copyOf(*in);
    // Tint 1 alone at 0.8 in "HLS" with highlights 0.5, masked by the gradient.
    imaging::tintByColorMasked(*want, *mask, all, tint1, 0.8, imaging::TintMode::HLS, 0.5);
    EXPECT_TRUE(samePixels(*render(*effect(80, 0), *in), *want));

    fx::ImageRef inverted = pixeltest::copyOf(*mask);
    // Tint 2 is masked by the inverted gradient, so it sits at the gradient's far end.
    imaging::invertMatte(*inverted, all);
    want = pixeltest::copyOf(*in);
    imaging::tintByColorMasked(*want, *inverted, all, tint2, 0.3, imaging::TintMode::HSV, 0.5);
    EXPECT_TRUE(samePixels(*render(*effect(0, 30), *in), *want));

    // With both opacities at 0 the render must equal the input.
    EXPECT_TRUE(samePixels(*render(*effect(0, 0), *in), *in));
}

// Both tints: Tint 1 where the gradient is full (the first column), Tint 2 where it is weak, mixed in
// between by the inverted gradient.
TEST_P(DualTintRender, BothTintsMixAlongTheGradient)
{
    const fx::ImageRef in = source();
    // Opacity 100 for Tint 1 and 70 for Tint 2.
    const fx::ImageRef out = render(*effect(100, 70), *in);
    fx::ImageRef first = pixeltest::copyOf(*in);
    imaging::tintByColor(*first, all, tint1, 1.0, imaging::TintMode::HLS, 0.5);
    fx::ImageRef second = pixeltest::copyOf(*in);
    imaging::tintByColor(*second, all, tint2, 0.7, imaging::TintMode::HSV, 0.5);
    fx::ImageRef inverted = maskFor(*in, frameOf(*in, 1.0, 2));
    imaging::invertMatte(*inverted, all);
    fx::ImageRef want = pixeltest::copyOf(*second);
    // Each tint is applied to the whole frame first, then the two are mixed by the inverted
    // gradient. Where that mask is 0 the result is the first picture.
    imaging::blendByMask(*first, *second, *inverted, *want, all);
    EXPECT_TRUE(samePixels(*out, *want));
    // Column 0 is where the gradient is full, so every row there must equal the Tint 1 picture
    // exactly.
    for (int y = 0; y < 12; ++y)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(get(*out, 0, y, c), get(*first, 0, y, c)) << y;
}

// "Sunset 3": the ramp is red at the start of the gradient and yellow from its middle on; the picture
// takes the ramp's hue pixel by pixel.
TEST_P(GraduatedRender, SunsetThreeIsRedAtTheStart)
{
    const int f = full();
    // Three wide and ten high, mid-grey, so each output pixel shows only the hue it takes from the
    // ramp.
    const fx::ImageRef in = pixeltest::constant(3, 10, 4, bpc(), f / 2);
    EffectPtr e = make("SunsetTwilight");
    setValue(*e, "preset", 3);
    // View 1 renders the ramp itself rather than the tinted picture.
    setValue(*e, "view", 1);
    const fx::ImageRef ramp = render(*e, *in);
    EXPECT_EQ(get(*ramp, 1, 0, 0), f);
    EXPECT_EQ(get(*ramp, 1, 0, 1), 0);
    EXPECT_EQ(get(*ramp, 1, 0, 2), 0);
    EXPECT_EQ(get(*ramp, 1, 0, 3), f);
    // From row 5, the middle of ten rows, down to the last row the ramp is pure yellow.
    for (int y = 5; y < 10; ++y) {
        EXPECT_EQ(get(*ramp, 1, y, 0), f) << y;
        EXPECT_EQ(get(*ramp, 1, y, 1), f) << y;
        EXPECT_EQ(get(*ramp, 1, y, 2), 0) << y;
    }
    setValue(*e, "view", 0);
    // In "HSV" mode a mid-grey pixel takes the ramp's hue at its own level: red gives (f/2, 0, ·)
    // at the top and yellow gives (f/2, f/2, 0) at the bottom.
    setValue(*e, "tintMode", 0);
    const fx::ImageRef out = render(*e, *in);
    EXPECT_EQ(get(*out, 0, 0, 0), f / 2);
    EXPECT_EQ(get(*out, 0, 0, 1), 0);
    EXPECT_EQ(get(*out, 0, 9, 0), f / 2);
    EXPECT_EQ(get(*out, 0, 9, 1), f / 2);
    EXPECT_EQ(get(*out, 0, 9, 2), 0);
    fx::ImageRef want = pixeltest::copyOf(*in);
    // The ramp acts as a per-pixel tint colour at opacity 1.0 and highlights 0.5; the rect covers
    // the 3 by 10 picture.
    imaging::tintByImage(*want, {0, 0, 10, 3}, *ramp, 1.0, imaging::TintMode::HSV, 0.5);
    EXPECT_TRUE(samePixels(*out, *want));
}

// "Custom" takes the three colours and their opacities; a stored preset outside the list is "Custom".
TEST_P(GraduatedRender, SunsetTwilightCustomRamp)
{
    const fx::ImageRef in = source();
    EffectPtr e = make("SunsetTwilight");
    // 99 lies outside the preset list, so the three colours and their opacities are used as
    // stored.
    setValue(*e, "preset", 99);
    setValue(*e, "opacity2", 40.0);
    setValue(*e, "tint3", fx::ColorD{0.1, 0.2, 0.3});
    setValue(*e, "opacity", 75.0);
    setValue(*e, "dir", 3);
    const fx::ImageRef out = render(*e, *in);
    // Each RampColor is red, green, blue, then opacity: tint1 and opacity1 at their defaults,
    // tint2 at opacity2's 0.4, and tint3 as set at full opacity.
    const imaging::RampColor colors[3] = {{1, 0, 1, 1}, {1, 0, 0, 0.4}, {0.1, 0.2, 0.3, 1}};
    fx::ImageRef ramp = fx::makeImage(16, 12, 4, bpc());
    // The ramp is laid over the frame of gradient direction 3, the direction set above.
    imaging::makeColorRamp(*ramp, colors, frameOf(*in, 1.0, 3), all);
    fx::ImageRef want = pixeltest::copyOf(*in);
    // The overall opacity 75 becomes 0.75, in "HLS" with highlights 0.5.
    imaging::tintByImage(*want, all, *ramp, 0.75, imaging::TintMode::HLS, 0.5);
    EXPECT_TRUE(samePixels(*out, *want));
}

// "Red" takes the red channel alone as the grey value, then the gel (255, 128, 63) / 255 at full
// opacity; the highlights come back from the grey picture.
TEST_P(GraduatedRender, MonoTintRed)
{
    const int f = full();
    // The first two pixels share a red of 4/5 scale but differ in green and blue; the third is
    // pure red.
    const fx::ImageRef in = pixels(bpc(), {{f * 4 / 5, f / 25, f / 25, f}, {f * 4 / 5, f, 0, f}, {f, 0, 0, f}});
    EffectPtr e = make("MonoTint");
    // Filter 1 is "Red".
    setValue(*e, "filter", 1);
    setValue(*e, "highlights", 0.0);
    const fx::ImageRef out = render(*e, *in);
    const int grey = f * 4 / 5;
    const float gel[3] = {1.0f, static_cast<float>(128.0 / 255), static_cast<float>(63.0 / 255)};
    for (int c = 0; c < 3; ++c) {
        // The expectation is the float product, truncated. At 8 bits grey is 204, so green is
        // trunc(204 × 128 / 255) = 102 and blue trunc(204 × 63 / 255) = 50.
        EXPECT_EQ(get(*out, 0, 0, c), static_cast<int>(static_cast<float>(grey) * gel[c])) << c;
        // Equal outputs for the first two pixels show that green and blue play no part in the grey
        // value.
        EXPECT_EQ(get(*out, 1, 0, c), get(*out, 0, 0, c)) << c;
    }
    // With the highlights: the whole chain against its engines.
    setValue(*e, "highlights", 50.0);
    setValue(*e, "contrast", 20.0);
    const fx::ImageRef src = source();
    fx::ImageRef want = pixeltest::copyOf(*src);
    imaging::convertToBlackAndWhite(*want, all, 1);
    // Contrast 20 enters toneAdjust as 0.2 in its fourth value.
    imaging::toneAdjust(*want, all, 0, 0, 0, 0.2, 0, 0, 0, 0, false);
    // The grey picture is kept before the gel, because the highlights are restored from it rather
    // than from the colour input.
    const fx::ImageRef grey2 = pixeltest::copyOf(*want);
    // The default rounding of GelFilter, unlike the Scaled and DoubleProduct rounding of the other
    // effects.
    imaging::GelFilter filter;
    filter.setColor(1.0, 128.0 / 255, 63.0 / 255);
    filter.apply(*want, all, 1.0f, 0.0f);
    imaging::preserveHighlights(*grey2, *want, all, 0.5f);
    EXPECT_TRUE(samePixels(*render(*e, *src), *want));
}

// ---- Night Vision ----------------------------------------------------------------------------

class NightVisionRender : public GraduatedRender {
protected:
    // The effect without grain, so that the picture does not depend on the banding.
    EffectPtr effect() const
    {
        EffectPtr e = make("NightVision");
        // With zero grain, repeated renders and the helper pictures can match pixel for pixel.
        setValue(*e, "GrainAmount", 0.0);
        return e;
    }
    // The render information of a whole-image render of image.
    static void describe(fx::HostRenderInfo& info, const fx::Image& image)
    {
        // Only the image size is set; the unit conversions below rely on the info as describe()
        // leaves it.
        info.imageWidth = image.width;
        info.imageHeight = image.height;
    }
    // The matte of the defaults (highlights: position 1, range 1.6) with the given blur.
    fx::ImageRef matteOf(const fx::Image& image, double blur) const
    {
        imaging::Selection selection;
        // mattePosition 100 and matteRange 80 appear here as 1.0 and 1.6, with one blur on both
        // axes.
        selection.update({.position = 1.0f, .range = 1.6f, .blurX = blur, .blurY = blur, .gang = true});
        fx::HostRenderInfo info;
        describe(info, image);
        return selection.buildMatte(image, all, info);
    }
    // Black and white, the tint at full strength in "HLS" with highlights 0.75.
    fx::ImageRef toned(const fx::Image& image) const
    {
        fx::ImageRef out = pixeltest::copyOf(image);
        // Black-and-white filter 0, then the default green tint at full strength with highlights
        // 0.75 (the default 75).
        imaging::convertToBlackAndWhite(*out, all, 0);
        imaging::tintByColor(*out, all, {0, 1, 0}, 1.0, imaging::TintMode::HLS, 0.75);
        return out;
    }
};
INSTANTIATE_TEST_SUITE_P(Widths, NightVisionRender, ::testing::Values(1, 2));

// Glow Brightness 0 builds no matte: the matte controls change nothing; "Selection" still shows it.
TEST_P(NightVisionRender, NoGlowNoMatteButTheSelectionView)
{
    const fx::ImageRef in = source();
    EffectPtr e = effect();
    // With glowBrightness 0 the output is only the toned picture.
    setValue(*e, "glowBrightness", 0.0);
    // The third render argument is kept the same in every render of this test so the pictures can
    // be compared.
    const fx::ImageRef out = render(*e, *in, 12);
    EXPECT_TRUE(samePixels(*out, *toned(*in)));
    // Changed matte settings must leave the output untouched, because no matte is built.
    setValue(*e, "matteBlur", 300.0);
    setValue(*e, "mattePosition", 20.0);
    EXPECT_TRUE(samePixels(*render(*e, *in, 12), *out));

    setValue(*e, "view", 1);
    fx::ImageRef shown = pixeltest::copyOf(*in);
    imaging::Selection selection;
    // The Selection view builds its matte from the changed settings: position 20 gives 0.2, with
    // blur 300 on both axes.
    selection.update({.position = 0.2f, .range = 1.6f, .blurX = 300, .blurY = 300, .gang = true});
    fx::HostRenderInfo info;
    describe(info, *in);
    imaging::expandGrey(*selection.buildMatte(*in, all, info), *shown, all);
    EXPECT_TRUE(samePixels(*render(*e, *in, 12), *shown));
}

// With glow: black and white, tone, tint, then the white glow through the matte of the input.
TEST_P(NightVisionRender, TheWholeChain)
{
    const fx::ImageRef in = source();
    EffectPtr e = effect();
    // Filter 4 and gamma -30, which reaches toneAdjust as -0.3 in its fifth value.
    setValue(*e, "filter", 4);
    setValue(*e, "gamma", -30.0);
    setValue(*e, "glowBrightness", 150.0);
    // Blend 1 is "ADD" in the glowBlend list.
    setValue(*e, "glowBlend", 1);
    setValue(*e, "matteBlur", 40.0);
    const fx::ImageRef out = render(*e, *in, 12);

    fx::ImageRef want = pixeltest::copyOf(*in);
    imaging::convertToBlackAndWhite(*want, all, 4);
    imaging::toneAdjust(*want, all, 0, 0, 0, 0, -0.3, 0, 0, 0, false);
    imaging::tintByColor(*want, all, {0, 1, 0}, 1.0, imaging::TintMode::HLS, 0.75);
    fx::HostRenderInfo info;
    describe(info, *in);
    imaging::GlowSettings glow;
    glow.blend = 1;
    glow.brightness = 1.5;
    // The glow blurs are 50 units on each axis, converted to pixels by the render info.
    glow.blurX = info.unitsToPixelsX(50);
    glow.blurY = info.unitsToPixelsY(50);
    // The matte comes from the input, not the toned picture, and the glow goes on last.
    imaging::applyGlow(*want, *matteOf(*in, 40), all, glow);
    EXPECT_TRUE(samePixels(*out, *want));
}

// The tint list offers "HSV" and "HLS" only; a stored "Replace" renders as "HLS".
TEST_P(NightVisionRender, TheTintModes)
{
    const fx::ImageRef in = source();
    EffectPtr e = effect();
    setValue(*e, "glowBrightness", 0.0);
    EXPECT_EQ(parameter(*e, "tintMode").list.count, 2);
    EXPECT_STREQ(parameter(*e, "tintMode").list.items[1], "HLS");
    const fx::ImageRef hls = render(*e, *in);
    // 2 lies past the two-item list and must render exactly as "HLS".
    setValue(*e, "tintMode", 2);
    EXPECT_TRUE(samePixels(*render(*e, *in), *hls));
    setValue(*e, "tintMode", 0);
    fx::ImageRef hsv = pixeltest::copyOf(*in);
    imaging::convertToBlackAndWhite(*hsv, all, 0);
    imaging::tintByColor(*hsv, all, {0, 1, 0}, 1.0, imaging::TintMode::HSV, 0.75);
    EXPECT_TRUE(samePixels(*render(*e, *in), *hsv));
}

// Grain goes on last; the same banding renders the same picture.
TEST_P(NightVisionRender, GrainOnTop)
{
    const fx::ImageRef in = source();
    // make() is called directly so that GrainAmount keeps its default of 25.
    EffectPtr e = make("NightVision");
    setValue(*e, "glowBrightness", 0.0);
    const fx::ImageRef grainy = render(*e, *in, 5);
    // With grain on, the picture differs from the grain-free toned one.
    EXPECT_FALSE(samePixels(*grainy, *toned(*in)));
    // The same third argument yields the same picture, so the grain is repeatable.
    EXPECT_TRUE(samePixels(*render(*e, *in, 5), *grainy));
}

// The input reaches past the band by the matte's blur border plus the glow's.
TEST(NightVisionReach, MatteAndGlowBordersAdd)
{
    EffectPtr e = make("NightVision");
    setValue(*e, "matteBlur", 100.0);
    setValue(*e, "glowBlurH", 20.0);
    setValue(*e, "glowBlurV", 300.0);
    // Ungangged, so each glow axis keeps its own blur.
    setValue(*e, "glowBlurGang", false);
    fx::HostRenderInfo info;
    info.imageWidth = 400;
    info.imageHeight = 200;
    info.passes = 2;
    // The expectations read this rect's fields as top 50, left 60, bottom 70, right 80.
    fx::Rect r{50, 60, 70, 80};
    // inputRect widens r in place to the input area the render needs.
    e->ops->inputRect(*e, &info, &r);
    // The matte border comes from the matte blur in vertical units and is applied on both axes.
    // The glow border adds to it, 20 units across and 300 down.
    const int32_t matte = imaging::blurBorder(info.unitsToPixelsY(100), 2);
    EXPECT_EQ(r.left, 60 - matte - imaging::blurBorder(info.unitsToPixelsX(20), 2));
    EXPECT_EQ(r.top, 50 - matte - imaging::blurBorder(info.unitsToPixelsY(300), 2));
    EXPECT_EQ(r.bottom, 70 + matte + imaging::blurBorder(info.unitsToPixelsY(300), 2));
}

} // namespace
