#pragma once

// The exposure engine shared by "FStop" and "PrinterPoints": red, green and blue exposure for the
// whole image and for the shadows, midtones and highlights, applied as factors 2^x in 16-bit linear
// light. The two effects differ in their exposure scale: (minimum, maximum, default) of the sliders
// and the factor that turns a slider value into stops. Each effect declares its table from
// exposure::rows of its scale and fills its entry table with the exposure:: slots.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"

#include <array>
#include <vector>

namespace orvo {

struct ExposureScale {
    double minimum, maximum, defaultValue;
    float stopsPerUnit;
};

inline constexpr const char* const kExposureViews[] = {"Output", "Shadows", "Midtones", "Highlights", "Original"};

struct ExposureEffect : fx::Effect {
    // The master group, then the shadows, midtones and highlights groups; in every group the gang
    // makes green and blue follow red.
    enum : int {
        Input = 0, View,
        Master, Red, Green, Blue, Gang, MasterEnd,
        Shadows, SPos, SRange, SRed, SGreen, SBlue, SGang, ShadowsEnd,
        Midtones, MPos, MRange, MRed, MGreen, MBlue, MGang, MidtonesEnd,
        Highlights, HPos, HRange, HRed, HGreen, HBlue, HGang, HighlightsEnd,
        Count
    };
    enum : int32_t { OutputView = 0, ShadowsView };

    // Exposure offsets from the default (master, shadows, midtones, highlights x R, G, B; ganged
    // groups repeat red), then position and range of each range as fractions.
    struct Settings {
        std::array<double, 12> offsets{};
        std::array<float, 6> ranges{};
        friend bool operator==(const Settings&, const Settings&) = default;
    };

    ExposureEffect(const fx::EffectOps* ops, const ExposureScale& s) : Effect(ops), scale(s) {}

    Settings settings() const;
    bool anyExposure() const;
    void rebuild(const Settings& s);

    ExposureScale scale;
    fx::Parameter own[Count];
    tone::RangeWeights weights[3];
    std::vector<float> factors[3];  // F_R, F_G, F_B over the 32769 linear luminance levels
    Settings built{};
    bool builtValid = false;
};

namespace exposure {

// Red, green and blue exposure on the scale and the gang box.
constexpr fx::ParamRows<4> channels(const ExposureScale& s, const char* red, const char* green, const char* blue,
                                    const char* gang)
{
    return {fx::range(red, "Red Exposure", s.minimum, s.maximum, s.defaultValue),
            fx::range(green, "Green Exposure", s.minimum, s.maximum, s.defaultValue),
            fx::range(blue, "Blue Exposure", s.minimum, s.maximum, s.defaultValue),
            fx::boolean(gang, "Gang", false).notify()};
}

struct RangeKeys {
    const char *group, *label, *pos, *range, *red, *green, *blue, *gang;
    double defaultPosition, defaultRange;
};

// A range group: its position and range, then the channel exposures.
constexpr fx::ParamRows<8> rangeGroup(const ExposureScale& s, const RangeKeys& k)
{
    return fx::join(fx::group(k.group, k.label, false),
                    fx::range(k.pos, "Position", 0, 100, k.defaultPosition),
                    fx::range(k.range, "Range", 0, 100, k.defaultRange),
                    channels(s, k.red, k.green, k.blue, k.gang),
                    fx::groupEnd());
}

constexpr fx::ParamRows<ExposureEffect::Count> rows(const ExposureScale& s)
{
    return fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", kExposureViews),
        fx::group("master", "Master", false).with(fx::ParamFlag::RedMark),
        channels(s, "red", "green", "blue", "gang"),
        fx::groupEnd(),
        rangeGroup(s, {"shadows", "Shadows", "sPos", "sRange", "sRed", "sGreen", "sBlue", "sGang", 0, 80}),
        rangeGroup(s, {"midtones", "Midtones", "mPos", "mRange", "mRed", "mGreen", "mBlue", "mGang", 50, 40}),
        rangeGroup(s, {"highlights", "Highlights", "hPos", "hRange", "hRed", "hGreen", "hBlue", "hGang", 100, 80}));
}

// The slot functions both effects share.
bool isActive(const fx::Effect& e);
// A gang enables its group's green and blue exposure exactly when it is off.
void parameterChanged(fx::Effect& e, int index);
void beginRender(fx::Effect& e, fx::RenderInfo* info);
void renderTile(fx::Effect& e, fx::RenderInfo* info);

} // namespace exposure

} // namespace orvo
