#pragma once

// The graduated mask and its helpers. A gradient falls linearly from full to zero across a quadrilateral
// the user places (four corner points), with its perspective respected; "Size" widens or narrows the
// transition around the quadrilateral's middle. A colour ramp lays several colours along the same
// geometry. 8-bit channels hold 0..255, 16-bit channels hold 0..32768; rects are in the images' own
// pixel coordinates and are clipped to every image involved.
//
// Masks and ramps are drawn in whole-image coordinates: pixel (x, y) of an image stands at
// (bounds.left + x, bounds.top + y) of the whole picture, so the bands of a render fit together.

#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/transform/QuadMap.h"

#include <array>
#include <cstdint>
#include <span>

namespace imaging {

// The "Direction" list: where the ramp starts at full.
enum class GradientDirection : int32_t { TopToBottom = 0, BottomToTop, LeftToRight, RightToLeft };

struct GradientSettings {
    struct Corner {
        double x = 0, y = 0;
    };
    std::array<Corner, 4> corners{};  // upper-left, upper-right, lower-right, lower-left, in whole-image pixels
    double size = 1.0;                // "Size" / 100 (the dialog offers 0.01..1.99)
    int32_t direction = 0;            // a GradientDirection; any other value reads as top-to-bottom
};

// The map from whole-image pixels to the ramp's coordinates (u, v): with e = (1 - size) / 2 the source
// rectangle (-e, -e)..(1 + e, 1 + e) is mapped onto the corners by the projective rectangle-to-quad map
// (affine for a parallelogram) and each pixel is taken back through its adjoint (quadToRect), all in
// single precision.
class GradientMap {
public:
    // False, and every pixel at (0, 0), when the construction fails: a source rectangle of no area,
    // corners on one line (a zero determinant), or values that are not finite numbers.
    bool set(const GradientSettings& settings);
    bool valid() const { return valid_; }

    struct UV {
        float u = 0, v = 0;
    };
    // (u, v) of the whole-image pixel (x, y) (no half-pixel offset), each clamped to 0..1 (NaN to 0).
    UV at(int32_t x, int32_t y) const;

private:
    Matrix3 m_;  // pixel [x y 1] -> (u', v', w')
    bool valid_ = false;
};

// The one-channel mask over rect (zeroed first): full at the start of the ramp, 0 at its end,
// trunc(full × (1 - v)) for top-to-bottom, trunc(full × v) bottom-to-top, and likewise with u for
// left-to-right and right-to-left (single precision). All zero when the map fails.
void makeGradientMask(fx::Image& mask, const GradientSettings& settings, const fx::Rect& rect);

// A colour of a ramp, components 0..1; a is the ramp's opacity.
struct RampColor {
    double r = 0, g = 0, b = 0, a = 0;
};

// The four-channel ramp over rect (zeroed first): the colours, as channel values trunc(c × full), lie
// along v (top-to-bottom, bottom-to-top) or u (left-to-right, right-to-left), reversed for
// bottom-to-top and right-to-left, sample k at coordinate k / (n - 1). A pixel at coordinate t takes
// per channel trunc((1 - f) × a + f × b) of samples k = floor(t × (n - 1)) and k + 1 (limited to n - 1)
// with f = t × (n - 1) - k (single precision). One colour paints the rect; none, or a failed map,
// leaves it zero.
void makeColorRamp(fx::Image& ramp, std::span<const RampColor> colors, const GradientSettings& settings,
                   const fx::Rect& rect);

// R, G, B of dst = the mix of unprocessed and processed (four-channel) by the one-channel mask: full
// gives processed, 0 unprocessed. 8-bit w = mask, (processed × w + unprocessed × (255 - w)) / 255;
// 16-bit w = (32768 × mask) >> 15, (unprocessed × (32768 - w) + processed × w) / 32768. The alpha of
// dst is not written; dst may be either source.
void blendByMask(const fx::Image& unprocessed, const fx::Image& processed, const fx::Image& mask, fx::Image& dst,
                 const fx::Rect& rect);

// Neutral-density darkening under the mask, in place: k = trunc(amount × full) (limited to 0..full);
// where m != 0, 8-bit t = 255 - mul8(m, k) and c = mul8(c, t); 16-bit t = 32768 - ((m × k) >> 15)
// and c = (c × t) >> 15. Pixels with m = 0 and the alpha are untouched.
void ndDarken(fx::Image& image, const fx::Image& mask, const fx::Rect& rect, double amount);

// A gradient that spares the highlights (one-channel images): dst = mul8(255 - trunc(a × matte),
// gradient) in 8 bits, ((32768 - trunc(a × matte)) × gradient) >> 15 in 16 bits, trunc(a × matte)
// taken in double and limited to 0..full. dst may be either source.
void maskProduct(const fx::Image& matte, const fx::Image& gradient, fx::Image& dst, const fx::Rect& rect, double a);

// A new one-channel image of the picture's size, channel width and bounds holding the highlight key
// (imaging/gels/GelFilter.h: luminance, position 1.0, range 0.8) of each pixel over rect; 0 elsewhere.
fx::ImageRef highlightMatte(const fx::Image& image, const fx::Rect& rect);

} // namespace imaging
