// "Tint": the whole picture keeps its values and takes the hue of one colour, mixed by "Opacity"; in
// "HLS" "Preserve Highlights" restores the picture's own highlights.

#include "effects/EffectSupport.h"
#include "effects/blocks/TintModeBlock.h"
#include "imaging/gradient/Tint.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct Tint : fx::Effect {
    enum : int { Input = 0, View, Opacity, TintColor, Mode, Highlights, Count };
    // The tint-mode block is bound to the Mode row; renderTile asks it for the mode and highlight
    // amount, and parameterChanged forwards changes to it.
    static constexpr blocks::TintModeBlock kTint{Mode};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::range("opacity", "Opacity", 0, 100, 100),
        fx::color("tint", "Tint", 1.0, 0.6, 0.39),
        blocks::TintModeBlock::rows(100));

    Tint() : Effect(&TintOps) { fx::declareParameters(*this, table, kParameters); }
};

bool isActive(const fx::Effect& e)
{
    // An opacity of 0 also counts as inactive, and renderTile checks this again per tile, so such
    // a tile gets no tinting.
    return !fx::showsOriginal(e, Tint::View) && e.valueAsDouble(Tint::Opacity) > 0;
}

void parameterChanged(fx::Effect& e, int index)
{
    // Every change goes to the block, which picks out the changes to its own rows.
    Tint::kTint.parameterChanged(e, index);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Tint&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || !isActive(self))
        return;
    // Tints the output in place over the render rectangle with no mask; the opacity percentage
    // becomes a fraction, so 40 becomes 0.4.
    imaging::tintByColor(*out, info->renderRect, self.colorValue(Tint::TintColor),
                         self.valueAsDouble(Tint::Opacity) / 100.0, Tint::kTint.mode(self), Tint::kTint.highlights(self));
}

} // namespace

const fx::EffectOps TintOps = fx::effectOps<Tint>({
    .title = fx::text<"Orvo Tint">,
    .description = fx::text<"Tints the image with a selected color.">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
});

} // namespace orvo
