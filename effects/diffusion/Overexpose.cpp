// "Overexpose": the flash of a film camera starting or stopping. A blurred copy of the picture is
// added on top at Intensity × Amount, then the picture fades toward white on an eased curve,
// w = sin(A × 1.57079632675 - 1.57079632675) + 1 with A = Amount / 100: Amount 100 is white.

#include "effects/EffectSupport.h"
#include "effects/blocks/BlurBlock.h"
#include "imaging/blur/MixBlurred.h"
#include "imaging/blur/SeparableBlur.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct Overexpose : fx::Effect {
    enum : int { Input = 0, View, Amount, Intensity, BlurX, BlurY, Gang, Count };
    static constexpr blocks::BlurBlock kBlur{BlurX};
    static constexpr fx::ParamRows<Count> kParameters = [] {
        using fx::ParamFlag::Percent;
        auto blur = blocks::BlurBlock::rows("Horizontal Blur", "Veritcal Blur", "Gang Blur", 100);
        blur[0] = blur[0].notify();
        return fx::join(
            fx::input("input", "Input"),
            fx::list("view", "View", kViews),
            fx::range("amount", "Amount", 0, 100, 0).with(Percent),
            fx::range("intensity", "Intensity", 0, 1000, 1000).with(Percent),
            blur);
    }();

    Overexpose() : Effect(&OverexposeOps) { fx::declareParameters(*this, table, kParameters); }

    // Kept between tiles so that its scratch line is reused.
    imaging::SeparableBlur blur;
};

void parameterChanged(fx::Effect& e, int index)
{
    Overexpose::kBlur.parameterChanged(e, index);
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = Overexpose::kBlur.reach(e, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Overexpose&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, Overexpose::View))
        return;
    if (in->channels != 4 || out->channels != 4 || in->bytesPerChannel != out->bytesPerChannel ||
        in->width != out->width || in->height != out->height)
        return;
    const fx::Rect rect = fx::clipToImage(info->renderRect, *in);
    // The spread copy: the input blurred over the whole buffer, or the input itself.
    fx::ImageRef spread;
    if (Overexpose::kBlur.any(self)) {
        spread = imaging::makeScratchImage(in->width, in->height, 4, in->bytesPerChannel);
        spread->copyPixels(*in);
        Overexpose::kBlur.configure(self.blur, self, *info);
        self.blur.blurRect(*spread, info->renderRect);
    }
    imaging::overexpose(*out, spread ? *spread : *in, rect,
                        {.amount = self.valueAsDouble(Overexpose::Amount) * 0.01,
                         .intensity = self.valueAsDouble(Overexpose::Intensity)});
}

} // namespace

const fx::EffectOps OverexposeOps = fx::effectOps<Overexpose>({
    .title = fx::text<"Orvo Overexpose">,
    .description = fx::text<"Simulates the overexposure that occurs when a film camera starts or stops.">,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
