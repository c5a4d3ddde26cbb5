// "PrinterPoints": exposure in printer points (-25..75, neutral at 25; twelve points make one stop)
// for the whole image and for the shadows, midtones and highlights, applied in linear light (the
// exposure engine).

#include "effects/color/Exposure.h"

namespace orvo {

namespace {

struct PrinterPoints : ExposureEffect {
    static constexpr ExposureScale kScale{-25, 75, 25, 0.083333336f};
    static constexpr fx::ParamRows<Count> kParameters = exposure::rows(kScale);

    PrinterPoints() : ExposureEffect(&PrinterPointsOps, kScale) { fx::declareParameters(*this, own, kParameters); }
};

} // namespace

const fx::EffectOps PrinterPointsOps = fx::effectOps<PrinterPoints>({
    .title = fx::text<"Orvo Printer Points">,
    .isActive = exposure::isActive,
    .beginRender = exposure::beginRender,
    .renderTile = exposure::renderTile,
    .parameterChanged = exposure::parameterChanged,
});

} // namespace orvo
