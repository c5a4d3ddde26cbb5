// "BlackMist": Mist keyed on the shadows. It is built as a Mist whose selection "Position" (value
// and default) is 0 and whose "Range" is 80, so the glow comes from the dark parts of the picture.

#include "effects/diffusion/MistEffect.h"

#include <utility>

namespace orvo {

namespace {

using diffusion::MistBlock;

struct BlackMist : diffusion::Mist {
    static constexpr fx::ParamRows<MistBlock::Count> kParameters = MistBlock::rows(diffusion::kMistViews, {});

    BlackMist() : Mist(&BlackMistOps, kParameters, kLayout)
    {
        for (const auto& [index, value] : {std::pair{MistBlock::Position, 0.0}, std::pair{MistBlock::Range, 80.0}}) {
            params[index].range.current = value;
            params[index].range.defaultValue = value;
        }
    }
};

} // namespace

const fx::EffectOps BlackMistOps = fx::effectOps<BlackMist>(diffusion::withMistRender({
    .title = fx::text<"Orvo Black Mist">,
}));

} // namespace orvo
