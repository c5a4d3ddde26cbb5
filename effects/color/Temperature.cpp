// "Temperature": temperature, cyan/magenta and brightness for the whole image and for each of the
// shadows, midtones and highlights, through the colour corrector's master and range settings. With
// t = temperature / 100 and m = cyan-magenta / 100 the gains are R (1 - t)(1 + m) - 1, G -m and
// B (1 + t)(1 + |m|) - 1. The three range groups share the keys "Spos" and "Srange"; they are told
// apart by their position in the table.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "imaging/color/ColorCorrector.h"

#include <array>
#include <cmath>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Shadows", "Midtones", "Highlights", "Original"};
enum : int32_t { OutputView = 0, ShadowsView };

// Offsets inside a range group (after its GroupBegin).
enum : int { Pos = 0, Span, Temp, CyanMagenta, Bright, RangeGroupSize };

// A range group: position and range under the shared keys, then its own three sliders.
constexpr fx::ParamRows<RangeGroupSize + 2> rangeGroup(const char* key, const char* label, double position,
                                                       double range, const char* temp, const char* cyanMagenta,
                                                       const char* bright)
{
    return {fx::group(key, label, false).with(fx::ParamFlag::RedMark),
            fx::range("Spos", "Position", 0, 100, position),
            fx::range("Srange", "Range", 0, 100, range),
            fx::range(temp, "Temperature", -100, 100, 0),
            fx::range(cyanMagenta, "Cyan/Magenta", -100, 100, 0),
            fx::range(bright, "Brightness", -100, 100, 0),
            fx::groupEnd()};
}

struct Temperature : fx::Effect {
    enum : int {
        Input = 0, View,
        Master, MasterTemp, MasterCyanMagenta, MasterBright, MasterEnd,
        Shadows, ShadowsEnd = Shadows + RangeGroupSize + 1,
        Midtones, MidtonesEnd = Midtones + RangeGroupSize + 1,
        Highlights, HighlightsEnd = Highlights + RangeGroupSize + 1,
        Count
    };
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        fx::group("master", "Master", false).with(fx::ParamFlag::RedMark),
        fx::range("temperature", "Temperature", -100, 100, 0),
        fx::range("cyanMagenta", "Cyan/Magenta", -100, 100, 0),
        fx::range("brightness", "Brightness", -100, 100, 0),
        fx::groupEnd(),
        rangeGroup("shadows", "Shadows", 0, 80, "Stemperature", "ScyanMagenta", "Sbrightness"),
        rangeGroup("midtones", "Midtones", 50, 40, "Mtemperature", "McyanMagenta", "Mbrightness"),
        rangeGroup("highlights", "Highlights", 100, 80, "Htemperature", "HcyanMagenta", "Hbrightness"));

    Temperature() : Effect(&TemperatureOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    imaging::ColorCorrector corrector;
    // The settings the corrector's tables were last built from: master (3), then per range 5.
    std::array<float, 18> built{};
    int builtWidth = 0;
};

struct Gains {
    float r, g, b;
};

// The channel gains of a temperature t and cyan/magenta m (both fractions).
Gains gainsOf(float t, float m)
{
    return {(1 - t) * (1 + m) - 1, (1 - m) - 1, (1 + t) * (1 + std::fabs(m)) - 1};
}

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, Temperature::View);
}

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Temperature&>(e);
    std::array<float, 18> now{};
    now[0] = tone::percent(self, Temperature::MasterTemp);
    now[1] = tone::percent(self, Temperature::MasterCyanMagenta);
    now[2] = tone::percent(self, Temperature::MasterBright);
    const int starts[] = {Temperature::Shadows + 1, Temperature::Midtones + 1, Temperature::Highlights + 1};
    for (int k = 0; k < 3; ++k)
        for (int f = 0; f < RangeGroupSize; ++f)
            now[3 + 5 * k + f] = tone::percent(self, starts[k] + f);
    const int width = info->sixteenBit ? 16 : 8;
    if (now == self.built && width == self.builtWidth)
        return;

    imaging::ColorCorrector& cc = self.corrector;
    const Gains master = gainsOf(now[0], now[1]);
    cc.setMaster(now[2], 0, 0, master.r, master.g, master.b);
    using Setter = void (imaging::ColorCorrector::*)(float, float, float, float, float, float, float, float);
    const Setter setters[] = {&imaging::ColorCorrector::setShadows, &imaging::ColorCorrector::setMidtones,
                              &imaging::ColorCorrector::setHighlights};
    for (int k = 0; k < 3; ++k) {
        const float* r = now.data() + 3 + 5 * k;
        const Gains g = gainsOf(r[Temp], r[CyanMagenta]);
        (cc.*setters[k])(r[Bright], 0, 0, g.r, g.g, g.b, r[Pos], r[Span]);
    }
    cc.setActive(true);
    cc.setTablesOnly(false);
    cc.rebuildTables(info->sixteenBit != 0);
    self.built = now;
    self.builtWidth = width;
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Temperature&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out))
        return;
    if (out->channels != 4 || !out->origin || fx::showsOriginal(self, Temperature::View))
        return;
    const int32_t view = fx::selectedView(self, Temperature::View);
    if (view == OutputView)
        self.corrector.applyRect(*out, info->renderRect);
    else
        self.corrector.maskRect(*out, info->renderRect, view - ShadowsView);
}

} // namespace

const fx::EffectOps TemperatureOps = fx::effectOps<Temperature>({
    .title = fx::text<"Orvo Temperature">,
    .description = fx::text<"Color temperature adjustment">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
