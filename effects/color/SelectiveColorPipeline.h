#pragma once

// The colour pipeline of the matte-limited colour filters (Selective Color, Polarizer): nine controls
// (hue, saturation, brightness, contrast, gamma, red/green/blue gain, temperature), the correction
// of a pixel through them, and the blend of the corrected colour into the picture by a matte.
//
// The correction of one pixel:
//   1. HSV stage (hue or saturation != 0), for pixels whose hue is defined: h += hue shift, wrapped
//      once into 0..360; s = clamp01((1 + saturation) s) when saturation != 0. The levels enter as
//      level × 0.003921569 (1/255 in single precision) and leave as trunc(unit × 255) in both channel
//      widths: the conversion is scale-free, so 16-bit levels keep their range.
//   2. The channel tables: the tone table of brightness, contrast and gamma, then
//      t[i] = clamp(trunc(gain × i + t[i])) for a non-zero gain (the colour corrector's tables, in
//      single precision). They are always applied; with every value 0 they are the identity.
//   3. The warm/cool shift when the temperature is non-zero: B = trunc((1 + x) B), R = trunc((1 - x) R)
//      with the factors rounded to single precision.
// Every value is single precision: the hue shift in degrees, the others control value / 100.0f.

#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/ParameterTable.h"
#include "framework/Rect.h"
#include "imaging/color/ColorCorrector.h"

#include <cstdint>

namespace orvo {

struct SelectiveColorSettings {
    float hueShift = 0;  // degrees
    float saturation = 0;
    float brightness = 0, contrast = 0, gamma = 0;
    float gainR = 0, gainG = 0, gainB = 0;
    float warm = 0;

    bool hsvStage() const { return hueShift != 0 || saturation != 0; }
    bool tableStage() const
    {
        return brightness != 0 || contrast != 0 || gamma != 0 || gainR != 0 || gainG != 0 || gainB != 0;
    }
    // Whether the correction changes anything at all.
    bool active() const { return hsvStage() || tableStage() || warm != 0; }
};

// The nine controls, from `first`, in the order of Row. The owner chooses the defaults of
// "Saturation" and "Brightness".
struct SelectiveColorBlock {
    enum Row : int { Hue = 0, Saturation, Brightness, Contrast, Gamma, Red, Green, Blue, Temperature, Count };

    int first;

    static constexpr fx::ParamRows<Count> rows(double saturation = 0, double brightness = 0)
    {
        using namespace fx::ParamFlag;
        return {
            fx::range("hue", "Hue", -360, 360, 0),
            fx::range("saturation", "Saturation", -100, 100, saturation),
            fx::range("ccBrightness", "Brightness", -100, 100, brightness),
            fx::range("ccContrast", "Contrast", -100, 100, 0),
            fx::range("ccGamma", "Gamma", -100, 100, 0),
            fx::range("ccMasterR", "Red", -100, 100, 0).with(RedMark),
            fx::range("ccMasterG", "Green", -100, 100, 0).with(GreenMark),
            fx::range("ccMasterB", "Blue", -100, 100, 0).with(BlueMark),
            fx::range("warmCool", "Temperature", -50, 50, 0),
        };
    }

    SelectiveColorSettings read(const fx::Effect& e) const
    {
        auto percent = [&](int row) { return static_cast<float>(e.valueAsDouble(first + row)) / 100.0f; };
        return {
            .hueShift = static_cast<float>(e.valueAsDouble(first + Hue)),
            .saturation = percent(Saturation),
            .brightness = percent(Brightness),
            .contrast = percent(Contrast),
            .gamma = percent(Gamma),
            .gainR = percent(Red),
            .gainG = percent(Green),
            .gainB = percent(Blue),
            .warm = percent(Temperature),
        };
    }
};

class SelectiveColorPipeline {
public:
    // Takes the settings of a render; the channel tables are rebuilt when a tone value or gain
    // changed or the channel width differs from the last build.
    void update(const SelectiveColorSettings& settings, bool sixteenBit);
    const SelectiveColorSettings& settings() const { return settings_; }

    // Over rect, with a = mul(matte, full) at each pixel (the matte value): a = 0 leaves out as it is
    // (out holds the input); a = full gives the corrected colour of in with in's alpha; otherwise
    // every channel becomes (corrected × a + in × (full - a)) / full, so the alpha, the same on both
    // sides, is kept. in and out are four-channel, the matte one-channel, all of one size and width.
    void blendCorrected(const fx::Image& in, const fx::Image& matte, fx::Image& out, const fx::Rect& rect);

private:
    template <class Traits>
    void blendRows(const fx::Image& in, const fx::Image& matte, fx::Image& out, const fx::Rect& rect);

    SelectiveColorSettings settings_;
    imaging::ColorCorrector tables_;  // tone values and gains only: its channel tables
    bool sixteenBit_ = false;
};

} // namespace orvo
