#pragma once

// The glow engine: brightens a picture where a one-channel mask says so, optionally spreading the
// light by blurring and tinting it, screening or adding with a strength that may exceed one full
// application. 8-bit channels hold 0..255, 16-bit channels hold 0..32768.

#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/Rect.h"
#include "framework/RenderInfo.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/ImageOps.h"

#include <cstdint>
#include <vector>

namespace imaging {

// "Subtle": the picture brightens itself where the mask is. "Spread": the masked picture is blurred
// and added back, so light leaves its source.
enum class GlowMode : int32_t { Subtle = 0, Spread = 1 };
inline constexpr const char* const kGlowModeLabels[2] = {"Subtle", "Spread"};
enum class GlowBlend : int32_t { Screen = 0, Add = 1 };
inline constexpr const char* const kGlowBlendLabels[2] = {"Screen", "ADD"};

// A strength split into whole passes and a remainder weight. 8-bit: e = trunc(255 × brightness);
// e >= 256 gives passes = e / 256 and remainder = e % 256, else (0, e); the remainder is out of 255.
// 16-bit: e = trunc(32768 × brightness); e > 32768 gives passes = (e - 32769) / 32769 + 1 and
// remainder = (e - 32769) % 32769, else (0, e); the remainder is out of 32768. Negative or NaN
// brightness counts as 0.
struct GlowStrength {
    int32_t passes = 0;
    int32_t remainder = 0;
};
GlowStrength splitBrightness(double brightness, bool sixteenBit);

// Glows `image` (four-channel) inside rect by `mask` (one-channel, same size and channel width;
// std::invalid_argument otherwise). blurX and blurY are blur amounts in pixels, brightness >= 0 the
// strength (1 = one full screen or add), mode a GlowMode index (anything but 1 is Subtle), blend a
// GlowBlend index (anything but 1 is Screen), color the tint (exactly white uses the untinted
// routines), passes the render's extra blur passes. Alpha is kept. Spread blurs a scratch copy of the
// whole picture, so light from outside rect reaches it; Subtle with blur blurs a copy of the mask.
void applyGlow(fx::Image& image, const fx::Image& mask, const fx::Rect& rect, double blurX, double blurY,
               double brightness, int32_t mode, int32_t blend, const fx::ColorD& color, int32_t passes);

// One glow as a value: the arguments of applyGlow after the picture, the mask and the rect.
struct GlowSettings {
    int32_t mode = static_cast<int32_t>(GlowMode::Spread);
    int32_t blend = static_cast<int32_t>(GlowBlend::Screen);
    double brightness = 0;
    double blurX = 0, blurY = 0;  // pixels
    fx::ColorD color{1, 1, 1};
    int32_t passes = 1;
};

// The memory a glow works in, kept from call to call: the blurred masked picture (Spread), the
// blurred mask (Subtle with a blur), the row buffers and the blur's lines. An effect keeps one and
// hands it to every tile, so that the tiles of one render reuse the memory; the results are the
// same with a fresh workspace for every call. One call at a time; a copy starts empty.
struct GlowWorkspace {
    ScratchImage picture;
    ScratchImage blurredMask;
    std::vector<uint16_t> spreadRow;
    std::vector<uint16_t> glowRow;
    std::vector<uint32_t> words;
    SeparableBlur blur;

    // Frees the held images (the rows and the blur's lines are small and kept).
    void release();
    // release() after the render's last tile, so that the images are not held between renders.
    void releaseAfterLastTile(const fx::RenderInfo& info);
};

void applyGlow(fx::Image& image, const fx::Image& mask, const fx::Rect& rect, const GlowSettings& glow,
               GlowWorkspace& workspace);

inline void applyGlow(fx::Image& image, const fx::Image& mask, const fx::Rect& rect, const GlowSettings& glow)
{
    GlowWorkspace workspace;
    applyGlow(image, mask, rect, glow, workspace);
}

// applyGlow through the tinted routines whatever the colour, white included (their remainder step
// differs from the untinted one's).
void applyTintedGlow(fx::Image& image, const fx::Image& mask, const fx::Rect& rect, const GlowSettings& glow,
                     GlowWorkspace& workspace);

inline void applyTintedGlow(fx::Image& image, const fx::Image& mask, const fx::Rect& rect, const GlowSettings& glow)
{
    GlowWorkspace workspace;
    applyTintedGlow(image, mask, rect, glow, workspace);
}

} // namespace imaging
