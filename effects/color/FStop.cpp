// "FStop": red, green and blue exposure in stops (-5..5) for the whole image and for the shadows,
// midtones and highlights, applied in linear light (the exposure engine).

#include "effects/color/Exposure.h"

namespace orvo {

namespace {

struct FStop : ExposureEffect {
    static constexpr ExposureScale kScale{-5, 5, 0, 1.0f};
    static constexpr fx::ParamRows<Count> kParameters = exposure::rows(kScale);

    FStop() : ExposureEffect(&FStopOps, kScale) { fx::declareParameters(*this, own, kParameters); }
};

} // namespace

const fx::EffectOps FStopOps = fx::effectOps<FStop>({
    .title = fx::text<"Orvo F-Stop">,
    .description = fx::text<"F-Stop adjustments.">,
    .isActive = exposure::isActive,
    .beginRender = exposure::beginRender,
    .renderTile = exposure::renderTile,
    .parameterChanged = exposure::parameterChanged,
});

} // namespace orvo
