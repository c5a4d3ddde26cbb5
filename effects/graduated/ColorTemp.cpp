// "ColorTemp": a colour-temperature conversion filter from "Source Kelvin" to "Destination Kelvin",
// laid over the picture as a gel (opacity, exposure compensation, highlight preservation) and
// optionally through the gradient, with neutral-density darkening under it. The presets are light
// sources by their temperature. In the host (effect flag HostCreated) choosing one writes its
// temperature into "Destination Kelvin"; elsewhere the chosen preset is the destination and the
// control is enabled only for "Custom". The filter's factors are computed for every tile (they take
// 138 exponentials); its tables are rebuilt only when they change.

#include "effects/EffectSupport.h"
#include "effects/blocks/GradBlock.h"
#include "effects/blocks/PresetValueBlock.h"
#include "imaging/color/ColorTemperature.h"
#include "imaging/gels/GelFilter.h"
#include "imaging/gradient/Gradient.h"

#include <array>

namespace orvo {

namespace {

// The order matches OutputView = 0 and GradView = 1; "Original" is tested through
// fx::showsOriginal.
const char* const kViews[] = {"Output", "Grad", "Original"};

// A preset entry: its menu label and the temperature it stands for.
struct LightSource {
    const char* name;
    double kelvin;
};
// "Custom" stands for "Destination Kelvin"; every other source's temperature ends its name.
constexpr LightSource kSources[] = {
    {"Custom", 3200},
    {"Match Flame (1700K)", 1700},
    {"Candle Flame (1850K)", 1850},
    {"Varnel Lamp (1880K)", 1880},
    {"Tolmach Pentane Lamp (1920K)", 1920},
    {"Standard British Candle (1930K)", 1930},
    {"Sunlight-Sunrise or Sunset (2000K)", 2000},
    {"Incandescent Carbon-4 watts\\candle (2080K)", 2080},
    {"High Pressure Sodium-Lucalox\\Lumalux (2100K)", 2100},
    {"Incandescent Tungsten-1.25 watts\\candle (2400K)", 2400},
    {"Acetylene Lamp  (2415K)", 2415},
    {"40watt-general service  (2650K)", 2650},
    {"Fluorescent-Incandescent  (2700K)", 2700},
    {"75watt-general service  (2820K)", 2820},
    {"100watt-general service  (2900K)", 2900},
    {"Fluorescent-Deluxe Warm White  (2950K)", 2950},
    {"Tungsten-Gas Filled Lamps:200-500W  (2980K)", 2980},
    {"200watt-general service  (2980K)", 2980},
    {"Tungsten-Gas Filled Lamps:1000W  (2990K)", 2990},
    {"Fluorescent-Warm White (3050K)", 3050},
    {"Incandescent-Standard & Tungsten\\Halogen (3200K)", 3200},
    {"CP Gas Filled (3350K)", 3350},
    {"Carbon Arc-225ABrute-Yellow Flame\\YF 101 Filter (3350K)", 3350},
    {"Photoflood (3400K)", 3400},
    {"Fluorescent-White (3500K)", 3500},
    {"Mercury Vapor-Warm Deluxe (3500K)", 3500},
    {"Sunlight-One Hour After Sunrise (3500K)", 3500},
    {"Fluorescent-Natural White (3700K)", 3700},
    {"Metal Halide-Metalarc C (3800K)", 3800},
    {"Clear Aluminum Wire-Filled Flash (3800K)", 3800},
    {"Mercury Vapor-White Deluxe (4000K)", 4000},
    {"Crater of Carbon Arc (4000K)", 4000},
    {"Fluorescent-Deluxe Cool White (4100K)", 4100},
    {"Metal Halide Additive AC Arc-CSI (4200K)", 4200},
    {"Clear Zirconium Wire-Filled Flash (4200K)", 4200},
    {"Fluorescent-Cool White (4300K)", 4300},
    {"Sunlight-Early Morning\\Late Afternoon (4300K)", 4300},
    {"Daylight Blue Photoflood (4800K)", 4800},
    {"Flashcube-Magicube or Flipflash (4950K)", 4950},
    {"White Flame Carbon Arc (5000K)", 5000},
    {"Carbon Arc-225ABrute-White Flame\\Y-1 Filter (5100K)", 5100},
    {"Fluorescent-Design White (5200K)", 5200},
    {"Sunlight-mean noon (5400K)", 5400},
    {"Photographic Daylight (5500K)", 5500},
    {"High Intensity Carbon Arc-sun arc (5500K)", 5500},
    {"Metal Halide Additive AC Arc-HMI (5600K)", 5600},
    {"Metal Halide Additive AC Arc-CID  (5600K)", 5600},
    {"Carbon Arc-225ABrute-White Flame\\No Filter (5800K)", 5800},
    {"Sunlight-Midsummer (5800K)", 5800},
    {"Mercury Vapor-Clear Mercury (5900K)", 5900},
    {"Metal Halide-Multi Arc\\Metal Vapor (5900K)", 5900},
    {"Xenon High Pressure DC Short Arc (6000K)", 6000},
    {"Overcast Sky (6000K)", 6000},
    {"Fluorescent-Daylight (6500K)", 6500},
    {"Average Summer Daylight (6500K)", 6500},
    {"Light Summer Shade (7100K)", 7100},
    {"Average Summer Shade (8000K)", 8000},
    {"Partly Cloudy Sky (8000K)", 8000},
    {"Summer Skylight (9500K)", 9500},
    {"Skylight (12000K)", 12000},
};
// The labels of kSources, in table order, for the "Presets" list.
constexpr auto kSourceNames = fx::itemNames(kSources);
// The preset index is used directly as an index into kSources, so index 0 ("Custom") gives 3200,
// which is the default of both kelvin ranges.
double sourceKelvin(int32_t source) { return kSources[source].kelvin; }

struct ColorTemp : fx::Effect {
    // The enum values are row indices in the order of kParameters; the grad block's rows follow
    // from Grad onward.
    enum : int {
        Input = 0, View,
        Group, Presets, Destination, Source, Opacity, Highlights, Exposure, GroupEnd,
        Grad, Count = Grad + blocks::GradBlock::Count
    };
    enum : int32_t { OutputView = 0, GradView = 1 };
    static constexpr blocks::GradBlock kGrad{Grad};
    // This block links "Presets" to "Destination Kelvin" through sourceKelvin; value() is what
    // renderTile takes as the destination temperature.
    static constexpr blocks::PresetValueBlock kDestination{Presets, Destination, sourceKelvin};
    // Both kelvin ranges span 1300 to 14000 with a default of 3200, so at the defaults source and
    // destination are equal.
    static constexpr fx::ParamRows<Count> kParameters = [] {
        using namespace fx::ParamFlag;
        return fx::join(
            fx::input("input", "Input"),
            fx::list("view", "View", kViews),
            fx::group("Color", "Color Temperature").with(BoxGroup),
            fx::list("presets", "Presets", kSourceNames)
                .with(NotifyOnChange | RedMark | GreenMark),
            fx::range("destKelvin", "Destination Kelvin", 1300, 14000, 3200),
            fx::range("sourceKelvin", "Source Kelvin", 1300, 14000, 3200),
            fx::range("opacity", "Opacity", 0, 100, 100),
            fx::range("highlights", "Preserve Highlights", 0, 100, 50),
            fx::range("exposure", "Exposure Compensation", 0, 100, 0),
            fx::groupEnd().with(BoxGroup),
            blocks::GradBlock::rows(false, false));
    }();

    ColorTemp() : Effect(&ColorTempOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    // The filter is built with DoubleProduct rounding; only its colour changes from tile to tile.
    imaging::GelFilter filter{imaging::GelRounding::DoubleProduct};

};

// Unlike the gels, Opacity is not checked, so the effect is active in every view except
// "Original".
bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, ColorTemp::View);
}

// Each change goes to both blocks: the preset/destination link and the gradient controls.
void parameterChanged(fx::Effect& e, int index)
{
    ColorTemp::kDestination.parameterChanged(e, index);
    ColorTemp::kGrad.parameterChanged(e, index);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<ColorTemp&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || fx::showsOriginal(self, ColorTemp::View))
        return;
    // In the Grad view no filtering happens; the tile shows the gradient mask.
    const bool gradView = fx::selectedView(self, ColorTemp::View) == ColorTemp::GradView;
    if (!gradView) {
        // The factors depend only on the destination and source temperatures. With both at 3200
        // they describe a conversion between equal temperatures.
        const std::array<double, 3> f =
            imaging::temperatureFilter(ColorTemp::kDestination.value(self), self.valueAsDouble(ColorTemp::Source));
        self.filter.setColor(f[0], f[1], f[2]);
        // Percentages become fractions in single precision, so Opacity 100 gives 1.0f and Exposure
        // 25 gives 0.25f.
        auto amount = [&](int i) { return static_cast<float>(self.valueAsDouble(i) / 100.0); };
        self.filter.apply(*out, rect, amount(ColorTemp::Opacity), amount(ColorTemp::Exposure));
    }
    const bool grad = gradView || ColorTemp::kGrad.enabled(self);
    // For example, Preserve Highlights 50 gives 0.5.
    const double highlights = self.valueAsDouble(ColorTemp::Highlights) / 100.0;
    // Without a gradient, highlights are restored directly from the input and the tile is done.
    // With a gradient they are handled through the blend mask below.
    if (!grad) {
        imaging::preserveHighlights(*in, *out, rect, static_cast<float>(highlights));
        return;
    }
    // Checked before the mask is built, which is the costlier part of the gradient path.
    if (info->cancelRequested())
        return;
    const fx::ImageRef gradient = ColorTemp::kGrad.mask(self, *info, *in, rect);
    if (gradView) {
        imaging::expandGrey(*gradient, *out, rect);
        return;
    }
    // The blend mask: the gradient, sparing the picture's highlights when they are preserved.
    fx::ImageRef blend = gradient;
    // When highlights are preserved, the highlight matte of the input is combined with the
    // gradient, weighted by the highlights fraction. At 0 the gradient is used as it is.
    if (highlights > 0) {
        blend = imaging::highlightMatte(*in, rect);
        imaging::maskProduct(*blend, *gradient, *blend, rect, highlights);
    }
    // The output is mixed back toward the input by the blend mask, which limits the filter to the
    // gradient.
    imaging::blendByMask(*in, *out, *blend, *out, rect);
    // ND darkening follows the plain gradient, not the highlight-adjusted blend mask.
    const double nd = ColorTemp::kGrad.nd(self);
    if (nd > 0)
        imaging::ndDarken(*out, *gradient, rect, nd);
}

} // namespace

// No beginRender is registered, because renderTile reads the filter colour and amounts itself.
const fx::EffectOps ColorTempOps = fx::effectOps<ColorTemp>({
    .title = fx::text<"Orvo Color Temperature">,
    .description = fx::text<"ColorTemp.">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
});

} // namespace orvo
