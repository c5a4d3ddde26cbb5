// "Streaks": light drawn out of the highlights in long streaks. The highlight matte of Mist drives a
// "Spread" glow blurred by two separate lengths, horizontal and vertical (no gang): by default the
// streaks run up and down. With both lengths 0 the masked picture still glows, unblurred.

#include "effects/diffusion/MistEffect.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/glow/Glow.h"

namespace orvo {

namespace {

using diffusion::kMistViews;

struct Streaks : fx::Effect {
    enum : int {
        Input = 0, View, GlowGroup, Blend, Brightness, LengthH, LengthV, Color, GlowGroupEnd,
        Matte, Count = Matte + blocks::ShortMatteBlock::Count
    };
    static constexpr blocks::ShortMatteBlock kMatte{Matte};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kMistViews),
        fx::group("glow", "Streaks"),
        fx::list("glowBlend", "Blend", imaging::kGlowBlendLabels),
        fx::range("glowBrightness", "Brightness", 0, 800, 200).with(fx::ParamFlag::Percent),
        fx::range("glowHBlur", "Horizontal Streaks", 0, 1000, 0),
        fx::range("glowVBlur", "Vertical Streaks", 0, 1000, 400),
        fx::color("glowColor", "Color", 1, 1, 1),
        fx::groupEnd(),
        blocks::ShortMatteBlock::rows(100, 80));

    Streaks() : Effect(&StreaksOps) { fx::declareParameters(*this, table, kParameters); }

    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;

    double strength() const { return valueAsDouble(Brightness) * 0.01; }

    // Always "Spread"; the lengths in pixels as they are, one per direction.
    imaging::GlowSettings glow(const fx::RenderInfo& info) const
    {
        return {
            .mode = static_cast<int32_t>(imaging::GlowMode::Spread),
            .blend = valueAsInt(Blend),
            .brightness = strength(),
            .blurX = info.unitsToPixelsX(static_cast<float>(valueAsDouble(LengthH))),
            .blurY = info.unitsToPixelsY(static_cast<float>(valueAsDouble(LengthV))),
            .color = colorValue(Color),
            .passes = info.passes,
        };
    }
};

// The streak at a pixel spreads the matte, which itself reaches as far as its blur: the input
// reaches past the band by both borders, so bands join without seams.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    const auto& self = static_cast<const Streaks&>(e);
    const imaging::GlowSettings glow = self.glow(*info);
    const int32_t x = imaging::blurBorder(static_cast<float>(glow.blurX), info->passes);
    const int32_t y = imaging::blurBorder(static_cast<float>(glow.blurY), info->passes);
    *rect = fx::grow(Streaks::kMatte.reach(e, *info, *rect), x, y);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Streaks&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, Streaks::View))
        return;
    if (in->channels != 4 || out->channels != 4 || in->bytesPerChannel != out->bytesPerChannel ||
        in->width != out->width || in->height != out->height)
        return;
    const fx::Rect rect = fx::clipToImage(info->renderRect, *in);
    const bool selectionView = fx::selectedView(self, Streaks::View) == diffusion::kSelectionView;
    if (rect.empty() || (!selectionView && !(self.strength() > 0)))
        return;
    const fx::ImageRef matte = diffusion::buildGlowMatte(self.selection, self, Streaks::kMatte, *in, rect, *info);
    if (selectionView) {
        imaging::expandGrey(*matte, *out, rect);
        return;
    }
    imaging::applyGlow(*out, *matte, rect, self.glow(*info), self.glowWorkspace);
    self.glowWorkspace.releaseAfterLastTile(*info);
}

} // namespace

const fx::EffectOps StreaksOps = fx::effectOps<Streaks>({
    .title = fx::text<"Orvo Streaks">,
    .description =
        fx::text<"Creates atmosphere by reducing contrast and sharpness and creating a glow around the highlights.">,
    .renderTile = renderTile,
    .inputRect = inputRect,
});

} // namespace orvo
