#pragma once

// The pixel operations the film lab performs in its own way, in place on the picture (the tile's
// output buffer, four channels) inside a rect: the colour grad and gel through multiply tables with
// highlight preservation, the diffusion composite, flashing, overexposure and the post correction.
// 8-bit channels hold 0..255, 16-bit channels hold 0..32768 (M below); alpha is kept unless said
// otherwise. Stored levels above full scale are read as full scale. Every weight is limited to
// 0..M, so stored values the dialog cannot produce (NaN, huge) render within the channel range.

#include "filmlab/FilmLabTables.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/glow/Glow.h"

#include <cstdint>

namespace orvo::filmlab {

// Colour grad: per pixel w = trunc(opacity × g) (g the gradient mask; the opacity and highlights are
// single-precision fractions and their products with levels are formed in single precision); with a
// highlight matte t,
// w = ((M - trunc(highlights × t)) × w) / M (8-bit) or >> 15 (16-bit); then per colour channel
// c = (L[c] × w + c × (M - w)) / M with L the channel's multiply table. matte null means t = 0.
void applyColorGrad(fx::Image& picture, const fx::Image& mask, const fx::Image* matte, const fx::Rect& rect,
                    const MultiplyTables& tables, float opacity, float highlights);

// Gel: as the colour grad with w = trunc(opacity × M) in place of trunc(opacity × g).
void applyGel(fx::Image& picture, const fx::Image* matte, const fx::Rect& rect, const MultiplyTables& tables,
              float opacity, float highlights);

// The diffusion blends, in list order.
enum class DiffusionBlend : int32_t { Add = 0, Screen = 1, Normal = 2 };

struct DiffusionSettings {
    int32_t blend = static_cast<int32_t>(DiffusionBlend::Screen);  // any other index reads as Screen
    double brightness = 0;          // Amount / 100
    fx::ColorD color{1, 1, 1};
    float blurX = 0, blurY = 0;     // pixels
    int32_t passes = 1;             // the render's extra blur passes
};

// The diffusion composite: "Add" and "Screen" are the Spread glow of the picture weighted by the
// matte (imaging/glow); "Normal" blurs a copy of the picture over rect without the matte and mixes it
// in by a = trunc(min(brightness, 1) × M): c = (G × a + c × (M - a)) / M. The matte (of the
// picture's size and channel width) is read by "Add" and "Screen" only; without it they do nothing.
// The glow, and the blurred copy of "Normal", work in the caller's workspace. `unchanged`, when
// given, holds over rect the same pixels as the picture (the input, before any stage changed the
// picture; of the picture's size and layout, otherwise not used): "Normal" then blurs the picture
// itself and mixes the unchanged levels with it, alpha taken from them, and makes no copy.
void diffusionComposite(fx::Image& picture, const fx::Image* matte, const fx::Rect& rect,
                        const DiffusionSettings& settings, imaging::GlowWorkspace& workspace,
                        const fx::Image* unchanged = nullptr);

// The flashing blends, in list order.
enum class FlashBlend : int32_t { Normal = 0, Add = 1, Screen = 2 };

// Flashing toward a colour: k = trunc(colour × M), A = trunc(amount × M). "Normal" (and any index
// outside the list) c = (k × A + c × (M - A)) / M; "Add" c = min(M, c + mul(k, A)); "Screen"
// s = M - mul(M - c, M - k), c = (c × (M - A) + s × A) / M.
void flash(fx::Image& picture, const fx::Rect& rect, int32_t blend, float amount, const fx::ColorD& color);

// Overexposure: k = amount × intensity; B the picture blurred over the whole buffer by (blurX, blurY)
// (the picture itself when both are 0). amount exactly 1 fills the whole buffer, alpha included,
// with M. Otherwise per colour channel c = min(M, trunc(k × B + c)), then with W = trunc(amount × M)
// c = (M × W + c × (M - W)) / M where W != 0 (the un-eased fade). B is made in the workspace's
// picture image with its blur, so that the tiles of a render share one block.
void overexpose(fx::Image& picture, const fx::Rect& rect, double amount, double intensity, float blurX,
                float blurY, int32_t passes, imaging::GlowWorkspace& workspace);

inline void overexpose(fx::Image& picture, const fx::Rect& rect, double amount, double intensity, float blurX,
                       float blurY, int32_t passes)
{
    imaging::GlowWorkspace workspace;
    overexpose(picture, rect, amount, intensity, blurX, blurY, passes, workspace);
}

// The post correction's values: temperature and cyan/magenta as fractions, the colour corrector's
// hue shift (degrees), saturation (percent) and the fractions of brightness, contrast and gamma.
struct PostCorrection {
    float temperature = 0, cyanMagenta = 0;
    float hueShift = 0, saturation = 0;
    float brightness = 0, contrast = 0, gamma = 0;
};

// A fresh colour corrector over rect, its channel tables scaled by the gains red (1 - T)(1 + C),
// green 1 - C, blue (1 + |C|)(1 + T) (single precision; entry = trunc(gain × entry) limited to
// 0..M). Nothing changes when the corrector is neutral and T = C = 0.
void postCorrect(fx::Image& picture, const fx::Rect& rect, const PostCorrection& values);

} // namespace orvo::filmlab
