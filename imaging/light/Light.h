#pragma once

// Light and shadow through a matte: a light pattern's shape combined into the matte by one of eight
// modes, a pattern displaced by the picture's luminance, and a tinted copy of the picture added or
// screened where the matte is, with a shadow where it is not. 8-bit channels hold 0..255, 16-bit
// channels hold 0..32768 (0x8000 is full scale).

#include "framework/ChannelTraits.h"
#include "framework/Effect.h"  // fx::ColorD
#include "framework/Image.h"
#include "framework/Rect.h"

#include <cstdint>

namespace imaging {

// How a shape enters the matte; a list parameter stores the index.
enum class ShapeBlend : int32_t { ShapeOnly = 0, Add, Subtract, Multiply, Screen, Difference, Darken, Lighten };
inline constexpr int32_t kShapeBlendCount = 8;
inline constexpr const char* const kShapeBlendLabels[kShapeBlendCount] = {
    "Shape Only", "Add", "Subtract", "Multiply", "Screen", "Difference", "Darken", "Lighten",
};

// Combines the one-channel shape into the one-channel matte over rect (both of one size and channel
// width; std::invalid_argument otherwise). With s the shape level, t the matte level, M full scale,
// q = trunc(opacity × M) (single precision, limited to 0..M) and h = q × s / M (integer division):
//   Shape Only  h (the keyed matte is dropped)      Screen      t + h − t × h / M
//   Add         min(M, t + h)                       Difference  t + h − 2 × t × h / M
//   Subtract    max(0, t − h)                       Darken      min(t, h)
//   Multiply    min(M, trunc(opacity × s) × t / M)  Lighten     max(t, h)
// every result limited to 0..M. A mode outside the list leaves the matte as it is.
void combineShape(const fx::Image& shape, fx::Image& matte, const fx::Rect& rect, int32_t mode, float opacity);

// A texture stretched over the whole image and displaced by the picture's luminance.
struct Displacement {
    double percent = 0;         // d: −100..100, the shift at full or no luminance in percent of the image
    int32_t imageWidth = 0;     // W, H: the image the texture is stretched over
    int32_t imageHeight = 0;
    fx::Point origin;           // the image position of pixel (0, 0) of the picture and the shape
};

// For each pixel of the four-channel picture at image position (x, y): o = (luma8 − 127.5) × 2 / 255
// (16-bit (luma16 − 16384) / 16384), and the one-channel shape (the picture's size) becomes the
// texture sampled bilinearly at ((x + a × o) × Tw / W, (y + b × o) × Th / H), a = W × d × 0.01 and
// b = H × d × 0.01, all in double; taps outside the texture count as 0 and the mix is truncated. A
// position that is not a number, or an image without area, gives 0.
void displaceTexture(const fx::Image& texture, const fx::Image& picture, fx::Image& shape, const Displacement& d);

// How the light meets the picture; a list parameter stores the index.
enum class LightBlend : int32_t { Add = 0, Screen = 1 };
inline constexpr const char* const kLightBlendLabels[2] = {"Add", "Screen"};

struct LightSettings {
    int32_t blend = 0;          // LightBlend index; anything but Screen adds
    float brightness = 1.0f;    // k: 1 is one full application
    fx::ColorD color{1, 1, 1};  // the light's tint
    float shadow = 0.0f;        // s: 0..1, how far the picture darkens where there is no light
};

// The per-channel constants of one setting and channel width: the add factors, the screen's whole
// passes and remainder with their tint levels.
struct LightConstants {
    bool screen = false;
    float addFactor[3] = {0, 0, 0};   // k × colour, single precision (NaN and negative give 0)
    int32_t passes = 0;               // n
    int32_t remainder = 0;            // rem
    int32_t tint[3] = {0, 0, 0};      // q_c = trunc(colour × M)
    int32_t remainderTint[3] = {0, 0, 0};  // q'_c = trunc(rem × colour)
    float shadow = 0.0f;              // s, 0 when not above 0
};
LightConstants lightConstants(const LightSettings& settings, bool sixteenBit);

// The per-level tables of applyLight, kept from call to call: the lift of Add per colour channel
// (trunc(g × k_c) limited to 0..M per level g) and the blurred light's shadow (trunc(−s × (M − L))
// per level L), per channel width, each rebuilt only when the factor it was built for changes. An
// effect keeps one and hands it to every tile, so that the tiles and renders of one setting build
// them once; the results are the same with fresh tables for every call. One call at a time.
struct LightTables {
    fx::ChannelTableCache<float, int32_t, int32_t> lift[3];
    fx::ChannelTableCache<float, int32_t, int32_t> shade;
};

// Lights `out` over rect. picture is the unlit input (c0), light the light source (L: the picture
// itself, or the premultiplied light blurred), weight the one-channel matte (t), or null for a
// blurred light, where t = M everywhere. All images of one size and channel width, picture, light
// and out four-channel (std::invalid_argument otherwise). Per colour channel, alpha kept:
//   t = 0: c = c0. Otherwise
//   Add:    c = min(M, c0 + trunc(mul(L, t) × k_c));
//   Screen: v = mul(mul(q_c, t), L); c = c0 screened with v n times; then, when rem > 0,
//           w = mul(mul(q'_c, t), L) and c screened with w.
//   Shadow, s > 0: with a weight, where t < M, 8-bit c = max(0, c + trunc(−s × L × (255 − t)) / 255),
//           16-bit c = max(0, c + trunc(−s × (32768 − t) × L) / 32768) (products in single precision,
//           divisions truncating toward zero); without a weight c = max(0, c + trunc(−s × (M − L))).
// Stored levels above full scale are read as full scale.
void applyLight(const fx::Image& picture, const fx::Image& light, const fx::Image* weight, fx::Image& out,
                const fx::Rect& rect, const LightSettings& settings, LightTables& tables);

inline void applyLight(const fx::Image& picture, const fx::Image& light, const fx::Image* weight, fx::Image& out,
                       const fx::Rect& rect, const LightSettings& settings)
{
    LightTables tables;
    applyLight(picture, light, weight, out, rect, settings, tables);
}

} // namespace imaging
