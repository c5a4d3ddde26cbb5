// "InfraRed": simulates infra-red photography. Brightness, contrast and gamma, then a white glow
// from the highlights (its blur amounts also following the render's scales), then the picture turns
// black and white through the chosen taking filter, last.

#include "effects/diffusion/MistEffect.h"
#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorOps.h"

namespace orvo {

namespace {

// The colour key is null because the glow group ends where GlowBlock's Color row would sit
// (GlowGroupEnd = Mode + Color), so no colour row exists.
constexpr blocks::GlowKeys kGlowKeys{"mist", "Mist", "glowBlend", "glowBrightness", "glowBlurH", "glowBlurV",
                                     "glowBlurGang", nullptr};

struct InfraRed : fx::Effect {
    enum : int {
        Input = 0, View, Filter,
        GlowGroup, Mode, GlowGroupEnd = Mode + blocks::GlowBlock::Color,
        Density, Brightness, Contrast, Gamma, DensityEnd,
        Matte, Count = Matte + blocks::ShortMatteBlock::Count
    };
    // The first flag makes the blur amounts follow the render's scales, as in Glow.
    static constexpr diffusion::GlowLayout kLayout{View, blocks::GlowBlock{Mode, true, false},
                                                   blocks::ShortMatteBlock{Matte}};
    // The black-and-white filter list defaults to entry 1 of its labels.
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", diffusion::kMistViews),
        fx::list("filter", "Black and White", imaging::kBlackAndWhiteFilterLabels, 1),
        fx::group("glow", "Glow"),
        blocks::GlowBlock::whiteRows(kGlowKeys),
        fx::groupEnd(),
        fx::group("density", "Color Correct"),
        diffusion::toneRows(),
        fx::groupEnd(),
        blocks::ShortMatteBlock::rows(100, 80));
    // Stops the build when the enum and the joined rows differ in length.
    static_assert(Count == 21);

    InfraRed() : Effect(&InfraRedOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;
};

// Only the glow block reacts to parameter changes here.
void parameterChanged(fx::Effect& e, int index)
{
    InfraRed::kLayout.glow.parameterChanged(e, index);
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = diffusion::glowFamilyReach(e, InfraRed::kLayout, *info, *rect);
}

// The order is tone, then glow, then black and white: the conversion comes last so that the filter
// also weighs the glow's light, and the matte is taken at the start, before the tone change alters
// the output.
void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<InfraRed&>(e);
    const diffusion::GlowLayout& layout = InfraRed::kLayout;
    diffusion::GlowTile tile;
    fx::ImageRef matte;
    if (!diffusion::startStagedGlowTile(self, self.selection, layout, info, &tile, &matte))
        return;
    const double brightness = diffusion::hundredth(self, InfraRed::Brightness);
    const double contrast = diffusion::hundredth(self, InfraRed::Contrast);
    const double gamma = diffusion::hundredth(self, InfraRed::Gamma);
    // Skips the tone pass when brightness, contrast and gamma are all zero; hue, saturation and
    // the three gains are passed as zero.
    if (brightness != 0 || contrast != 0 || gamma != 0)
        imaging::toneAdjust(*tile.out, tile.rect, 0, 0, brightness, contrast, gamma, 0, 0, 0, false);
    diffusion::finishGlowTile(self, layout, tile, matte.get(), *info, self.glowWorkspace);
    // The filter index is passed as stored, selecting among imaging::kBlackAndWhiteFilterLabels.
    imaging::convertToBlackAndWhite(*tile.out, tile.rect, self.valueAsInt(InfraRed::Filter));
}

} // namespace

const fx::EffectOps InfraRedOps = fx::effectOps<InfraRed>({
    .title = fx::text<"Orvo Infrared">,
    .description = fx::text<"Simulates the effect of infra-red photography.">,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
