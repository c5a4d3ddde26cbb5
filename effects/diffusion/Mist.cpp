// "Mist": atmosphere by lower contrast and sharpness and a glow around the highlights. A luminance
// matte of the bright parts (Position 100, Range 80) drives the glow: "Spread" blurs the masked
// picture and screens it back, "Subtle" lets the picture brighten itself where the matte is.

#include "effects/diffusion/MistEffect.h"

namespace orvo {

namespace {

using diffusion::MistBlock;

struct MistFilter : diffusion::Mist {
    static constexpr fx::ParamRows<MistBlock::Count> kParameters = MistBlock::rows(diffusion::kMistViews, {});

    MistFilter() : Mist(&MistOps, kParameters, kLayout) {}
};

} // namespace

const fx::EffectOps MistOps = fx::effectOps<MistFilter>(diffusion::withMistRender({
    .title = fx::text<"Orvo Mist">,
    .description = diffusion::mistDescription,
}));

} // namespace orvo
