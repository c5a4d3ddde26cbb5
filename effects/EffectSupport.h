#pragma once

// What every effect file of the collection includes first: the effect framework, the declared
// parameter tables, the collection's entry-table names, and the small pieces every render shares.

#include "effects/OrvoEffects.h"
#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/ParameterTable.h"
#include "framework/RenderInfo.h"
#include "imaging/pixel/ImageOps.h"

namespace orvo {

// Starts a tile: in receives the input held by parameter 0 and out the output buffer of the render,
// and the output starts as a copy of the input over the render rectangle. False (both null, nothing
// copied) when the host handed over no images.
inline bool startTile(const fx::Effect& effect, fx::RenderInfo* info, const fx::Image** in, fx::Image** out)
{
    *in = effect.paramCount > 0 ? effect.params[0].input.image : nullptr;
    *out = info ? info->output : nullptr;
    if (!*in || !*out) {
        *in = nullptr;
        *out = nullptr;
        return false;
    }
    imaging::copyRect(**out, **in, info->renderRect);
    return true;
}

// startTile for a render that reads the input and writes the output pixel for pixel: *rect becomes
// the render rectangle within both images. False as well when their channel widths differ.
inline bool startTile(const fx::Effect& effect, fx::RenderInfo* info, const fx::Image** in, fx::Image** out,
                      fx::Rect* rect)
{
    if (!startTile(effect, info, in, out) || (*in)->bytesPerChannel != (*out)->bytesPerChannel)
        return false;
    *rect = fx::clipToImage(fx::clipToImage(info->renderRect, **in), **out);
    return true;
}

// The band a tile produces, in the output buffer's coordinates (the buffer holds the band and its
// border), within rect; rect itself when no band lies inside it. Work that must not reach the border
// rows (grain seeded per tile) goes there.
inline fx::Rect producedBand(const fx::RenderInfo& info, const fx::Image& out, const fx::Rect& rect)
{
    const fx::Rect& t = info.tileRect;
    const fx::Rect tile{t.top - out.bounds.top, t.left - out.bounds.left, t.bottom - out.bounds.top,
                        t.right - out.bounds.left};
    const fx::Rect band = fx::intersect(tile, rect);
    return band.empty() ? rect : band;
}

} // namespace orvo
