// "Fog": Mist over the whole picture. The Mist block under the fog keys, the glow brighter and wider
// (Brightness 100, blurs 150) and the selection's range wider (Range 100).

#include "effects/diffusion/MistEffect.h"

namespace orvo {

namespace {

using diffusion::MistBlock;

constexpr diffusion::MistWords kWords{
    .groupKey = "fogGroup",
    .groupLabel = "Fog",
    .glow = {"fog", "Fog", "fogBlend", "fogLevel", "fogBlurH", "fogBlurV", "fogBlurGang", "fogColor"},
    .defaults = {.brightness = 100, .blurH = 150, .blurV = 150},
    .matteRange = 100,
};

struct Fog : diffusion::Mist {
    static constexpr fx::ParamRows<MistBlock::Count> kParameters = MistBlock::rows(diffusion::kMistViews, kWords);

    Fog() : Mist(&FogOps, kParameters, kLayout) {}
};

} // namespace

const fx::EffectOps FogOps = fx::effectOps<Fog>(diffusion::withMistRender({
    .title = fx::text<"Orvo Fog">,
    .description = fx::text<"Creates a soft, misty atmosphere over the whole picture.">,
}));

} // namespace orvo
