#pragma once

// What the glow family of the diffusion filters shares: the highlight (or shadow) matte that says
// where a picture glows, the Mist parameter block (view, glow group, short selection group) and the
// steps of the Mist render. Mist, Black Mist, Warm Mist, Fog and Glow are the block and the render
// as they stand; Diffusion, Faux Film and Infrared insert their own stages between the steps.

#include "effects/EffectSupport.h"
#include "effects/blocks/GlowBlock.h"
#include "effects/blocks/ShortMatteBlock.h"
#include "imaging/glow/Glow.h"
#include "imaging/matte/Selection.h"

#include <cstddef>

namespace orvo::diffusion {

// The glow family's matte: keyed on luminance through the tent at position × 0.01 with half-width
// range × 0.02 (both taken in double, narrowed to single precision), blurred by `blur` thousandths
// of the image height in both directions; no clip, no shrink/grow, no invert. position, range and
// blur are slider values. Returns a new one-channel image of source's size and channel width
// holding the matte over rect. The selection is the effect's own: it keeps the key's tables between
// tiles and renders.
fx::ImageRef buildGlowMatte(imaging::Selection& selection, const fx::Image& source, const fx::Rect& rect,
                            const fx::RenderInfo& info, double position, double range, double blur);

// The same from a short selection group of an effect.
fx::ImageRef buildGlowMatte(imaging::Selection& selection, const fx::Effect& effect,
                            const blocks::ShortMatteBlock& matte, const fx::Image& source, const fx::Rect& rect,
                            const fx::RenderInfo& info);

// The words of a Mist block: the glow group's key and label, the glow rows' keys and defaults, and
// the selection's "Range" default ("Position" starts at 100, "Blur" at 0).
struct MistWords {
    const char* groupKey = "glow";
    const char* groupLabel = "Mist";
    blocks::GlowKeys glow = blocks::kMistGlowKeys;
    blocks::GlowDefaults defaults = {};
    double matteRange = 80;
};

// The view lists: the last item always shows the input unchanged.
inline constexpr const char* const kMistViews[] = {"Output", "Selection", "Original"};
inline constexpr int32_t kOutputView = 0;
inline constexpr int32_t kSelectionView = 1;

// The table indices of the Mist block.
struct MistBlock {
    enum : int {
        Input = 0, View, GlowGroup, Mode, Blend, Brightness, BlurH, BlurV, Gang, Color, GlowGroupEnd,
        Matte, Position, Range, Blur, MatteEnd, Count
    };
    static_assert(GlowGroupEnd == Mode + int{blocks::GlowBlock::Count});
    static_assert(Count == Matte + int{blocks::ShortMatteBlock::Count});

    // The 16 rows: the input, the view list, the glow group, the selection group.
    template <std::size_t Views>
    static constexpr fx::ParamRows<Count> rows(const char* const (&views)[Views], const MistWords& w)
    {
        return fx::join(fx::input("background", "Background"),
                        fx::list("view", "View", views),
                        fx::group(w.groupKey, w.groupLabel),
                        blocks::GlowBlock::rows(w.glow, w.defaults),
                        fx::groupEnd(),
                        blocks::ShortMatteBlock::rows(100, w.matteRange));
    }
};

// What one glow-family effect is made of, for the shared steps: where its view list, glow rows and
// selection group are.
struct GlowLayout {
    int view;
    blocks::GlowBlock glow;
    blocks::ShortMatteBlock matte;
};

// The glow family's input rect: the glow at a pixel spreads the matte, which itself reaches as far
// as its own blur, so the input reaches past the band by both borders (the glow's blur border in
// pixels, as the glow reads it, plus the matte's), so that bands join without seams.
fx::Rect glowFamilyReach(const fx::Effect& effect, const GlowLayout& layout, const fx::RenderInfo& info,
                         const fx::Rect& rect);

// One tile of a glow-family render: the input, the output (a copy of the input over the render
// rect when the tile starts), the rect to work on and the view.
struct GlowTile {
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    int32_t view = 0;
};

// Starts a tile: the output becomes a copy of the input; false when there is nothing more to do
// (no images, input and output of different layouts, or the view list at viewParam shows the
// original).
bool startGlowTile(fx::Effect& effect, int viewParam, fx::RenderInfo* info, GlowTile* tile);

// The glow's strength in use: "Brightness" × 0.01.
double glowStrength(const fx::Effect& effect, const GlowLayout& layout);

// The matte when the tile needs one (the "Selection" view, or a glow of positive strength), none
// otherwise.
fx::ImageRef matteIfNeeded(imaging::Selection& selection, const fx::Effect& effect, const GlowLayout& layout,
                           const GlowTile& tile, const fx::RenderInfo& info);

// The start of a member's render with stages of its own: starts the tile, builds the matte when
// the tile needs one (into *matte) and shows it in the "Selection" view. False when the tile is
// complete.
bool startStagedGlowTile(fx::Effect& effect, imaging::Selection& selection, const GlowLayout& layout,
                         fx::RenderInfo* info, GlowTile* tile, fx::ImageRef* matte);

// The tile's last step: the "Selection" view shows the matte (black without one); otherwise, with a
// matte and a positive strength, the output glows through it in the effect's workspace, which lets
// its images go after the render's last tile.
void finishGlowTile(const fx::Effect& effect, const GlowLayout& layout, const GlowTile& tile,
                    const fx::Image* matte, const fx::RenderInfo& info, imaging::GlowWorkspace& workspace);

// The Mist effect: the block as listed, the plain render. Black Mist, Warm Mist, Fog and Glow are
// this type with their own entry table and words.
struct Mist : fx::Effect {
    using Rows = MistBlock;
    static constexpr GlowLayout kLayout{MistBlock::View, blocks::GlowBlock{MistBlock::Mode},
                                        blocks::ShortMatteBlock{MistBlock::Matte}};

    Mist(const fx::EffectOps* ops, const fx::ParamRows<MistBlock::Count>& rows, const GlowLayout& layout)
        : Effect(ops), layout(layout)
    {
        fx::declareParameters(*this, table, rows);
    }

    GlowLayout layout;
    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;
};

// The entry functions of every Mist-type effect.
void mistParameterChanged(fx::Effect& effect, int index);
void mistInputRect(fx::Effect& effect, fx::RenderInfo* info, fx::Rect* rect);
void mistRenderTile(fx::Effect& effect, fx::RenderInfo* info);

// A Mist-type effect's entry table: the given texts with the Mist render, gang and input rect.
constexpr fx::EffectOps withMistRender(fx::EffectOps ops)
{
    ops.renderTile = mistRenderTile;
    ops.parameterChanged = mistParameterChanged;
    ops.inputRect = mistInputRect;
    return ops;
}

// The description Mist shares with most of the family.
inline const char* mistDescription(fx::Effect*)
{
    return "Creates atmosphere by reducing contrast and sharpness and creating a glow around the highlights.";
}

// A slider value × 0.01, in double precision.
inline double hundredth(const fx::Effect& effect, int index) { return effect.valueAsDouble(index) * 0.01; }

// The "brightness", "contrast" and "gamma" sliders of a "Color Correct" group (-100..100, 0).
constexpr fx::ParamRows<3> toneRows()
{
    return {fx::range("brightness", "Brightness", -100, 100, 0), fx::range("contrast", "Contrast", -100, 100, 0),
            fx::range("gamma", "Gamma", -100, 100, 0)};
}

} // namespace orvo::diffusion
