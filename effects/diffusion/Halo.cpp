// "Halo": the soft-focus mix of Soft Effects inside a "Diffusion" group, then graded by a colour
// corrector (hue, saturation, brightness, contrast, gamma), by default paler and softer in contrast.

#include "effects/diffusion/BlurMix.h"

namespace orvo {

namespace {

using diffusion::BlurMixBlock;
using diffusion::GradeBlock;

struct Halo : fx::Effect {
    enum : int {
        Input = 0, View, Diffusion, Mix, DiffusionEnd = Mix + BlurMixBlock::Count,
        Grade, Count = Grade + GradeBlock::Count
    };
    static constexpr BlurMixBlock kMix{Mix};
    static constexpr GradeBlock kGrade{Grade};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", diffusion::kBlurMixViews),
        fx::group("diffusion", "Diffusion"),
        BlurMixBlock::rows(),
        fx::groupEnd(),
        GradeBlock::rows({.saturation = -35, .brightness = 10, .contrast = 30, .gamma = -25}));

    Halo() : Effect(&HaloOps) { fx::declareParameters(*this, table, kParameters); }

    // Kept between tiles: the blur's scratch line, the corrector's tables.
    imaging::SeparableBlur blur;
    imaging::ColorCorrector corrector;
};

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Halo&>(e);
    Halo::kGrade.configure(self.corrector, self, info->sixteenBit != 0);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Halo&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!diffusion::blurMixTile(self, Halo::View, Halo::kMix, self.blur, info, &in, &out, &rect))
        return;
    Halo::kGrade.configure(self.corrector, self, out->sixteenBit());
    if (self.corrector.active())
        self.corrector.applyRect(*out, rect);
}

} // namespace

const fx::EffectOps HaloOps = fx::effectOps<Halo>({
    .title = fx::text<"Orvo Halo">,
    .isActive = diffusion::blurMixIsActive<Halo>,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = diffusion::blurMixParameterChanged<Halo>,
    .inputRect = diffusion::blurMixInputRect<Halo>,
});

} // namespace orvo
