// "ColorGrad": a graduated colour filter. The gel effect's controls and render over the grad colour
// catalogue, starting at "Custom" with the gradient on and no highlight preservation; its tables
// round as trunc((i / full) × c × full) in double precision from the colour as given (GelRounding::
// Scaled), not as the gels' trunc(i × c).

#include "effects/gels/GelEffect.h"

namespace orvo {

namespace {

struct ColorGrad : GelEffect {
    static constexpr fx::ParamRows<Count> kParameters = [] {
        using namespace fx::ParamFlag;
        const imaging::GelCatalogue& c = imaging::kGradColorGels;
        const imaging::Gel& custom = c.rows[0];
        return fx::join(
            fx::input("input", "Input"),
            fx::list("view", "View", kViews),
            fx::group("filters", "Filters").with(BoxGroup),
            fx::list("presets", "Presets", c.presets.data(), c.presetCount(), 0)
                .with(NotifyOnChange | RedMark | GreenMark),
            fx::color("color", "Color", custom.r, custom.g, custom.b),
            fx::range("opacity", "Opacity", 0, 100, 100),
            fx::range("highlights", "Preserve Highlights", 0, 100, 0),
            fx::range("exposure", "Exposure Compensation", 0, 100, 0),
            fx::groupEnd().with(BoxGroup),
            blocks::GradBlock::rows(true));
    }();

    ColorGrad() : GelEffect(&ColorGradOps, kParameters, imaging::kGradColorGels)
    {
        filter = imaging::GelFilter(imaging::GelRounding::Scaled);
    }
};

} // namespace

const fx::EffectOps ColorGradOps = fx::effectOps<ColorGrad>({
    .title = fx::text<"Orvo Color Grad">,
    .description = fx::text<"ColorGrad.">,
    .isActive = gelIsActive,
    .beginRender = gelBeginRender,
    .renderTile = gelRenderTile,
    .parameterChanged = gelParameterChanged,
});

} // namespace orvo
