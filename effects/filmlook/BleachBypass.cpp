// "BleachBypass": the colour image overlaid with a contrast-shaped grey copy of itself, mixed back
// by Amount, with an optional saturation change before the overlay and a warm/cool shift after it.
// Amount, saturation, contrast and temperature are the percentages / 100 in double.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/color/ColorOps.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/color/FilmProcess.h"

namespace orvo {

namespace {

// "Original" is one of these views; when it is chosen, renderTile returns before any processing.
const char* const kViews[] = {"Output", "Original"};

// The enum values are row indices into kParameters and must stay in the same order.
struct BleachBypass : fx::Effect {
    enum : int { Input = 0, View, Amount, Saturation, Contrast, Temperature, Count };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::range("amount", "Amount", 0, 100, 100).with(fx::ParamFlag::Percent),
        fx::range("saturation", "Saturation", -100, 100, 0),
        fx::range("contrast", "Contrast", -100, 100, 0),
        fx::range("temperature", "Temperature", -100, 100, 0),
    };

    // The tone table of the contrast, per channel width.
    fx::ChannelTableCache<double> contrastTables;

    BleachBypass() : Effect(&BleachBypassOps) { fx::declareParameters(*this, table, kParameters); }

    // The cache is keyed on the contrast fraction and the channel width of Traits; the builder
    // lambda fills a table through buildToneTable, with contrast as the only non-zero tone
    // setting.
    template <class Traits>
    const typename Traits::value_type* toneTable()
    {
        const double contrast = tone::fraction(*this, Contrast);
        return contrastTables.get<Traits>(contrast, [&](typename Traits::value_type* t) {
            imaging::buildToneTable<Traits>(t, 0, contrast, 0);
        });
    }
};

// The table for this render's channel width is built here, so tiles normally find it ready instead
// of each building it.
void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<BleachBypass&>(e);
    fx::withChannelTraits(info->sixteenBit != 0, [&](auto traits) { self.toneTable<decltype(traits)>(); });
}

// With Amount at 0 and Temperature at 0 the effect reports inactive, even if Saturation or
// Contrast are set. With Amount 0 and Temperature 30 it stays active for the warm shift.
bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, BleachBypass::View)
        && (e.valueAsDouble(BleachBypass::Amount) > 0 || e.valueAsDouble(BleachBypass::Temperature) != 0);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<BleachBypass&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, BleachBypass::View))
        return;
    // The overlay needs both images at the same channel width; mixed widths leave the tile
    // untouched.
    if (in->bytesPerChannel != out->bytesPerChannel)
        return;
    // For example, Amount 75 gives 0.75.
    const double amount = tone::fraction(self, BleachBypass::Amount);
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        // The mix fraction becomes an integer weight on the channel's own full scale, so one
        // Amount maps to different integers for 8-bit and 16-bit data.
        const int32_t k = fx::scaleToChannel(amount, Traits::fullScale);
        imaging::bleachBypass<Traits>(*in, *out, info->renderRect, self.toneTable<Traits>(),
                                      tone::fraction(self, BleachBypass::Saturation), k);
    });
    // The warm/cool shift runs after the overlay, and only on four-channel output; with
    // Temperature 0 it is skipped.
    const double t = tone::fraction(self, BleachBypass::Temperature);
    if (t != 0 && out->channels == 4)
        imaging::warmCoolShift(*out, info->renderRect, t);
}

} // namespace

const fx::EffectOps BleachBypassOps = fx::effectOps<BleachBypass>({
    .title = fx::text<"Orvo Bleach Bypass">,
    .description = fx::text<"Tint a gradiated portion of the image.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
