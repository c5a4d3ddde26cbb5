// "Light" ("Orvo Beamwork"): light and shadow through a keyed matte and/or a placed pattern
// (effects/light/LightEffect.h). Sizes are thousandths of the image height; the matte view is
// "Selection".

#include "effects/light/LightEffect.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original", "Shape", "Selection"};

constexpr light::LightConfig kConfig{
    .views = kViews,
    .matteLabel = "Selection",
    .lightBlurMax = 1000,
    .lightBlurDefault = 20,
    .matteBlurMax = 1000,
    .shapeBlurMax = 1000,
    .patternFlags = fx::ParamFlag::NotifyOnChange | fx::ParamFlag::GreenMark,
    .product = "QEV Orvo v5",
    .units = light::SizeUnits::HeightThousandths,
    .shapeRulesNeedPattern = true,
};

struct Light : light::LightEffect {
    static constexpr auto kParameters = rows(kConfig);
    Light() : LightEffect(&LightOps, kConfig, kParameters) {}
};

} // namespace

const fx::EffectOps LightOps = light::lightOps<Light>({
    .title = fx::text<"Orvo Beamwork">,
    .description = fx::text<"Add light and shadow into a scene.">,
});

} // namespace orvo
