// "BlackAndWhite": black-and-white film with a coloured taking filter, then brightness, contrast and
// gamma on the grey image. The three tone values are the percentages / 100 in double, as the tone
// curve takes them.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorOps.h"

namespace orvo {

namespace {

// "Original" is one of these views; when it is chosen, isActive reports false and renderTile
// returns before converting anything.
const char* const kViews[] = {"Output", "Original"};

// The enum values are row indices, so their order must match the order of kParameters.
struct BlackAndWhite : fx::Effect {
    enum : int { Input = 0, View, Filter, Brightness, Contrast, Gamma, Count };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::list("filter", "Filter", imaging::kBlackAndWhiteFilterLabels),
        fx::range("brightness", "Brightness", -100, 100, 0),
        fx::range("contrast", "Contrast", -100, 100, 0),
        fx::range("gamma", "Gamma", -100, 100, 0),
    };

    BlackAndWhite() : Effect(&BlackAndWhiteOps) { fx::declareParameters(*this, table, kParameters); }
};

// Only the view is checked, so with all three tone values at 0 the effect still renders the
// filtered greyscale conversion.
bool isActive(const fx::Effect& e) { return !fx::showsOriginal(e, BlackAndWhite::View); }

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<BlackAndWhite&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, BlackAndWhite::View))
        return;
    // Only four-channel images with an origin are converted; any other layout leaves the output as
    // startTile produced it.
    if (out->channels != 4 || !out->origin)
        return;
    // The filter conversion runs first so that brightness, contrast and gamma work on the grey
    // image, not on the colour one.
    imaging::convertToBlackAndWhite(*out, info->renderRect, self.valueAsInt(BlackAndWhite::Filter));
    // Each tone value is its percentage / 100, so a Contrast of -40 reaches toneAdjust as -0.4;
    // the other slots are passed as 0 or false.
    imaging::toneAdjust(*out, info->renderRect, 0, 0, tone::fraction(self, BlackAndWhite::Brightness),
                        tone::fraction(self, BlackAndWhite::Contrast), tone::fraction(self, BlackAndWhite::Gamma), 0, 0,
                        0, false);
}

} // namespace

const fx::EffectOps BlackAndWhiteOps = fx::effectOps<BlackAndWhite>({
    .title = fx::text<"Orvo Black and White">,
    .description = fx::text<"Creates the effect of a Night Vision lens.">,
    .isActive = isActive,
    .renderTile = renderTile,
});

} // namespace orvo
