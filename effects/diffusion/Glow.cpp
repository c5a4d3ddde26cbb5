// "Glow": Mist under the glow keys, adding light ("ADD") by default, whose blur amounts also follow
// the render's horizontal and vertical scales.

#include "effects/diffusion/MistEffect.h"

namespace orvo {

namespace {

using diffusion::MistBlock;

constexpr diffusion::MistWords kWords{
    .groupKey = "glow",
    .groupLabel = "Glow",
    .glow = {"glowMode", "Glow", "glowBlend", "glowBrightness", "glowHBlur", "glowVBlur", "glowGangBlur", "glowColor"},
    .defaults = {.mode = static_cast<int32_t>(imaging::GlowMode::Spread),
                 .blend = static_cast<int32_t>(imaging::GlowBlend::Add)},
};

struct Glow : diffusion::Mist {
    static constexpr fx::ParamRows<MistBlock::Count> kParameters = MistBlock::rows(diffusion::kMistViews, kWords);
    static constexpr diffusion::GlowLayout kScaledLayout{MistBlock::View, blocks::GlowBlock{MistBlock::Mode, true},
                                                         blocks::ShortMatteBlock{MistBlock::Matte}};

    Glow() : Mist(&GlowOps, kParameters, kScaledLayout) {}
};

} // namespace

const fx::EffectOps GlowOps = fx::effectOps<Glow>(diffusion::withMistRender({
    .title = fx::text<"Orvo Glow">,
    .description = diffusion::mistDescription,
}));

} // namespace orvo
