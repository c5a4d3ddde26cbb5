#pragma once

// Neutral-density darkening by whole stops in linear light: each colour channel is decoded to 16-bit
// linear light (imaging/color/LinearLight.h), divided by 2^stops and encoded back.

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "framework/Rect.h"

#include <array>
#include <cstdint>

namespace imaging {

// The factor of a darkening by `stops`: 1 / 2^stops with 2^stops in double precision, rounded to
// single precision; 1 for NaN stops.
float stopFactor(double stops);

// The darkening as an object an effect embeds: per channel width a table of each level's darkened
// level and its unscaled round trip (for the alpha), built on first use and rebuilt only when the
// factor's bits change.
class StopDarkening {
public:
    // Writes to dst over rect (clipped to both four-channel images of one size and channel width, 8 or
    // 16 bits) the src pixels decoded to linear light, R, G and B each becoming
    // clamp(trunc(c × stopFactor(stops)), 0, 32768) in single precision, and encoded back to dst's
    // channel width; the alpha makes the same round trip unscaled. This is the round trip of the
    // whole-image toLinear and fromLinear through a 16-bit work image, level by level. Stored 16-bit
    // levels above full scale read as full scale. dst may be src.
    void apply(const fx::Image& src, fx::Image& dst, const fx::Rect& rect, double stops);

private:
    fx::ChannelTableCache<float, std::array<uint8_t, 2>, std::array<uint16_t, 2>> tables_;
};

// StopDarkening::apply with tables built for this one call.
void darkenByStops(const fx::Image& src, fx::Image& dst, const fx::Rect& rect, double stops);

} // namespace imaging
