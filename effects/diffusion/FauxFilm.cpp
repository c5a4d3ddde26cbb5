// "FauxFilm": gives video the look of motion picture film. After the colour correction (hue,
// saturation, brightness, contrast, gamma and additive red, green and blue gains) and the warm/cool
// temperature, the highlights glow as in Mist and film grain is laid over the result, in that order.
// The glow's matte is keyed on the input.

#include "effects/blocks/GrainBlock.h"
#include "effects/diffusion/MistEffect.h"
#include "imaging/color/ColorOps.h"
#include "imaging/grain/GrainEngine.h"

namespace orvo {

namespace {

using diffusion::MistBlock;

// Holds Mist's rows up to its glow group end, then grain, colour correction and its own short
// matte; the selection, glow workspace and grain engine are kept across tiles.
struct FauxFilm : fx::Effect {
    enum : int {
        // Grain starts right after Mist's glow group, so Mist's rows past GlowGroupEnd (its own
        // matte among them) are not part of this effect.
        GrainGroup = MistBlock::GlowGroupEnd + 1, Grain,
        GrainGroupEnd = Grain + blocks::GrainBlock::Count,
        Density, Hue, Saturation, Brightness, Contrast, Gamma, Red, Green, Blue, Temperature, DensityEnd,
        Matte, Count = Matte + blocks::ShortMatteBlock::Count
    };
    // View and glow rows keep Mist's indices because the copied rows keep their places; the matte
    // is this effect's own block at Matte.
    static constexpr diffusion::GlowLayout kLayout{MistBlock::View, blocks::GlowBlock{MistBlock::Mode},
                                                   blocks::ShortMatteBlock{Matte}};
    static constexpr blocks::GrainBlock kGrain{Grain};
    static constexpr fx::ParamRows<MistBlock::Count> kMist = MistBlock::rows(diffusion::kMistViews, {});
    // Copies Mist's rows 0..GlowGroupEnd inclusive, hence GlowGroupEnd + 1 entries, so that the
    // enum indices after them match the joined table.
    static constexpr fx::ParamRows<Count> kParameters = [] {
        fx::ParamRows<MistBlock::GlowGroupEnd + 1> glow{};
        for (int i = 0; i <= MistBlock::GlowGroupEnd; ++i)
            glow[i] = kMist[i];
        return fx::join(
            glow,
            fx::group("grain", "Grain"),
            blocks::GrainBlock::rows(),
            fx::groupEnd(),
            fx::group("density", "Color Correct"),
            fx::range("hue", "Hue", -360, 360, 0),
            fx::range("saturation", "Saturation", -100, 100, 0),
            diffusion::toneRows(),
            fx::range("red", "Red", -100, 100, 0),
            fx::range("green", "Green", -100, 100, 0),
            fx::range("blue", "Blue", -100, 100, 0),
            fx::range("warmCool", "Temperature", -50, 50, 0),
            fx::groupEnd(),
            blocks::ShortMatteBlock::rows(100, 80));
    }();
    // Stops the build when the enum and the joined rows differ in length, for instance after a row
    // is added to only one block.
    static_assert(Count == 43);

    FauxFilm() : Effect(&FauxFilmOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;
    imaging::GrainEngine grain;
};

// Only the glow block reacts to parameter changes here.
void parameterChanged(fx::Effect& e, int index)
{
    FauxFilm::kLayout.glow.parameterChanged(e, index);
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = diffusion::glowFamilyReach(e, FauxFilm::kLayout, *info, *rect);
}

// The grain settings are read once per render; scale and passes are set per tile in renderTile.
void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<FauxFilm&>(e);
    self.grain.set(FauxFilm::kGrain.read(self));
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<FauxFilm&>(e);
    const diffusion::GlowLayout& layout = FauxFilm::kLayout;
    diffusion::GlowTile tile;
    fx::ImageRef matte;
    // On false nothing more is drawn for this tile; the matte is keyed on the input, so the colour
    // correction below does not move the glow's selection.
    if (!diffusion::startStagedGlowTile(self, self.selection, layout, info, &tile, &matte))
        return;
    auto h = [&](int index) { return diffusion::hundredth(self, index); };
    imaging::toneAdjust(*tile.out, tile.rect, self.valueAsDouble(FauxFilm::Hue), h(FauxFilm::Saturation),
                        h(FauxFilm::Brightness), h(FauxFilm::Contrast), h(FauxFilm::Gamma), h(FauxFilm::Red),
                        h(FauxFilm::Green), h(FauxFilm::Blue), false);
    imaging::warmCoolShift(*tile.out, tile.rect, h(FauxFilm::Temperature));
    diffusion::finishGlowTile(self, layout, tile, matte.get(), *info, self.glowWorkspace);
    // A cancel after the glow leaves the tile without grain.
    if (info->cancelRequested())
        return;
    // Grain on the band being produced only: its fine noise is seeded by the tile index.
    self.grain.setScale(info->scaleX, info->scaleY);
    self.grain.setPasses(info->passes);
    self.grain.render(*tile.out, producedBand(*info, *tile.out, tile.rect), *info, false);
}

} // namespace

const fx::EffectOps FauxFilmOps = fx::effectOps<FauxFilm>({
    .title = fx::text<"Orvo Faux Film">,
    .description = fx::text<"Gives video the look of motion picture film.">,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
