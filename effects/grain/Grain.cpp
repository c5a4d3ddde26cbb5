// "Grain": film grain over the picture, per channel size, amount and softness, its strength
// following the luminance through the film response. Besides "Custom" the preset list offers 27
// grain settings (generic ones and film stocks); in the host (effect flag HostCreated) choosing one
// copies its values into the controls, elsewhere the chosen preset drives the render and the
// controls are disabled. Grain is added to the band being produced, never to its border rows.

#include "effects/EffectSupport.h"
#include "framework/Numeric.h"
#include "imaging/grain/GrainEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct GrainPreset {
    const char* name;
    bool monochrome;
    double size[3];
    double amount[3];
    double softness[3];
};

// Entry 0, "Custom", stands for the parameters themselves.
constexpr GrainPreset kPresets[] = {
    {"Custom", false, {}, {}, {}},
    {"Basic", false, {1.0, 1.0, 1.0}, {15.0, 15.0, 15.0}, {0.0, 0.0, 0.0}},
    {"Basic Monochrome", true, {1.0, 1.0, 1.0}, {25.0, 15.0, 15.0}, {0.0, 0.0, 0.0}},
    {"Big", false, {2.0, 2.0, 2.0}, {50.0, 50.0, 50.0}, {0.0, 0.0, 0.0}},
    {"Big Monochrome", true, {1.5, 2.0, 2.0}, {75.0, 50.0, 50.0}, {0.0, 0.0, 0.0}},
    {"Heavy", false, {1.0, 1.0, 1.0}, {50.0, 50.0, 50.0}, {0.0, 0.0, 0.0}},
    {"Heavy Monochrome", true, {1.0, 1.0, 1.0}, {75.0, 50.0, 50.0}, {0.0, 0.0, 0.0}},
    {"25ASA", false, {1.0, 1.0, 1.0}, {10.0, 10.0, 10.0}, {0.0, 0.0, 0.0}},
    {"5245 50ASA", false, {1.0, 1.0, 1.0}, {10.0, 10.0, 30.0}, {0.1, 0.1, 0.3}},
    {"100ASA", false, {1.0, 1.0, 1.0}, {13.0, 13.0, 13.0}, {0.1, 0.1, 0.3}},
    {"5247 100ASA", false, {1.0, 1.0, 1.0}, {30.0, 30.0, 40.0}, {0.2, 0.2, 0.2}},
    {"5248 100ASA", false, {1.0, 1.0, 1.0}, {22.0, 10.0, 25.0}, {0.1, 0.1, 0.2}},
    {"5254 100ASA", false, {1.0, 1.0, 1.0}, {22.0, 10.0, 25.0}, {0.6, 0.6, 0.6}},
    {"5274 200ASA", false, {1.0, 1.0, 1.0}, {12.0, 15.0, 27.0}, {0.2, 0.1, 0.2}},
    {"5287 200ASA", false, {1.0, 1.0, 1.0}, {50.0, 40.0, 90.0}, {0.3, 0.3, 0.3}},
    {"5293 200ASA", false, {1.0, 1.0, 1.0}, {35.0, 35.0, 55.0}, {0.4, 0.4, 0.4}},
    {"SFX 200", false, {1.0, 1.0, 1.0}, {25.0, 17.0, 35.0}, {0.2, 0.2, 0.3}},
    {"5246 250ASA", false, {1.0, 1.0, 1.0}, {20.0, 16.0, 20.0}, {0.1, 0.2, 0.3}},
    {"5277 320ASA", false, {1.0, 1.0, 1.0}, {15.0, 16.0, 33.0}, {0.1, 0.2, 0.3}},
    {"5294 400ASA", false, {1.0, 1.0, 1.0}, {15.0, 14.0, 30.0}, {0.1, 0.1, 0.2}},
    {"400ASA", false, {1.0, 1.0, 1.0}, {20.0, 20.0, 20.0}, {0.0, 0.0, 0.0}},
    {"5279 500ASA", false, {1.0, 1.0, 1.0}, {22.0, 20.0, 50.0}, {0.1, 0.2, 0.3}},
    {"5284 500ASA", false, {1.0, 1.0, 1.0}, {13.0, 22.0, 43.0}, {0.1, 0.2, 0.3}},
    {"5289 800ASA", false, {1.0, 1.0, 1.0}, {25.0, 25.0, 55.0}, {0.2, 0.2, 0.4}},
    {"5296 500ASA", false, {1.0, 1.0, 1.0}, {25.0, 22.0, 48.0}, {0.1, 0.1, 0.3}},
    {"5298 500ASA", false, {1.0, 1.0, 1.0}, {33.0, 30.0, 70.0}, {0.7, 0.7, 0.8}},
    {"800ASA", false, {1.0, 1.0, 1.0}, {28.0, 28.0, 28.0}, {0.0, 0.0, 0.0}},
    {"1600ASA", false, {1.0, 1.0, 1.0}, {38.0, 38.0, 38.0}, {0.0, 0.0, 0.0}},
};
constexpr int32_t kPresetCount = static_cast<int32_t>(std::size(kPresets));
constexpr auto kPresetNames = fx::itemNames(kPresets);

struct Grain : fx::Effect {
    enum : int {
        Input = 0, View, Preset, Group, Monochrome,
        SizeRed, SizeGreen, SizeBlue,
        AmountRed, AmountGreen, AmountBlue,
        SoftnessRed, SoftnessGreen, SoftnessBlue,
        ResponsePosition, ResponseRange, ResponseMinimum,
        GroupEnd, Count
    };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        fx::list("preset", "Presets", kPresetNames)
            .with(fx::ParamFlag::NotifyOnChange | fx::ParamFlag::GreenMark),
        fx::group("grainGroup", "Grain"),
        fx::boolean("grainMono", "Monochrome", false).notify(),
        fx::range("grainSizeRed", "Red Size", 1, 10, 1).with(fx::ParamFlag::IntegerValued),
        fx::range("grainSizeGrn", "Green Size", 1, 10, 1).with(fx::ParamFlag::IntegerValued),
        fx::range("grainSizeBlu", "Blue Size", 1, 10, 1).with(fx::ParamFlag::IntegerValued),
        fx::range("grainAmountRed", "Red Amount", 0, 100, 25),
        fx::range("grainAmountGrn", "Green Amount", 0, 100, 25),
        fx::range("grainAmountBlu", "Blue Amount", 0, 100, 25),
        fx::range("grainSoftnessRed", "Red Softness", 0, 10, 0, 1),
        fx::range("grainSoftnessGrn", "Green Softness", 0, 10, 0, 1),
        fx::range("grainSoftnessBlu", "Blue Softness", 0, 10, 0, 1),
        fx::range("grainResponsePos", "Response Position", 0, 100, 50),
        fx::range("grainResponseRange", "Response Range", 0, 100, 80),
        fx::range("grainResponseMin", "Response Minimum", 0, 100, 20),
        fx::groupEnd(),
    };

    fx::Parameter own[Count];
    imaging::GrainEngine engine;
    bool original = false;  // the view beginRender found

    Grain() : Effect(&GrainOps) { fx::declareParameters(*this, own, kParameters); }

    bool hostCreated() const { return flags & fx::EffectFlag::HostCreated; }
    // The chosen preset; a stored index outside the list counts as "Custom".
    int32_t preset() const
    {
        const int32_t p = valueAsInt(Preset);
        return p > 0 && p < kPresetCount ? p : 0;
    }
    // Outside the host a chosen preset, not the controls, drives the render.
    const GrainPreset* drivingPreset() const
    {
        return !hostCreated() && preset() != 0 ? &kPresets[preset()] : nullptr;
    }

    // The values a render uses: the controls, or the driving preset's sizes, amounts and softness.
    imaging::GrainSettings settings() const
    {
        const GrainPreset* p = drivingPreset();
        imaging::GrainSettings s;
        for (int c = 0; c < 3; ++c) {
            s.size[c] = p ? p->size[c] : valueAsDouble(SizeRed + c);
            s.amount[c] = p ? p->amount[c] : valueAsDouble(AmountRed + c);
            s.softness[c] = p ? p->softness[c] : valueAsDouble(SoftnessRed + c);
        }
        s.position = valueAsDouble(ResponsePosition);
        s.range = valueAsDouble(ResponseRange);
        s.minimum = valueAsDouble(ResponseMinimum);
        return s;
    }
    bool monochrome() const
    {
        const GrainPreset* p = drivingPreset();
        return p ? p->monochrome : valueAsBool(Monochrome) != 0;
    }

    // Writes a preset into the controls, marked changed.
    void copyPreset(const GrainPreset& p)
    {
        params[Monochrome].boolean.current = p.monochrome ? 1 : 0;
        params[Monochrome].orFlags(fx::ParamFlag::Dirty);
        for (int c = 0; c < 3; ++c) {
            const double values[3] = {p.size[c], p.amount[c], p.softness[c]};
            const int first[3] = {SizeRed, AmountRed, SoftnessRed};
            for (int k = 0; k < 3; ++k) {
                fx::Parameter& param = params[first[k] + c];
                param.range.current = values[k];
                param.orFlags(fx::ParamFlag::Dirty);
            }
        }
    }
};

bool isActive(const fx::Effect& e)
{
    const auto& self = static_cast<const Grain&>(e);
    if (fx::showsOriginal(self, Grain::View))
        return false;
    // What beginRender hands the engine as its anyAmount, read from the current values.
    const imaging::GrainSettings s = self.settings();
    return s.amount[0] > 0 || s.amount[1] > 0 || s.amount[2] > 0;
}

// A preset chosen in the host is copied into the controls. The controls are editable in the host
// or with "Custom"; green and blue ones only for colour grain.
void parameterChanged(fx::Effect& e, int index)
{
    auto& self = static_cast<Grain&>(e);
    if (index != Grain::Preset && index != Grain::Monochrome)
        return;
    const int32_t preset = self.preset();
    if (index == Grain::Preset && self.hostCreated() && preset != 0)
        self.copyPreset(kPresets[preset]);
    const bool editable = self.hostCreated() || preset == 0;
    const bool colour = editable && !self.valueAsBool(Grain::Monochrome);
    for (int i : {Grain::SizeGreen, Grain::SizeBlue, Grain::AmountGreen, Grain::AmountBlue, Grain::SoftnessGreen,
                  Grain::SoftnessBlue})
        self.params[i].setEnabled(colour);
    for (int i : {Grain::Monochrome, Grain::SizeRed, Grain::AmountRed, Grain::SoftnessRed, Grain::ResponsePosition,
                  Grain::ResponseRange, Grain::ResponseMinimum})
        self.params[i].setEnabled(editable);
}

// One side's reach: ceil(scale * size) pixels, saturating.
int32_t reach(double scale, double size)
{
    const double r = std::ceil(scale * size);
    return r > 0 ? fx::truncToInt32(r) : 0;
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    const imaging::GrainSettings s = static_cast<const Grain&>(e).settings();
    // The largest size, not below 0 (NaN counts as 0).
    double largest = 0;
    for (double size : s.size)
        largest = std::max(largest, size);
    *rect = fx::grow(*rect, reach(info->scaleX, largest), reach(largest, info->scaleY));
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<Grain&>(e);
    self.engine.set(self.settings());
    self.original = fx::showsOriginal(self, Grain::View);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Grain&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || self.original)
        return;
    self.engine.setScale(info->scaleX, info->scaleY);
    self.engine.setPasses(info->passes);
    self.engine.render(*out, producedBand(*info, *out, info->renderRect), *info, self.monochrome());
}

} // namespace

const fx::EffectOps GrainOps = fx::effectOps<Grain>({
    .title = fx::text<"Orvo Grain">,
    .description = fx::text<"Add film grain">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
