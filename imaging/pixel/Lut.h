#pragma once

#include "framework/Image.h"

#include <cstdint>

// Lookup tables of 256 (8-bit) or 32769 (16-bit) entries: applying them to an image and gaining
// them. 8-bit channels hold 0..255, 16-bit channels hold 0..32768 (0x8000 is full scale). Rects are
// in the image's own pixel coordinates and are clipped to the image.
namespace imaging {

// One-channel images: v -> table[v]; four-channel images: R, G and B through one shared table or
// three tables, A unchanged. 16-bit values above 32768 (not valid channel values) are looked up as
// 32768.
void applyLut(fx::Image& image, const fx::Rect& rect, const uint8_t* table);
void applyLut(fx::Image& image, const fx::Rect& rect, const uint8_t* red, const uint8_t* green,
              const uint8_t* blue);
void applyLut(fx::Image& image, const fx::Rect& rect, const uint16_t* table);
void applyLut(fx::Image& image, const fx::Rect& rect, const uint16_t* red, const uint16_t* green,
              const uint16_t* blue);

// In place on a full table: multiply -> t[i] = clamp(trunc(factor * t[i])); otherwise, when
// factor != 0, t[i] = clamp(trunc(factor * i + t[i])).
void gainLut(uint8_t* table, double factor, bool multiply);
void gainLut(uint16_t* table, double factor, bool multiply);

} // namespace imaging
