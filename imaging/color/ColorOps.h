#pragma once

#include "framework/Image.h"

#include <cstdint>

// Colour operations on four-channel R, G, B, A images: the warm/cool shift, the hue/saturation
// shift through HSV and the tone adjustment. 8-bit channels hold 0..255, 16-bit channels hold
// 0..32768 (0x8000 is full scale). A is always kept. Rects are in the image's own pixel coordinates
// and are clipped to the image.
namespace imaging {

// Nothing when x = 0: B = clamp(trunc((1 + x) * B)), R = clamp(trunc((1 - x) * R)), G unchanged.
// The factors and the products are single precision.
void warmCoolShift(fx::Image& image, const fx::Rect& rect, double x);

// Per pixel through HSV (single precision, channels scaled to 0..1): pixels whose hue is undefined
// (greys) are left unchanged; hue += hueDegrees when non-zero, wrapped once into 0..360;
// s = min(1, max(0, (saturation + 1) * s)) when saturation != 0; back to channels by truncation.
// The hue sum and the saturation factor and product are taken in double from the double amounts and
// stored back in single precision.
void hueSaturationShift(fx::Image& image, const fx::Rect& rect, double hueDegrees, double saturation);

// Hue/saturation first (when either is non-zero), then the tone table of brightness, contrast and
// gamma (-1..1). With all gains 0 and additive gains the one table goes to R, G and B; otherwise
// three copies pass through gainLut with red, green and blue (multiplying or adding as
// multiplyGains says) and serve as the R, G and B tables.
void toneAdjust(fx::Image& image, const fx::Rect& rect, double hueDegrees, double saturation, double brightness,
                double contrast, double gamma, double red, double green, double blue, bool multiplyGains);

} // namespace imaging
