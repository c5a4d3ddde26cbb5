// "NDGrad": a graduated neutral-density filter. The picture is darkened by "Exposure" stops in linear
// light (the presets are the usual ND.3 to ND1.2 filters, one to four stops), through the gradient
// when "Enable" is on, sparing the picture's highlights by "Preserve Highlights". In the host
// (effect flag HostCreated) choosing a preset writes its stops into "Exposure"; elsewhere the chosen
// preset gives the stops and "Exposure" is enabled only for "Custom".

#include "effects/EffectSupport.h"
#include "effects/blocks/GradBlock.h"
#include "effects/blocks/PresetValueBlock.h"
#include "imaging/color/NeutralDensity.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/gradient/Gradient.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Grad", "Original"};
const char* const kPresets[] = {"Custom", "ND.3", "ND.6", "ND.9", "ND1.2"};
// Preset k darkens by k stops.
double presetStops(int32_t preset) { return preset; }

using GradControls = blocks::GradBlock::Controls;

struct NDGrad : fx::Effect {
    enum : int {
        Input = 0, View,
        Master, Preset, Exposure, Highlights, MasterEnd,
        Grad, Count = Grad + blocks::GradBlock::count(GradControls::EnableOnly)
    };
    enum : int32_t { OutputView = 0, GradView = 1 };
    static constexpr blocks::GradBlock kGrad{Grad, GradControls::EnableOnly};
    static constexpr blocks::PresetValueBlock kStops{Preset, Exposure, presetStops};
    static constexpr fx::ParamRows<Count> kParameters = [] {
        using namespace fx::ParamFlag;
        return fx::join(
            fx::input("input", "Input"),
            fx::list("view", "View", kViews),
            fx::group("master", "F-Stop").with(RedMark | BoxGroup),
            fx::list("preset", "Preset", kPresets).notify(),
            fx::range("exposure", "Exposure", 0, 11, 5),
            fx::range("highlights", "Preserve Highlights", 0, 100, 0),
            fx::groupEnd().with(BoxGroup),
            blocks::GradBlock::rows<GradControls::EnableOnly>(true));
    }();

    NDGrad() : Effect(&NDGradOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    imaging::StopDarkening darkening;

};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, NDGrad::View);
}

void parameterChanged(fx::Effect& e, int index)
{
    NDGrad::kStops.parameterChanged(e, index);
    NDGrad::kGrad.parameterChanged(e, index);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<NDGrad&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, NDGrad::View) ||
        in->bytesPerChannel != out->bytesPerChannel || in->width != out->width || in->height != out->height)
        return;
    const fx::Rect rect = fx::clipToImage(info->renderRect, *in);
    const int32_t view = fx::selectedView(self, NDGrad::View);
    const double stops = NDGrad::kStops.value(self);
    if (view == NDGrad::OutputView && stops != 0)
        self.darkening.apply(*in, *out, rect, stops);
    const bool grad = view == NDGrad::GradView || NDGrad::kGrad.enabled(self);
    const double highlights = self.valueAsDouble(NDGrad::Highlights) / 100.0;
    fx::ImageRef matte;
    if (view == NDGrad::OutputView && highlights > 0) {
        if (!grad) {
            imaging::preserveHighlights(*in, *out, rect, static_cast<float>(highlights));
            return;
        }
        matte = imaging::highlightMatte(*in, rect);
    }
    if (!grad || info->cancelRequested())
        return;
    fx::ImageRef gradient = NDGrad::kGrad.mask(self, *info, *in, rect);
    if (view == NDGrad::GradView) {
        imaging::expandGrey(*gradient, *out, rect);
        return;
    }
    if (matte)
        imaging::maskProduct(*matte, *gradient, *gradient, rect, highlights);
    imaging::blendByMask(*in, *out, *gradient, *out, rect);
}

} // namespace

const fx::EffectOps NDGradOps = fx::effectOps<NDGrad>({
    .title = fx::text<"Orvo ND Grad">,
    .description = fx::text<"F-Stop or Printer Point adjustments.">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
});

} // namespace orvo
