/*
 * Renders one tile for the blur-mix filters: the output starts as the input, and when the block
 * mixes it is blurred over the render rect and mixed back with the input at the block's opacity.
 */
#include "effects/diffusion/BlurMix.h"

#include "imaging/blur/MixBlurred.h"

namespace orvo::diffusion {

bool blurMixTile(fx::Effect& effect, int view, const BlurMixBlock& block, imaging::SeparableBlur& blur,
                 fx::RenderInfo* info, const fx::Image** in, fx::Image** out, fx::Rect* rect)
{
    if (!startTile(effect, info, in, out) || fx::showsOriginal(effect, view))
        return false;
    const fx::Image& source = **in;
    fx::Image& target = **out;
    // The mix reads source and target pixel for pixel over one rect, so both need four channels
    // and the same depth and size.
    if (source.channels != 4 || target.channels != 4 || source.bytesPerChannel != target.bytesPerChannel ||
        source.width != target.width || source.height != target.height)
        return false;
    *rect = fx::clipToImage(info->renderRect, source);
    if (rect->empty())
        return false;
    if (block.mixes(effect)) {
        block.blur().configure(blur, effect, *info);
        blur.blurRect(target, info->renderRect);
        imaging::mixWithOriginal(source, target, *rect, block.opacity(effect));
    }
    return true;
}

} // namespace orvo::diffusion
