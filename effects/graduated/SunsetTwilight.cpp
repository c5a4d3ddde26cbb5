// "SunsetTwilight": three tint colours laid along the gradient as a colour ramp (Tint 1 at its start,
// Tint 3 at its end), each with its own opacity, and the picture tinted pixel by pixel from the ramp.
// The presets are fixed sunset and twilight triples; "Custom" takes the three colour controls.

#include "effects/EffectSupport.h"
#include "effects/blocks/GradBlock.h"
#include "effects/blocks/TintModeBlock.h"
#include "imaging/gradient/Gradient.h"
#include "imaging/gradient/Tint.h"

#include <array>
#include <iterator>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Grad", "Original"};

struct Preset {
    const char* name;
    std::array<fx::ColorD, 3> colors;  // Tint 1, 2, 3; unused for "Custom"
};
constexpr Preset kPresets[] = {
    {"Custom", {}},
    {"Sunset 1", {{{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}}},
    {"Sunset 2", {{{1, 0, 0}, {1, 0.5, 0}, {1, 0.5, 0}}}},
    {"Sunset 3", {{{1, 0, 0}, {1, 1, 0}, {1, 1, 0}}}},
    {"Twilight 1", {{{1, 0, 1}, {1, 0, 0}, {1, 1, 0}}}},
    {"Twilight 2", {{{0, 0, 1}, {1, 0, 1}, {1, 0, 0}}}},
    {"Twilight 3", {{{1, 0, 1}, {1, 0.5, 0}, {1, 1, 0}}}},
};
constexpr int32_t kPresetCount = static_cast<int32_t>(std::size(kPresets));
constexpr auto kPresetNames = fx::itemNames(kPresets);

// One colour group: its opacity and colour.
constexpr fx::ParamRows<4> colorGroup(const char* key, const char* label, const char* opacity, const char* color,
                                      fx::ColorD c)
{
    using fx::ParamFlag::BoxGroup;
    return {fx::group(key, label).with(BoxGroup), fx::range(opacity, "Opacity", 0, 100, 100),
            fx::color(color, "Color", c.r, c.g, c.b), fx::groupEnd().with(BoxGroup)};
}

struct SunsetTwilight : fx::Effect {
    enum : int {
        Input = 0, View, PresetList,
        Tint1, Opacity1, Color1, Tint1End,
        Tint2, Opacity2, Color2, Tint2End,
        Tint3, Opacity3, Color3, Tint3End,
        Opacity, Mode, Highlights,
        Grad, Count = Grad + blocks::GradBlock::count(blocks::GradBlock::Controls::None)
    };
    enum : int32_t { OutputView = 0, GradView = 1 };
    static constexpr int kColors[3] = {Color1, Color2, Color3};
    static constexpr blocks::TintModeBlock kTint{Mode};
    static constexpr blocks::GradBlock kGrad{Grad, blocks::GradBlock::Controls::None};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::list("preset", "Presets", kPresetNames)
            .with(fx::ParamFlag::NotifyOnChange | fx::ParamFlag::RedMark),
        colorGroup("Tint1", "Tint 1", "opacity1", "tint1", {1.0, 0.0, 1.0}),
        colorGroup("Tint2", "Tint 2", "opacity2", "tint2", {1.0, 0.0, 0.0}),
        colorGroup("Tint3", "Tint 3", "opacity3", "tint3", {1.0, 1.0, 0.0}),
        fx::range("opacity", "Opacity", 0, 100, 100),
        blocks::TintModeBlock::rows(50),
        blocks::GradBlock::rows<blocks::GradBlock::Controls::None>(true, false));

    SunsetTwilight() : Effect(&SunsetTwilightOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];

    // The chosen preset; "Custom" for a stored index outside the list.
    int32_t preset() const
    {
        const int32_t p = valueAsInt(PresetList);
        return p > 0 && p < kPresetCount ? p : 0;
    }

    // The ramp's three colours: the preset's or the colour controls, each with its opacity / 100.
    std::array<imaging::RampColor, 3> rampColors() const
    {
        std::array<imaging::RampColor, 3> ramp;
        for (int k = 0; k < 3; ++k) {
            const fx::ColorD c = preset() == 0 ? colorValue(kColors[k]) : kPresets[preset()].colors[k];
            ramp[k] = {c.r, c.g, c.b, valueAsDouble(kColors[k] - 1) / 100.0};
        }
        return ramp;
    }
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, SunsetTwilight::View);
}

// "Custom" enables the three colours; the mode enables "Preserve Highlights" in "HLS".
void parameterChanged(fx::Effect& e, int index)
{
    auto& self = static_cast<SunsetTwilight&>(e);
    if (index == SunsetTwilight::PresetList)
        for (int c : SunsetTwilight::kColors)
            self.params[c].setEnabled(self.preset() == 0);
    SunsetTwilight::kTint.parameterChanged(e, index);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SunsetTwilight&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || fx::showsOriginal(self, SunsetTwilight::View))
        return;
    fx::ImageRef ramp = fx::makeImage(in->width, in->height, 4, in->bytesPerChannel);
    ramp->bounds = in->bounds;
    imaging::makeColorRamp(*ramp, self.rampColors(), SunsetTwilight::kGrad.read(self, *info), rect);
    if (fx::selectedView(self, SunsetTwilight::View) == SunsetTwilight::GradView) {
        imaging::copyRect(*out, *ramp, rect);
        return;
    }
    imaging::tintByImage(*out, rect, *ramp, self.valueAsDouble(SunsetTwilight::Opacity) / 100.0,
                         SunsetTwilight::kTint.mode(self), SunsetTwilight::kTint.highlights(self));
}

} // namespace

const fx::EffectOps SunsetTwilightOps = fx::effectOps<SunsetTwilight>({
    .title = fx::text<"Orvo Sunset/Twilight">,
    .description = fx::text<"Tint a gradiated portion of the image.">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
});

} // namespace orvo
