#pragma once

// The glow controls of the diffusion family: the mode list ("Subtle", "Spread"), the blend list
// ("Screen", "ADD"), the brightness (0..800, used x 0.01), the horizontal and vertical blur
// (0..1000 units) with their gang, and the glow colour, in this order (a white glow leaves the colour
// out). While ganged the vertical blur follows the horizontal one: it is disabled, a change of the
// horizontal blur is copied into it, and a render reads the horizontal value for both.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/RenderInfo.h"
#include "imaging/glow/Glow.h"

namespace orvo::blocks {

// The rows' keys; the mode list is labelled with the effect's word ("Mist", "Fog", "Glow", ...).
struct GlowKeys {
    const char* mode;
    const char* modeLabel;
    const char* blend;
    const char* brightness;
    const char* blurH;
    const char* blurV;
    const char* gang;
    const char* color;
};
inline constexpr GlowKeys kMistGlowKeys{"mist", "Mist", "glowBlend", "glowBrightness", "glowBlurH", "glowBlurV",
                                        "glowBlurGang", "glowColor"};

struct GlowDefaults {
    int32_t mode = static_cast<int32_t>(imaging::GlowMode::Spread);
    int32_t blend = static_cast<int32_t>(imaging::GlowBlend::Screen);
    double brightness = 75;
    double blurH = 50;
    double blurV = 50;
    bool gang = true;
    fx::ColorD color{1, 1, 1};
};

struct GlowBlock {
    // Rows from the block's first row (the mode list).
    enum Row : int { Mode = 0, Blend, Brightness, BlurH, BlurV, Gang, Color, Count };

    int first;                   // the table index of the mode list
    bool scaleByRender = false;  // also multiply the blur amounts by the render's scales (Glow, Infrared)
    bool colored = true;         // the block carries its colour row; without it the glow is white

    static constexpr fx::ParamRows<Count> rows(const GlowKeys& keys = kMistGlowKeys, const GlowDefaults& d = {})
    {
        return {
            fx::list(keys.mode, keys.modeLabel, imaging::kGlowModeLabels, d.mode),
            fx::list(keys.blend, "Blend", imaging::kGlowBlendLabels, d.blend),
            fx::range(keys.brightness, "Brightness", 0, 800, d.brightness).with(fx::ParamFlag::Percent),
            fx::range(keys.blurH, "Horizontal Blur", 0, 1000, d.blurH).notify(),
            fx::range(keys.blurV, "Vertical Blur", 0, 1000, d.blurV).notify(),
            fx::boolean(keys.gang, "Gang Blur", d.gang).notify(),
            fx::color(keys.color, "Color", d.color.r, d.color.g, d.color.b),
        };
    }

    // The rows without the colour, for a glow that is always white (the owner sets colored = false).
    static constexpr fx::ParamRows<Color> whiteRows(const GlowKeys& keys, const GlowDefaults& d = {})
    {
        const fx::ParamRows<Count> all = rows(keys, d);
        fx::ParamRows<Color> out{};
        for (int i = 0; i < Color; ++i)
            out[i] = all[i];
        return out;
    }

    fx::Gang gang() const { return {first + Gang, first + BlurH, {first + BlurV, -1}, true}; }
    void parameterChanged(fx::Effect& effect, int index) const { gang().parameterChanged(effect, index); }

    // The blur values in use, in units.
    double horizontalBlur(const fx::Effect& effect) const { return effect.valueAsDouble(first + BlurH); }
    double verticalBlur(const fx::Effect& effect) const { return gang().value(effect, first + BlurV); }

    // The glow of a render: the blur values converted to pixels with unitsToPixelsX / unitsToPixelsY
    // (then scaled on request), the render's pass count.
    imaging::GlowSettings read(const fx::Effect& effect, const fx::RenderInfo& info) const
    {
        float blurX = info.unitsToPixelsX(static_cast<float>(horizontalBlur(effect)));
        float blurY = info.unitsToPixelsY(static_cast<float>(verticalBlur(effect)));
        if (scaleByRender) {
            blurX *= info.scaleX;
            blurY *= info.scaleY;
        }
        return {
            .mode = effect.valueAsInt(first + Mode),
            .blend = effect.valueAsInt(first + Blend),
            .brightness = effect.valueAsDouble(first + Brightness) * 0.01,
            .blurX = blurX,
            .blurY = blurY,
            .color = colored ? effect.colorValue(first + Color) : fx::ColorD{1, 1, 1},
            .passes = info.passes,
        };
    }
};

} // namespace orvo::blocks
