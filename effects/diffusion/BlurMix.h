#pragma once

// What the blur-mix filters share (Soft Effects, Halo, DayForNight): the input, a view list
// ("Output", "Original"), the blur pair with its gang and the "Opacity" of the blurred picture. The
// picture is blurred by the two amounts and mixed with the unchanged input; Halo and DayForNight
// then grade the mix.

#include "effects/EffectSupport.h"
#include "effects/blocks/BlurBlock.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/ColorCorrector.h"

#include <array>

namespace orvo::diffusion {

inline constexpr const char* const kBlurMixViews[] = {"Output", "Original"};

// The four rows from `first`: "blurX", "blurY", "blurGang" (a BlurBlock, 0..1000, default 50) and
// "opacity" (0..100, default 50).
struct BlurMixBlock {
    enum Row : int { BlurX = 0, BlurY, Gang, Opacity, Count };

    int first;

    static constexpr fx::ParamRows<Count> rows()
    {
        return fx::join(blocks::BlurBlock::rows("Horizontal Blur", "Vertical Blur", "Gang Blur", 50, "blurGang"),
                        fx::range("opacity", "Opacity", 0, 100, 50));
    }

    blocks::BlurBlock blur() const { return {first + BlurX}; }
    // The blurred picture's share, "Opacity" × 0.01.
    double opacity(const fx::Effect& e) const { return e.valueAsDouble(first + Opacity) * 0.01; }
    // Some blur amount in use (the vertical one the horizontal one while ganged) and a positive share.
    bool mixes(const fx::Effect& e) const { return blur().any(e) && opacity(e) > 0; }

    void parameterChanged(fx::Effect& e, int index) const { blur().parameterChanged(e, index); }
    fx::Rect reach(const fx::Effect& e, const fx::RenderInfo& info, const fx::Rect& rect) const
    {
        return blur().reach(e, info, rect);
    }
};

// The "Color Correct" group of Halo and DayForNight, seven rows from `first`: the group, "hue"
// (-360..360), "sat", "bri", "con", "gam" (-100..100) and its end. The corrector takes the hue shift
// and the saturation as stored and brightness, contrast and gamma as fractions (value / 100 in
// single precision), without gains or ranges.
struct GradeBlock {
    enum Row : int { Group = 0, Hue, Saturation, Brightness, Contrast, Gamma, End, Count };

    int first;

    struct Defaults {
        double saturation, brightness, contrast, gamma;
    };
    static constexpr fx::ParamRows<Count> rows(const Defaults& d)
    {
        return {
            fx::group("colorCorrect", "Color Correct"),
            fx::range("hue", "Hue", -360, 360, 0),
            fx::range("sat", "Saturation", -100, 100, d.saturation),
            fx::range("bri", "Brightness", -100, 100, d.brightness),
            fx::range("con", "Contrast", -100, 100, d.contrast),
            fx::range("gam", "Gamma", -100, 100, d.gamma),
            fx::groupEnd(),
        };
    }

    imaging::ColorCorrectorSettings read(const fx::Effect& e) const
    {
        auto percent = [&](int row) { return static_cast<float>(e.valueAsDouble(first + row)) / 100.0f; };
        imaging::ColorCorrectorSettings s;
        s.hueShift = static_cast<float>(e.valueAsDouble(first + Hue));
        s.saturation = e.valueAsDouble(first + Saturation);
        s.brightness = percent(Brightness);
        s.contrast = percent(Contrast);
        s.gamma = percent(Gamma);
        return s;
    }

    // The corrector set to the group for a channel width (tables rebuilt only on a change).
    void configure(imaging::ColorCorrector& corrector, const fx::Effect& e, bool sixteenBit) const
    {
        corrector.update(read(e), sixteenBit);
    }
};

// One tile of a blur-mix render: the output starts as a copy of the input; false when there is
// nothing more to do (no images, input and output of different layouts, or the view "Original").
// Otherwise, when the block mixes, the output is blurred over the render rect and mixed with the
// input over `rect` (the render rect clipped to the images), and true is returned for the grading.
bool blurMixTile(fx::Effect& effect, int view, const BlurMixBlock& block, imaging::SeparableBlur& blur,
                 fx::RenderInfo* info, const fx::Image** in, fx::Image** out, fx::Rect* rect);

// Entry functions of a blur-mix effect type T, which names its view list T::View and its block
// T::kMix. Halo and DayForNight are inactive while the view shows the original.
template <class T>
bool blurMixIsActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, T::View);
}
template <class T>
void blurMixParameterChanged(fx::Effect& e, int index)
{
    T::kMix.parameterChanged(e, index);
}
template <class T>
void blurMixInputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = T::kMix.reach(e, *info, *rect);
}

} // namespace orvo::diffusion
