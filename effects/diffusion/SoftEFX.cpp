// "SoftEFX" (Soft Effects): the picture mixed with a blurred copy of itself. "Opacity" is the
// blurred picture's share: 0 (or no blur) keeps the input, 100 gives the blurred picture.

#include "effects/diffusion/BlurMix.h"

namespace orvo {

namespace {

using diffusion::BlurMixBlock;

struct SoftEFX : fx::Effect {
    enum : int { Input = 0, View, Mix, Count = Mix + BlurMixBlock::Count };
    static constexpr BlurMixBlock kMix{Mix};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", diffusion::kBlurMixViews),
        BlurMixBlock::rows());

    SoftEFX() : Effect(&SoftEFXOps) { fx::declareParameters(*this, table, kParameters); }

    // Kept between tiles so that its scratch line is reused.
    imaging::SeparableBlur blur;
};

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SoftEFX&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    diffusion::blurMixTile(self, SoftEFX::View, SoftEFX::kMix, self.blur, info, &in, &out, &rect);
}

} // namespace

const fx::EffectOps SoftEFXOps = fx::effectOps<SoftEFX>({
    .title = fx::text<"Orvo Soft Effects">,
    .description = fx::text<"Blur images.">,
    .renderTile = renderTile,
    .parameterChanged = diffusion::blurMixParameterChanged<SoftEFX>,
    .inputRect = diffusion::blurMixInputRect<SoftEFX>,
});

} // namespace orvo
