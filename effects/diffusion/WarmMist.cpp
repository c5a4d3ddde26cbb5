// "WarmMist": Mist with a warm glow. It is built as a Mist whose glow "Color" (value and default) is
// (254, 203, 121) / 255.

#include "effects/diffusion/MistEffect.h"

namespace orvo {

namespace {

using diffusion::MistBlock;

struct WarmMist : diffusion::Mist {
    static constexpr fx::ParamRows<MistBlock::Count> kParameters = MistBlock::rows(diffusion::kMistViews, {});
    static constexpr double kWarm[3] = {254.0 / 255.0, 203.0 / 255.0, 121.0 / 255.0};

    WarmMist() : Mist(&WarmMistOps, kParameters, kLayout)
    {
        for (int c = 0; c < 3; ++c) {
            params[MistBlock::Color].color.current[c] = kWarm[c];
            params[MistBlock::Color].color.defaultValue[c] = kWarm[c];
        }
    }
};

} // namespace

const fx::EffectOps WarmMistOps = fx::effectOps<WarmMist>(diffusion::withMistRender({
    .title = fx::text<"Orvo Warm Mist">,
}));

} // namespace orvo
