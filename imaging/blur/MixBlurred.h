#pragma once

// A picture mixed with a blurred copy of itself: the soft-focus mix (a fixed share of the blurred
// picture) and the overexposure (the blurred picture added on top, then a fade to white). 8-bit
// channels hold 0..255, 16-bit channels hold 0..32768; stored 16-bit levels above full scale count
// as full scale.

#include "framework/Image.h"
#include "framework/Rect.h"

namespace imaging {

// The original's share of the soft-focus mix: f = trunc((1 - opacity) × full), limited to 0..full
// (NaN counts as opacity 0, so f = full).
int32_t originalShare(double opacity, int32_t full);

// R, G, B of `blurred` over rect become (O × f + B × (full - f)) / full with O from `original`, B
// from `blurred` and f = originalShare(opacity, full); A keeps the blurred alpha. Four-channel
// images of one size and channel width (std::invalid_argument otherwise); rect clipped to them.
void mixWithOriginal(const fx::Image& original, fx::Image& blurred, const fx::Rect& rect, double opacity);

// The overexposure of a picture by its spread copy S. With A = amount limited to 0..1 (NaN as 0),
// k = intensity × A × 0.01 (intensity in percent, 0 below 0 and for NaN) and w = sin(A × 1.57079632675 -
// 1.57079632675) + 1, all in double:
//   w = 1 exactly: R, G, B become full scale;
//   otherwise c = min(full, trunc(k × S_c + c)), then with B = trunc(w × full), if B != 0:
//   c = (B × full + c × (full - B)) / full.
// A is never changed. `image` and `spread` four-channel of one size and channel width
// (std::invalid_argument otherwise); rect clipped to them.
struct Overexposure {
    double amount = 0;     // 0..1
    double intensity = 0;  // percent, 1000 at the control's default
};
void overexpose(fx::Image& image, const fx::Image& spread, const fx::Rect& rect, const Overexposure& settings);

} // namespace imaging
