// The lighting module's effect: its identity and the parameters where it differs from the
// collection's "Light", sizes in pixels times the render's scale (the preview at 0.5 blurs by half
// and reaches half as far past the band), its "Matte" view as the collection's "Selection" view,
// and its enabling rules.

#include "effects/LightTestSupport.h"
#include "framework/RenderInfo.h"
#include "framework/RenderLoop.h"
#include "lighting/LightingEffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using effecttest::parameter;
using effecttest::setValue;

namespace {

effecttest::EffectPtr makeLighting()
{
    return effecttest::EffectPtr(orvo::lighting::LightingOps.create());
}

fx::ImageRef renderAt(fx::Effect& e, const fx::Image& source, float zoom, int band = 5)
{
    fx::ImageRef out = fx::makeImage(source.width, source.height, 4, source.bytesPerChannel);
    fx::RenderLoopOptions options;
    options.bandHeight = band;
    options.zoom = zoom;
    EXPECT_TRUE(fx::renderImage(e, source, *out, options));
    return out;
}

TEST(LightingEffect, Identity)
{
    effecttest::EffectPtr e = makeLighting();
    const fx::EffectOps& ops = *e->ops;
    EXPECT_STREQ(ops.title(e.get()), "QEV Beamwork 2");
    EXPECT_STREQ(ops.vendorName(e.get()), "Tessmark");
    EXPECT_STREQ(ops.productTitle(e.get()), "QEV Beamwork");
    EXPECT_STREQ(ops.productKey(e.get()), "Beamwork PS");
    EXPECT_STREQ(ops.description(e.get()), "Add light and shadow into a scene.");
    ASSERT_NE(ops.reservedBlock, nullptr);
    EXPECT_NE(ops.reservedBlock(e.get()), nullptr);
    int major = 0, minor = 1, patch = 1;
    ops.version(e.get(), &major, &minor, &patch);
    EXPECT_EQ(major * 100 + minor * 10 + patch, 200);
    EXPECT_TRUE(ops.isActive(*e));
    EXPECT_EQ(e->parameterCount(), 52);
}

// Parameter by parameter, the lighting effect is the collection's light except where listed.
TEST(LightingEffect, ParametersDifferOnlyWhereListed)
{
    effecttest::EffectPtr light = effecttest::make("Light");
    effecttest::EffectPtr lighting = makeLighting();
    ASSERT_EQ(light->parameterCount(), lighting->parameterCount());
    std::set<std::string> differences;
    for (int i = 0; i < light->parameterCount(); ++i) {
        const fx::Parameter& a = *light->parameterAt(i);
        const fx::Parameter& b = *lighting->parameterAt(i);
        const std::string where = std::to_string(i) + (a.key ? std::string(" ") + a.key : std::string());
        ASSERT_EQ(a.kind, b.kind) << where;
        ASSERT_EQ(a.key == nullptr, b.key == nullptr) << where;
        if (a.key) {
            ASSERT_STREQ(a.key, b.key) << where;
        }
        if (std::strcmp(a.label ? a.label : "", b.label ? b.label : "") != 0)
            differences.insert(where + " label " + b.label);
        if (a.flags != b.flags)
            differences.insert(where + " flags " + std::to_string(b.flags));
        if (a.kind == fx::ParamKind::Range &&
            (a.range.minimum != b.range.minimum || a.range.maximum != b.range.maximum ||
             a.range.defaultValue != b.range.defaultValue || a.range.decimals != b.range.decimals))
            differences.insert(where + " range " + std::to_string(static_cast<int>(b.range.minimum)) + ".." +
                               std::to_string(static_cast<int>(b.range.maximum)) + " default " +
                               std::to_string(static_cast<int>(b.range.defaultValue)));
        if (a.kind == fx::ParamKind::List) {
            ASSERT_EQ(a.list.count, b.list.count) << where;
            for (int k = 0; k < a.list.count; ++k)
                if (std::strcmp(a.list.items[k], b.list.items[k]) != 0)
                    differences.insert(where + " item " + b.list.items[k]);
        }
    }
    const std::set<std::string> expected = {
        "1 view item Matte",
        "6 lBlurX range 0..500 default 10",
        "7 lBlurY range 0..500 default 10",
        "14 matte label Matte",
        "18 matteBlur range 0..200 default 0",
        "21 pattern flags " + std::to_string(fx::ParamFlag::Initial | fx::ParamFlag::NotifyOnChange),
        "25 sBlurX range 0..200 default 0",
        "26 sBlurY range 0..200 default 0",
    };
    EXPECT_EQ(differences, expected);
}

// Sizes are pixels of the full-size image times the render's scale: at 0.5 a light blur of 10
// blurs by 5 pixels (the picture is that of a blur of 5 at full size), and the input reaches past
// the band by the border of that smaller blur.
TEST(LightingEffect, HalfScaleBlursByHalfAndShrinksTheMargin)
{
    const fx::ImageRef source = pixeltest::noise(33, 29, 4, 1, 11);
    effecttest::EffectPtr preview = makeLighting();
    setValue(*preview, "lBlurX", 10.0);
    setValue(*preview, "matteRange", 40.0);
    setValue(*preview, "sBrightness", 25.0);
    effecttest::EffectPtr full = makeLighting();
    setValue(*full, "lBlurX", 5.0);
    setValue(*full, "matteRange", 40.0);
    setValue(*full, "sBrightness", 25.0);
    const fx::ImageRef half = renderAt(*preview, *source, 0.5f);
    EXPECT_TRUE(pixeltest::samePixels(*half, *renderAt(*full, *source, 1.0f)));
    EXPECT_FALSE(pixeltest::samePixels(*half, *renderAt(*preview, *source, 1.0f)));

    auto margin = [&](float scale) {
        fx::HostRenderInfo info;
        info.scaleX = info.scaleY = scale;
        info.imageWidth = 33;
        info.imageHeight = 29;
        fx::Rect r{10, 0, 20, 33};
        preview->ops->inputRect(*preview, &info, &r);
        return 10 - r.top;
    };
    // The two-pass box of 10 pixels (r = 6) reaches 2 × 6 + 1; of 5 pixels (r = 3) 2 × 3 + 1.
    EXPECT_EQ(margin(1.0f), 13);
    EXPECT_EQ(margin(0.5f), 7);
}

// For equal parameters and scale, the lighting effect's "Matte" view is the collection's
// "Selection" view: the keyed matte, blurred (5 pixels here, 100 thousandths of a 50-row image)
// and combined with the placed pattern.
TEST(LightingEffect, MatteViewIsTheCollectionsSelectionView)
{
    lighttest::PatternFolder folder;
    folder.write("spots.png", 13, 9, [](int x, int y) { return (x * 41 + y * y * 17) % 256; });
    for (int bpc : {1, 2}) {
        const fx::ImageRef source = pixeltest::noise(37, 50, 4, bpc, 5);
        effecttest::EffectPtr light = effecttest::make("Light");
        effecttest::EffectPtr lighting = makeLighting();
        for (fx::Effect* e : {light.get(), lighting.get()}) {
            lighttest::choosePattern(*e, "spots.png");
            setValue(*e, "view", 3);
            setValue(*e, "extractOn", 4);
            setValue(*e, "mattePosition", 40.0);
            setValue(*e, "matteRange", 60.0);
            setValue(*e, "compositeFunc", 4);
            setValue(*e, "sOpacity", 70.0);
            setValue(*e, "dveRotate", 20.0);
        }
        setValue(*light, "matteBlur", 100.0);
        setValue(*lighting, "matteBlur", 5.0);
        const fx::ImageRef a = effecttest::render(*light, *source);
        const fx::ImageRef b = effecttest::render(*lighting, *source);
        EXPECT_TRUE(pixeltest::samePixels(*a, *b)) << bpc * 8 << "-bit";
        EXPECT_FALSE(pixeltest::samePixels(*a, *pixeltest::constant(37, 50, 4, bpc, 0)));
    }
}

// The displacement offsets are converted once, a = W × d / 100 of the render's image, in the
// preview as in the final render: at any scale the same picture displaces the pattern alike.
TEST(LightingEffect, DisplacementIgnoresThePreviewScale)
{
    lighttest::PatternFolder folder;
    folder.write("ramp.png", 16, 8, [](int x, int y) { return (16 * x + 8 * y) % 256; });
    effecttest::EffectPtr e = makeLighting();
    lighttest::choosePattern(*e, "ramp.png");
    setValue(*e, "lDisplacement", 60.0);
    setValue(*e, "view", 2);
    const fx::ImageRef source = pixeltest::noise(24, 18, 4, 1, 4);
    EXPECT_TRUE(pixeltest::samePixels(*renderAt(*e, *source, 0.5f), *renderAt(*e, *source, 1.0f)));
}

// Its rules: each shape control follows the pattern, but a gang's follower ("Vertical Blur",
// "Scale.Y") stays disabled while its gang is on, since the render then takes the leader's value;
// the shape's gang alone decides its vertical blur, with or without a pattern.
TEST(LightingEffect, EnablingRules)
{
    effecttest::EffectPtr e = makeLighting();
    auto enabled = [&](const char* key) { return parameter(*e, key).enabled(); };
    lighttest::choosePattern(*e, "dots.png");
    for (const char* key : {"compositeFunc", "sOpacity", "sBlurX", "sBlurGang", "dveScaleGang", "dveRotate"})
        EXPECT_TRUE(enabled(key)) << key;
    for (const char* key : {"sBlurY", "dveScaleY"})
        EXPECT_FALSE(enabled(key)) << key << " follows its gang";
    setValue(*e, "dveScaleGang", false);
    effecttest::parameterChanged(*e, "dveScaleGang");
    EXPECT_TRUE(enabled("dveScaleY"));
    EXPECT_FALSE(e->parameterAt(parameter(*e, "pattern").index + 1)->enabled());  // "shapeInput"
    lighttest::choosePattern(*e, "");
    for (const char* key : {"compositeFunc", "sBlurY", "dveScaleY"})
        EXPECT_FALSE(enabled(key)) << key;
    setValue(*e, "sBlurGang", false);
    effecttest::parameterChanged(*e, "sBlurGang");
    EXPECT_TRUE(enabled("sBlurY")) << "without a pattern, the gang turned off enables it";
    setValue(*e, "lBlurGang", false);
    effecttest::parameterChanged(*e, "lBlurGang");
    EXPECT_TRUE(enabled("lBlurY"));
}

// While a gang is on its follower holds the leader's value, which is what the render takes: an edit
// of the leader, and the gang turned on, copy it (marked Dirty, so that the dialog shows it).
TEST(LightingEffect, GangedFollowersHoldTheValueTheRenderTakes)
{
    effecttest::EffectPtr e = makeLighting();
    lighttest::choosePattern(*e, "dots.png");
    struct Case {
        const char* leader;
        const char* follower;
        const char* gang;
    };
    for (const Case& c : {Case{"lBlurX", "lBlurY", "lBlurGang"}, Case{"sBlurX", "sBlurY", "sBlurGang"},
                          Case{"dveScaleX", "dveScaleY", "dveScaleGang"}}) {
        SCOPED_TRACE(c.leader);
        setValue(*e, c.gang, true);
        effecttest::parameterChanged(*e, c.gang);
        setValue(*e, c.leader, 40.0);
        parameter(*e, c.follower).flags &= ~fx::ParamFlag::Dirty;
        effecttest::parameterChanged(*e, c.leader);
        EXPECT_EQ(parameter(*e, c.follower).range.current, 40);
        EXPECT_TRUE(parameter(*e, c.follower).flags & fx::ParamFlag::Dirty);
        // Gang off: the follower keeps its own value; on again: it takes the leader's.
        setValue(*e, c.gang, false);
        effecttest::parameterChanged(*e, c.gang);
        setValue(*e, c.follower, 7.0);
        setValue(*e, c.leader, 30.0);
        effecttest::parameterChanged(*e, c.leader);
        EXPECT_EQ(parameter(*e, c.follower).range.current, 7);
        setValue(*e, c.gang, true);
        effecttest::parameterChanged(*e, c.gang);
        EXPECT_EQ(parameter(*e, c.follower).range.current, 30);
    }
}

} // namespace
