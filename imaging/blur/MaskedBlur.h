#pragma once

// Blurs confined by a mask and the mattes that confine them: the masked blur composite of the
// focus effects, the radial spot matte, the edge map that spares outlines, the masked mix of two
// pictures and the vignette's tinted surround. 8-bit channels hold 0..255, 16-bit channels hold
// 0..32768. Masks and mattes are one-channel images of the picture's size and channel width; rects
// are in the images' own pixel coordinates and are clipped to them.

#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/blur/SeparableBlur.h"

#include <cstdint>

namespace imaging {

// The picture blurred where the mask is, with soft edges, over rect: S = the picture weighted by
// the mask (colour × m, alpha = m), blurred with `blur`; then for R, G, B
// out = mul(out, full − S_alpha) + S_c, limited to the channel range. The picture's alpha is kept.
void maskedBlurComposite(fx::Image& picture, const fx::Image& mask, const fx::Rect& rect, SeparableBlur& blur);

// Where a radial spot sits and how wide it is.
struct SpotSettings {
    int32_t centerX = 0;     // spot centre, whole-image pixels
    int32_t centerY = 0;
    int32_t diameter = 0;    // the smaller side of the whole image
    double aspect = 1.0;     // horizontal distances are multiplied by it
    double size = 1.0;       // the matte reaches full at (diameter / 2) × size
};

// The spot matte over the whole one-channel image, whose pixel (row i, column j) lies at image
// position (origin.x + j, origin.y + i): with g = (cy − y) × full / (D / 2) and
// h = (cx − x) × full / ((D / 2) / aspect), value = min(full, trunc(sqrt(g² + h²) / size)). Offsets
// are taken in double, so no position overflows. A diameter below 1 counts as 1, a size that is not
// a positive number (0 would divide by zero, NaN give no number) as 1.
void spotMatte(fx::Image& matte, const SpotSettings& spot, fx::Point origin);

// The spot matte kept between renders: rebuilt only when the image size, the channel width, the
// origin or the spot change.
class SpotMatteCache {
public:
    const fx::Image& get(int32_t width, int32_t height, bool sixteenBit, const SpotSettings& spot, fx::Point origin);

private:
    fx::ImageRef matte_;
    SpotSettings spot_;
    fx::Point origin_;
};

// The edge strength of a four-channel picture over rect into the one-channel edges image: the
// Sobel gradient of the luminance (luma8 / luma16 of levels limited to full scale), the rect's
// border rows and columns replicated outward, E = trunc(trunc(sqrt(gx² + gy²)) × 0.17667844522968199).
// The squares are summed exactly in double, so 16-bit pictures cannot overflow; E stays within the
// channel range.
void edgeMap(const fx::Image& picture, fx::Image& edges, const fx::Rect& rect);

// dst = base and top mixed by mask × opacity over rect (dst may be base or top): with
// c = mul(mask, trunc(opacity × full)), c = 0 gives the base pixel, c = full the top colour with the
// base alpha, otherwise every channel (top × c + base × (full − c)) / full. An opacity outside 0..1
// (or NaN) is limited to it.
void maskedMix(const fx::Image& base, const fx::Image& top, const fx::Image& mask, double opacity, fx::Image& dst,
               const fx::Rect& rect);

// The vignette's surround over rect: `blurred` holds the blurred picture and receives the result.
// With s = shape, o = trunc(opacity × full) and k = trunc(colour × full) per channel (both limited
// to 0..full, NaN as 0): tinted = (k × o + blurred × (full − o)) / full and
// out = (in × s + tinted × (full − s)) / full for R, G, B; the alpha is kept. opacity 0 leaves the
// blurred picture outside the shape.
struct VignetteTint {
    double red = 0, green = 0, blue = 0;  // 0..1
    double opacity = 0;                   // 0..1
};
void vignetteComposite(const fx::Image& in, fx::Image& blurred, const fx::Image& shape, const VignetteTint& tint,
                       const fx::Rect& rect);

} // namespace imaging
