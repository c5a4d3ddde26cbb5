#pragma once

// Neutral-density darkening by whole stops in linear light: each colour channel is decoded to 16-bit
// linear light (imaging/color/LinearLight.h), divided by 2^stops and encoded back.

#include "framework/Image.h"
#include "framework/Rect.h"

namespace imaging {

// The factor of a darkening by `stops`: 1 / 2^stops with 2^stops in double precision, rounded to
// single precision; 1 for NaN stops.
float stopFactor(double stops);

// Writes to dst over rect (clipped to both four-channel images of one size and channel width, 8 or 16
// bits) the src pixels decoded to linear light, R, G and B each becoming
// clamp(trunc(c × stopFactor(stops)), 0, 32768) in single precision, and encoded back to dst's channel
// width; the alpha makes the same round trip unscaled. This is the round trip of the whole-image
// toLinear and fromLinear through a 16-bit work image, pixel by pixel. dst may be src.
void darkenByStops(const fx::Image& src, fx::Image& dst, const fx::Rect& rect, double stops);

} // namespace imaging
