// "DayForNight" (menu "Day for Night"): a daylight picture made to pass for night. The soft-focus mix
// of Soft Effects, then a moonlight gel laid over it (its "Opacity", the mix's own highlights kept
// by "Preserve Highlights"), then a colour corrector (hue, saturation, brightness, contrast, gamma).

#include "effects/diffusion/BlurMix.h"
#include "imaging/gels/GelFilter.h"

namespace orvo {

namespace {

using diffusion::BlurMixBlock;
using diffusion::GradeBlock;

struct DayForNight : fx::Effect {
    enum : int {
        Input = 0, View, Diffusion, Mix, DiffusionEnd = Mix + BlurMixBlock::Count,
        Moonlight, GelColor, GelOpacity, Highlights, MoonlightEnd,
        Grade, Count = Grade + GradeBlock::Count
    };
    static constexpr BlurMixBlock kMix{Mix};
    static constexpr GradeBlock kGrade{Grade};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", diffusion::kBlurMixViews),
        fx::group("diffusion", "Diffusion"),
        BlurMixBlock::rows(),
        fx::groupEnd(),
        fx::group("moonlight", "Moonlight"),
        fx::color("gelColor", "Color", 54.0 / 255, 127.0 / 255, 255.0 / 255),
        fx::range("gelOpacity", "Opacity", 0, 100, 100),
        fx::range("highlights", "Preserve Highlights", 0, 100, 50),
        fx::groupEnd(),
        GradeBlock::rows({.saturation = -40, .brightness = 0, .contrast = 30, .gamma = -15}));

    DayForNight() : Effect(&DayForNightOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    // Kept between tiles: the blur's scratch line, the gel's and the corrector's tables.
    imaging::SeparableBlur blur;
    imaging::GelFilter gel;
    imaging::ColorCorrector corrector;
    // The moonlight amounts of the render, / 100 in single precision.
    float opacity = 0, highlights = 0;

    void configure(bool sixteenBit)
    {
        const fx::ColorD c = colorValue(GelColor);
        gel.setColor(c.r, c.g, c.b);
        opacity = static_cast<float>(valueAsDouble(GelOpacity) / 100.0);
        highlights = static_cast<float>(valueAsDouble(Highlights) / 100.0);
        kGrade.configure(corrector, *this, sixteenBit);
    }
};

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    static_cast<DayForNight&>(e).configure(info->sixteenBit != 0);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<DayForNight&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!diffusion::blurMixTile(self, DayForNight::View, DayForNight::kMix, self.blur, info, &in, &out, &rect))
        return;
    self.configure(out->sixteenBit());
    if (self.opacity != 0) {
        // The highlights come back from the mix as it was before the gel.
        fx::ImageRef unfiltered;
        if (self.highlights > 0) {
            unfiltered = imaging::makeScratchImage(out->width, out->height, 4, out->bytesPerChannel);
            imaging::copyRect(*unfiltered, *out, rect);
        }
        self.gel.apply(*out, rect, self.opacity, 0.0f);
        if (unfiltered)
            imaging::preserveHighlights(*unfiltered, *out, rect, self.highlights);
    }
    if (self.corrector.active())
        self.corrector.applyRect(*out, rect);
}

} // namespace

const fx::EffectOps DayForNightOps = fx::effectOps<DayForNight>({
    .title = fx::text<"Orvo Day for Night">,
    .isActive = diffusion::blurMixIsActive<DayForNight>,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = diffusion::blurMixParameterChanged<DayForNight>,
    .inputRect = diffusion::blurMixInputRect<DayForNight>,
});

} // namespace orvo
