#pragma once

// Gel application: a colour filter of three transmission factors over R, G and B, mixed with the
// unfiltered picture by an opacity, with part of the lost luminance given back ("Exposure
// Compensation"), and the picture's own highlights restored ("Preserve Highlights"). 8-bit channels
// hold 0..255, 16-bit channels hold 0..32768; alpha is never changed.

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "framework/Rect.h"

#include <array>
#include <cstdint>

namespace imaging {

// How a filter's table entry i (0..full) comes from its factor t for a channel:
//   Product:       trunc(i × t) with t narrowed to single precision, the product in single precision
//                  (the gel catalogues);
//   Scaled:        trunc((i / full) × t × full) in double precision, taken left to right (the graduated
//                  colour filter);
//   DoubleProduct: trunc(t × i) in double precision (the colour-temperature filter).
// Every entry is limited to the channel range (a factor outside 0..1 or NaN, which only a stored colour
// can hold, gives 0 or full scale).
enum class GelRounding : uint8_t { Product, Scaled, DoubleProduct };

// The filter state an effect embeds: its colour and the transmission tables built from it, one per
// channel with the filter's rounding. The tables of each channel width are built on first use and
// rebuilt only when the colour's bits change (fx::ChannelTableCache), so the tiles and renders of one
// colour build them once.
class GelFilter {
public:
    // No filter yet: the colour (1, 1, 1), whose tables are the identity in every rounding.
    explicit GelFilter(GelRounding rounding = GelRounding::Product) : rounding_(rounding) {}

    // The colour as given; Product narrows it to single precision when it builds the tables.
    void setColor(double r, double g, double b) { color_ = {r, g, b}; }
    const std::array<double, 3>& color() const { return color_; }
    GelRounding rounding() const { return rounding_; }

    // The filter over R, G, B of rect (clipped to the image), in place; four-channel images only.
    // With max the full scale, A = trunc(opacity × max) and e = exposure, per pixel (r, g, b):
    //   f_c = T_c[c];
    //   e != 0: d = trunc(e × (luma(r, g, b) - luma(f))), f_c = clamp(f_c + d, 0, max);
    //   A = max: the pixel becomes f; otherwise c = ((max - A) × c + A × f_c) / max.
    // Products in single precision; A is limited to 0..max and d to -max..max (NaN gives 0).
    void apply(fx::Image& image, const fx::Rect& rect, float opacity, float exposure);

    // The three tables of the channel width of Traits, interleaved: entry i holds T_R[i], T_G[i], T_B[i].
    template <class Traits>
    const std::array<typename Traits::value_type, 3>* tables();

private:
    std::array<double, 3> color_{1.0, 1.0, 1.0};
    GelRounding rounding_;
    fx::ChannelTableCache<std::array<double, 3>, std::array<uint8_t, 3>, std::array<uint16_t, 3>> tables_;
};

// (a × (full - w) + b × w) / full: levels a and b mixed by a weight w of 0..full, the mix of every gel,
// mask and tint blend. In unsigned arithmetic, which gives the same quotient for these operands.
template <class Traits>
constexpr int32_t mixLevels(int32_t a, int32_t b, int32_t w)
{
    constexpr auto full = static_cast<uint32_t>(Traits::fullScale);
    const auto uw = static_cast<uint32_t>(w);
    return static_cast<int32_t>((static_cast<uint32_t>(a) * (full - uw) + static_cast<uint32_t>(b) * uw) / full);
}

// Blends the unfiltered picture back into the filtered one where it is bright, over rect, in place on
// R, G, B of `filtered` (same size and channel width). Nothing happens unless amount > 0. The matte
// m is the highlight key at the unfiltered pixel's luminance (highlightKey); with k = trunc(amount ×
// max) limited to 0..max, h = mul8(m, k) in 8 bits and (k × m) >> 15 in 16 bits; where h != 0 each
// channel becomes (filtered × (max - h) + unfiltered × h) / max.
void preserveHighlights(const fx::Image& unfiltered, fx::Image& filtered, const fx::Rect& rect, float amount);

// The highlight key: the channel key on luminance with position 1.0 and range 0.8 (single precision),
// a weight rising from 0 at 20 % luminance to full scale at white, tabulated over 256 or 32769 levels.
// Built once per process on first use.
template <class Traits>
const typename Traits::value_type* highlightKey();

} // namespace imaging
