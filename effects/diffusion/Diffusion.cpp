// "Diffusion": Mist whose matte can be shaped by a grey texture. The texture file (from the
// "Textures" folder beside the plug-in) is read once per name and channel width and kept, placed by
// the "DVE" group when that is not the identity, stretched over the whole image frame and combined
// with the matte by "Texture Blend": "Texture Only" replaces the matte by the texture, the other
// modes combine the texture into a copy of the matte. A file that cannot be read acts as a black
// texture. The "Texture" view shows the prepared texture (opaque black without one).

#include "effects/EffectSupport.h"
#include "effects/blocks/TransformBlock.h"
#include "effects/diffusion/MistEffect.h"
#include "imaging/pixel/Blend.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/texture/KeptTexture.h"
#include "imaging/transform/Transform2D.h"
#include "imaging/transform/WarpOntoQuad.h"

namespace orvo {

namespace {

using diffusion::MistBlock;

const char* const kViews[] = {"Output", "Selection", "Texture", "Original"};

constexpr diffusion::MistWords kWords{
    .groupKey = "glow",
    .groupLabel = "Diffusion",
    .glow = {"diffusion", "Diffusion", "glowBlend", "glowBrightness", "glowBlurH", "glowBlurV", "glowBlurGang",
             "glowColor"},
    .defaults = {.blurH = 20, .blurV = 20},
};

struct Diffusion : fx::Effect {
    enum : int {
        TextureGroup = MistBlock::Count, TextureFile, TextureBlend, Transform,
        TextureGroupEnd = Transform + blocks::TransformBlock::Count, Count
    };
    enum : int32_t { TextureView = 2 };
    static constexpr diffusion::GlowLayout kLayout = diffusion::Mist::kLayout;
    static constexpr blocks::TransformBlock kTransform{Transform};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        MistBlock::rows(kViews, kWords),
        fx::group("texture", "Texture"),
        fx::imageFile("diffTexture", "Texture", "QEV Orvo v5", "textures").notify(),
        fx::list("diffTexBlend", "Texture Blend", imaging::kBlendModeLabels).disabled(),
        blocks::TransformBlock::rows(),
        fx::groupEnd());
    static_assert(Count == 43);

    Diffusion() : Effect(&DiffusionOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;
    imaging::Transform2D transform;

    // The texture as read: kept per file name and channel width; none when the file could not be read.
    imaging::KeptTexture kept{"QEV Orvo v5", "Textures"};

    // The placed copy of the kept texture, reused while the placement and the render's sampling stay.
    fx::ImageRef placed;
    bool placedValid = false;
    imaging::TransformRender placedFor;

    const char* textureName() const
    {
        const char* name = imageFilePath(TextureFile);
        return name && *name ? name : nullptr;
    }

    // The file read once per name and channel width; a new one makes the placed copy stale.
    const fx::Image* keptTexture(const char* name, int32_t bytesPerChannel)
    {
        if (kept.update(name, bytesPerChannel)) {
            placed.reset();
            placedValid = false;
        }
        return kept.texture().get();
    }

    // The kept texture, placed by the "DVE" group when that is not the identity.
    const fx::Image* placedTexture(const fx::Image& texture, const fx::RenderInfo& info)
    {
        if (kTransform.updateFromParameters(*this, transform))
            placedValid = false;
        if (transform.isIdentity2D())
            return &texture;
        const imaging::TransformRender render = imaging::transformRender(info);
        if (!placedValid || render.quality != placedFor.quality || render.pixelAspect != placedFor.pixelAspect ||
            render.fieldDoubled != placedFor.fieldDoubled) {
            placed = imaging::makeScratchImage(texture.width, texture.height, 1, texture.bytesPerChannel);
            placed->copyPixels(texture);
            transform.transformImage(*placed, render);
            placedFor = render;
            placedValid = true;
        }
        return placed.get();
    }

    // The texture of a tile: a one-channel image of the input's size holding the texture stretched over
    // the whole image frame, at the tile's place in it; black when no file is set or it cannot be read.
    fx::ImageRef frameTexture(const fx::Image& in, const fx::RenderInfo& info)
    {
        fx::ImageRef frame = imaging::makeScratchImage(in.width, in.height, 1, in.bytesPerChannel);
        frame->bounds = in.bounds;
        if (in.bytesPerChannel == 2)
            imaging::fillImage(*frame, fx::Color16{});
        else
            imaging::fillImage(*frame, fx::Color8{});
        const char* name = textureName();
        const fx::Image* texture = name ? keptTexture(name, in.bytesPerChannel) : nullptr;
        if (!texture)
            return frame;
        const float w = static_cast<float>(info.imageWidth);
        const float h = static_cast<float>(info.imageHeight);
        const imaging::Quad quad{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
        imaging::warpOntoQuad(*placedTexture(*texture, info), *frame, {0, 0, in.height, in.width},
                              {in.bounds.left, in.bounds.top}, quad, 1.0f, 1.0f);
        return frame;
    }
};

// The glow's gang; the "DVE" group's gang; a new texture name enables "Texture Blend" exactly when a
// file is set.
void parameterChanged(fx::Effect& e, int index)
{
    auto& self = static_cast<Diffusion&>(e);
    Diffusion::kLayout.glow.parameterChanged(e, index);
    Diffusion::kTransform.parameterChanged(e, index);
    if (index == Diffusion::TextureFile)
        e.parameterAt(Diffusion::TextureBlend)->setEnabled(self.textureName() != nullptr);
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = diffusion::glowFamilyReach(e, Diffusion::kLayout, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Diffusion&>(e);
    const diffusion::GlowLayout& layout = Diffusion::kLayout;
    diffusion::GlowTile tile;
    if (!diffusion::startGlowTile(self, layout.view, info, &tile))
        return;
    if (tile.view == Diffusion::TextureView) {
        const fx::ImageRef texture = self.frameTexture(*tile.in, *info);
        imaging::expandGrey(*texture, *tile.out, tile.rect);
        return;
    }
    fx::ImageRef matte = diffusion::matteIfNeeded(self.selection, self, layout, tile, *info);
    if (matte && self.textureName()) {
        const fx::ImageRef texture = self.frameTexture(*tile.in, *info);
        const int32_t mode = self.valueAsInt(Diffusion::TextureBlend);
        if (mode == static_cast<int32_t>(imaging::BlendMode::TextureOnly))
            matte = texture;
        else
            imaging::combineImages(mode, *texture, *matte);
    }
    diffusion::finishGlowTile(self, layout, tile, matte.get(), *info, self.glowWorkspace);
}

} // namespace

const fx::EffectOps DiffusionOps = fx::effectOps<Diffusion>({
    .title = fx::text<"Orvo Diffusion">,
    .description = diffusion::mistDescription,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
