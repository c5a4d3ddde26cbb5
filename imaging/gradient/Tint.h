#pragma once

// The tint: each pixel keeps its HSV value and takes the hue (and, but in "Replace", the saturation)
// of a tint colour, mixed with the pixel by an opacity; "HLS" also restores the picture's highlights.
// One colour for the whole rect, one colour through a mask, or a colour per pixel from a ramp. In place
// on R, G, B; alpha is never changed. 8-bit channels hold 0..255, 16-bit channels hold 0..32768.

#include "framework/Effect.h"  // fx::ColorD
#include "framework/Image.h"
#include "framework/Rect.h"

#include <cstdint>

namespace imaging {

// The tint-mode list's entries. "HSV" and "HLS" recolour alike; only "HLS" preserves highlights.
enum class TintMode : int32_t { HSV = 0, HLS = 1, Replace = 2 };

// The tint of one pixel of levels c (weight w in channel units, 0..full): with (H_t, S_t) from rgbToHsv
// of the tint colour and (H, S, V) of the pixel's levels × 1/full (single precision), the tint colour
// is c' = hsvToRgb(H_t, S', V), S' = S in "Replace" and S_t otherwise, and each channel becomes
// ((full - w) × c + w × trunc(full × c')) / full. The pixel keeps only its value: a grey tint colour
// (no hue) turns it grey at that value.
//
// The tint colour's components are limited to 0..1 (NaN to 0); the amounts (opacity, highlights) give
// weights trunc(amount × full) in double precision, limited to 0..full; highlights count only in
// "HLS" and when above 0. A mode other than the three reads as "HSV".

// Every pixel with w = trunc(opacity × full). In "HLS" with highlights h > 0, each pixel then goes back
// towards its untinted self by b = M × trunc(h × full) / full, M the highlight key of the untinted
// pixel: channel = (untinted × b + tinted × (full - b)) / full.
void tintByColor(fx::Image& image, const fx::Rect& rect, fx::ColorD color, double opacity, TintMode mode,
                 double highlights);

// Only pixels whose one-channel mask value k is not 0, with w = k × trunc(opacity × full) / full; in
// "HLS" they go back as above with b = mul(M, trunc(h × full)) (mul8, or the 16-bit product >> 15).
void tintByColorMasked(fx::Image& image, const fx::Image& mask, const fx::Rect& rect, fx::ColorD color,
                       double opacity, TintMode mode, double highlights);

// The tint colour of each pixel is the ramp's pixel (four channels, its alpha the ramp's opacity a) and
// w = mul(a, trunc(opacity × full)); in "HLS" with highlights h > 0,
// w = mul(full - M × trunc(h × full) / full, a × trunc(opacity × full) / full).
void tintByImage(fx::Image& image, const fx::Rect& rect, const fx::Image& ramp, double opacity, TintMode mode,
                 double highlights);

} // namespace imaging
