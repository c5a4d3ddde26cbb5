/*
 * Builds the highlight matte of the glow family and runs the Mist render of one tile.
 * mistRenderTile starts the tile, with the output as a copy of the input, and builds the matte
 * only when the "Selection" view or a positive Brightness needs it. It then either shows the matte
 * as grey or glows the output through it. The effect's Selection and GlowWorkspace persist across
 * tiles, and the workspace lets its images go after the render's last tile. mistInputRect grows
 * the band by the matte's reach plus the glow's blur border, so that tiles join without seams.
 */
#include "effects/diffusion/MistEffect.h"

#include "imaging/blur/SeparableBlur.h"
#include "imaging/glow/Glow.h"
#include "imaging/pixel/ImageOps.h"

namespace orvo::diffusion {

fx::ImageRef buildGlowMatte(imaging::Selection& selection, const fx::Image& source, const fx::Rect& rect,
                            const fx::RenderInfo& info, double position, double range, double blur)
{
    // Slider values become the key's units: Position 100 gives a tent centre of 1.0, and Range 80
    // gives a half-width of 1.6; gang ties the two blur directions to one value.
    selection.update({
        .extractOn = 0,
        .position = static_cast<float>(position * 0.01),
        .range = static_cast<float>(range * 0.02),
        .blurX = blur,
        .blurY = blur,
        .gang = true,
    });
    return selection.buildMatte(source, rect, info);
}

fx::ImageRef buildGlowMatte(imaging::Selection& selection, const fx::Effect& effect,
                            const blocks::ShortMatteBlock& matte, const fx::Image& source, const fx::Rect& rect,
                            const fx::RenderInfo& info)
{
    using Row = blocks::ShortMatteBlock;
    // The three rows are read at offsets from the group's first index, so the same code serves any
    // effect whose short selection group sits elsewhere in its table.
    return buildGlowMatte(selection, source, rect, info, effect.valueAsDouble(matte.first + Row::Position),
                          effect.valueAsDouble(matte.first + Row::Range),
                          effect.valueAsDouble(matte.first + Row::Blur));
}

fx::Rect glowFamilyReach(const fx::Effect& effect, const GlowLayout& layout, const fx::RenderInfo& info,
                         const fx::Rect& rect)
{
    const imaging::GlowSettings glow = layout.glow.read(effect, info);
    // The glow's blur in pixels is turned into a border that also depends on the render's passes.
    const int32_t x = imaging::blurBorder(static_cast<float>(glow.blurX), info.passes);
    const int32_t y = imaging::blurBorder(static_cast<float>(glow.blurY), info.passes);
    return fx::grow(layout.matte.reach(effect, info, rect), x, y);
}

bool startGlowTile(fx::Effect& effect, int viewParam, fx::RenderInfo* info, GlowTile* tile)
{
    // Returns false for the "Original" view only after startTile, so the output already holds the
    // input unchanged.
    if (!startTile(effect, info, &tile->in, &tile->out) || fx::showsOriginal(effect, viewParam))
        return false;
    const fx::Image& in = *tile->in;
    const fx::Image& out = *tile->out;
    // Both images must be four-channel and of the same channel width and size; otherwise the tile
    // is left as started.
    if (in.channels != 4 || out.channels != 4 || in.bytesPerChannel != out.bytesPerChannel ||
        in.width != out.width || in.height != out.height)
        return false;
    tile->rect = fx::clipToImage(info->renderRect, in);
    tile->view = fx::selectedView(effect, viewParam);
    return !tile->rect.empty();
}

double glowStrength(const fx::Effect& effect, const GlowLayout& layout)
{
    return effect.valueAsDouble(layout.glow.first + blocks::GlowBlock::Brightness) * 0.01;
}

fx::ImageRef matteIfNeeded(imaging::Selection& selection, const fx::Effect& effect, const GlowLayout& layout,
                           const GlowTile& tile, const fx::RenderInfo& info)
{
    // Writing !(x > 0) treats a NaN strength as no glow too; with Brightness 0 in the "Output"
    // view no matte is built and the output stays a copy.
    if (tile.view != kSelectionView && !(glowStrength(effect, layout) > 0))
        return {};
    return buildGlowMatte(selection, effect, layout.matte, *tile.in, tile.rect, info);
}

namespace {

// The "Selection" view: the matte as grey (black without one).
void showSelection(const GlowTile& tile, const fx::Image* matte)
{
    if (matte)
        imaging::expandGrey(*matte, *tile.out, tile.rect);
}

} // namespace

void finishGlowTile(const fx::Effect& effect, const GlowLayout& layout, const GlowTile& tile,
                    const fx::Image* matte, const fx::RenderInfo& info, imaging::GlowWorkspace& workspace)
{
    if (tile.view == kSelectionView) {
        showSelection(tile, matte);
        return;
    }
    // The matte is null here when matteIfNeeded skipped it.
    if (matte && glowStrength(effect, layout) > 0)
        imaging::applyGlow(*tile.out, *matte, tile.rect, layout.glow.read(effect, info), workspace);
    // This runs even when no glow was applied, so the workspace still frees its images after the
    // last tile.
    workspace.releaseAfterLastTile(info);
}

bool startStagedGlowTile(fx::Effect& effect, imaging::Selection& selection, const GlowLayout& layout,
                         fx::RenderInfo* info, GlowTile* tile, fx::ImageRef* matte)
{
    if (!startGlowTile(effect, layout.view, info, tile))
        return false;
    *matte = matteIfNeeded(selection, effect, layout, *tile, *info);
    // The "Selection" view ends the tile here; returning false tells the caller to skip
    // finishGlowTile and any stages of its own.
    if (tile->view != kSelectionView)
        return true;
    showSelection(*tile, matte->get());
    return false;
}

void mistParameterChanged(fx::Effect& effect, int index)
{
    // Only the glow group reacts to parameter changes, such as its gang of the two blur sliders.
    static_cast<const Mist&>(effect).layout.glow.parameterChanged(effect, index);
}

void mistInputRect(fx::Effect& effect, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = glowFamilyReach(effect, static_cast<const Mist&>(effect).layout, *info, *rect);
}

void mistRenderTile(fx::Effect& effect, fx::RenderInfo* info)
{
    auto& self = static_cast<Mist&>(effect);
    GlowTile tile;
    fx::ImageRef matte;
    if (startStagedGlowTile(self, self.selection, self.layout, info, &tile, &matte))
        finishGlowTile(self, self.layout, tile, matte.get(), *info, self.glowWorkspace);
}

} // namespace orvo::diffusion
