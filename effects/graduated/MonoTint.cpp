// "MonoTint": black-and-white film with a coloured taking filter, brightness, contrast and gamma on the
// grey picture, then a gel of one colour over it ("Opacity"), the grey picture's highlights preserved
// by "Preserve Highlights". The tone values are the percentages / 100 in double; the gel takes its
// amounts / 100 in single precision.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorOps.h"
#include "imaging/gels/GelFilter.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct MonoTint : fx::Effect {
    enum : int {
        Input = 0, View,
        BlackAndWhite, Filter, Brightness, Contrast, Gamma, BlackAndWhiteEnd,
        TintGroup, GelColor, GelOpacity, Highlights, TintGroupEnd,
        Count
    };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("bw", "Black and White"),
        fx::list("filter", "Filter", imaging::kBlackAndWhiteFilterLabels),
        fx::range("brightness", "Brightness", -100, 100, 0),
        fx::range("contrast", "Contrast", -100, 100, 0),
        fx::range("gamma", "Gamma", -100, 100, 0),
        fx::groupEnd(),
        fx::group("tint", "Tint"),
        fx::color("gelColor", "Color", 1.0, 128.0 / 255, 63.0 / 255),
        fx::range("gelOpacity", "Opacity", 0, 100, 100),
        fx::range("highlights", "Preserve Highlights", 0, 100, 50),
        fx::groupEnd(),
    };

    MonoTint() : Effect(&MonoTintOps) { fx::declareParameters(*this, table, kParameters); }

    imaging::GelFilter filter;
    // The gel's amounts, / 100 in single precision (read by beginRender).
    float opacity = 0, highlights = 0;
};

bool isActive(const fx::Effect& e)
{
    return fx::selectedView(e, MonoTint::View) == 0;
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<MonoTint&>(e);
    const fx::ColorD c = self.colorValue(MonoTint::GelColor);
    self.filter.setColor(c.r, c.g, c.b);
    self.opacity = static_cast<float>(self.valueAsDouble(MonoTint::GelOpacity) / 100.0);
    self.highlights = static_cast<float>(self.valueAsDouble(MonoTint::Highlights) / 100.0);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<MonoTint&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || !isActive(self) || out->channels != 4 || !out->origin)
        return;
    const fx::Rect rect = fx::clipToImage(info->renderRect, *out);
    imaging::convertToBlackAndWhite(*out, rect, self.valueAsInt(MonoTint::Filter));
    imaging::toneAdjust(*out, rect, 0, 0, tone::fraction(self, MonoTint::Brightness),
                        tone::fraction(self, MonoTint::Contrast), tone::fraction(self, MonoTint::Gamma), 0, 0, 0, false);
    if (self.opacity == 0)
        return;
    // The grey picture before the gel, for the highlights.
    fx::ImageRef grey;
    if (self.highlights > 0) {
        grey = fx::makeImage(out->width, out->height, 4, out->bytesPerChannel);
        imaging::copyRect(*grey, *out, rect);
    }
    self.filter.apply(*out, rect, self.opacity, 0);
    if (grey)
        imaging::preserveHighlights(*grey, *out, rect, self.highlights);
}

} // namespace

const fx::EffectOps MonoTintOps = fx::effectOps<MonoTint>({
    .title = fx::text<"Orvo Mono Tint">,
    .description = fx::text<"Creates the effect of a Night Vision lens.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
