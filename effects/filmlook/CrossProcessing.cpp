// "CrossProcessing": film developed in the other process's chemistry. The colour corrector shifts
// saturation, gamma and the red and blue gains by the mode's recipe scaled by Amount; the corrected
// image is overlaid on the input (the input as base) and mixed with the corrected image by Amount.
// x = Amount / 100 and each value of the recipe are computed in double; the corrector takes them in
// single precision.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/color/ColorCorrector.h"
#include "imaging/color/FilmProcess.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};
const char* const kModes[] = {"Print to Slide", "Slide to Print"};
enum Mode : int32_t { PrintToSlide = 0, SlideToPrint = 1 };

struct CrossProcessing : fx::Effect {
    enum : int { Input = 0, View, ModeParam, Amount, Count };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::list("mode", "Mode", kModes, SlideToPrint),
        fx::range("amount", "Amount", 0, 100, 100).with(fx::ParamFlag::Percent),
    };

    imaging::ColorCorrector corrector;
    // What the corrector was last set up for.
    int32_t builtMode = -1;
    double builtAmount = 0;
    int builtWidth = 0;

    CrossProcessing() : Effect(&CrossProcessingOps) { fx::declareParameters(*this, table, kParameters); }

    // The mode's recipe at strength x: saturation (percent), gamma, red and blue gain.
    void update(bool sixteenBit)
    {
        const int32_t mode = valueAsInt(ModeParam) == PrintToSlide ? PrintToSlide : SlideToPrint;
        const double x = tone::fraction(*this, Amount);
        const int width = sixteenBit ? 16 : 8;
        if (mode == builtMode && x == builtAmount && width == builtWidth)
            return;
        imaging::setCrossProcess(corrector, mode, x, sixteenBit);
        builtMode = mode;
        builtAmount = x;
        builtWidth = width;
    }
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, CrossProcessing::View) && e.valueAsDouble(CrossProcessing::Amount) > 0;
}

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    static_cast<CrossProcessing&>(e).update(info->sixteenBit != 0);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<CrossProcessing&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, CrossProcessing::View))
        return;
    if (out->channels != 4 || !out->origin || in->bytesPerChannel != out->bytesPerChannel)
        return;
    self.update(out->sixteenBit());
    self.corrector.applyRect(*out, info->renderRect);
    const double x = self.builtAmount;
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        imaging::overlayOnBase<Traits>(*in, *out, info->renderRect, fx::scaleToChannel(x, Traits::fullScale));
    });
}

} // namespace

const fx::EffectOps CrossProcessingOps = fx::effectOps<CrossProcessing>({
    .title = fx::text<"Orvo Cross Processing">,
    .description = fx::text<"Tint a gradiated portion of the image.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
