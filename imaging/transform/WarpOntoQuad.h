#pragma once

// A whole image stretched onto four destination points: effects fit a (placed) texture to the full
// image frame with it, a tile at a time. 8-bit channels hold 0..255, 16-bit channels hold 0..32768.

#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/transform/QuadMap.h"

namespace imaging {

// Fills dstRect of dst (clipped to dst) from src, whose unit square, grown by (1 - margin) / 2 on
// every side, is mapped onto quad (destination pixel coordinates: upper-left, upper-right,
// lower-right, lower-left). The pixel (j, i) of dst sits at (j + origin.x, i + origin.y) of the
// destination; its source position (u, v) is limited to 0..1, x = u × W / divisor and
// y = v × H / divisor, and the four pixels from (trunc(x), trunc(y)), limited to the source, are
// mixed bilinearly and truncated. Nothing is drawn when the quad has no area or the divisor is not
// positive. Effects pass margin 1, divisor 1 and the corners of the whole image, so that the source
// covers the frame and the tile's origin selects its part. src and dst have one channel layout
// (std::invalid_argument otherwise).
void warpOntoQuad(const fx::Image& src, fx::Image& dst, const fx::Rect& dstRect, fx::Point origin, const Quad& quad,
                  float margin, float divisor);

} // namespace imaging
