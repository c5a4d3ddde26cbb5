#pragma once

// The gel effects: a colour filter or lighting gel from a catalogue over the picture. "Presets" picks a
// gel ("Custom" takes the "Color" parameter), "Opacity" how strongly it is laid over the picture,
// "Exposure Compensation" how much of the lost luminance comes back and "Preserve Highlights" how much
// of the picture's own highlights survive; the "Grad" group restricts the filter to a gradient and may
// darken under it ("ND Brightness"). Twelve effects share this one implementation and differ only in
// a GelConfig: their title, description, the label of the gel group, the catalogue and the default of
// "Preserve Highlights" (effects/gels/GelEffects.cpp).

#include "effects/EffectSupport.h"
#include "effects/blocks/GradBlock.h"
#include "imaging/gels/GelCatalogues.h"
#include "imaging/gels/GelFilter.h"

#include <span>

namespace orvo {

struct GelConfig {
    const char* title;
    const char* description;
    const char* groupLabel;  // "Filters" or "Gels"
    imaging::GelCatalogue catalogue;
    double highlights = 50;  // default of "Preserve Highlights"
};

struct GelEffect : fx::Effect {
    enum : int {
        Input = 0, View,
        Gels, Presets, Color, Opacity, Highlights, Exposure, GelsEnd,
        Grad, Count = Grad + blocks::GradBlock::Count
    };
    enum : int32_t { OutputView = 0, GradView = 1 };  // "Original" is the last
    static constexpr const char* const kViews[] = {"Output", "Grad", "Original"};
    static constexpr blocks::GradBlock grad{Grad};

    // The nineteen rows of a configuration: "Presets" starts at the first gel (so "Color" starts
    // disabled) and "Enable" off.
    static constexpr fx::ParamRows<Count> rows(const GelConfig& c)
    {
        using namespace fx::ParamFlag;
        return fx::join(
            fx::input("input", "Input"),
            fx::list("view", "View", kViews),
            fx::group("Gels", c.groupLabel).with(BoxGroup),
            fx::list("presets", "Presets", c.catalogue.presets.data(), c.catalogue.presetCount(), 1)
                .with(NotifyOnChange | RedMark | GreenMark),
            fx::color("color", "Color", 254.0 / 255, 203.0 / 255, 121.0 / 255).disabled(),
            fx::range("opacity", "Opacity", 0, 100, 100),
            fx::range("highlights", "Preserve Highlights", 0, 100, c.highlights),
            fx::range("exposure", "Exposure Compensation", 0, 100, 0),
            fx::groupEnd().with(BoxGroup),
            blocks::GradBlock::rows(false));
    }

    GelEffect(const fx::EffectOps* ops, std::span<const fx::ParamRow> parameters, const imaging::GelCatalogue& c)
        : Effect(ops), catalogue(c)
    {
        fx::declareParameters(*this, own, parameters);
    }

    // The colour of the chosen gel, or "Color" for "Custom" and for a stored index outside the list.
    fx::ColorD chosenColor() const;

    fx::Parameter own[Count];
    imaging::GelCatalogue catalogue;
    imaging::GelFilter filter;
    // The amounts of the render, / 100 in single precision (read by beginRender).
    float opacity = 0, exposure = 0, highlights = 0;
};

bool gelIsActive(const fx::Effect& e);
void gelBeginRender(fx::Effect& e, fx::RenderInfo* info);
void gelRenderTile(fx::Effect& e, fx::RenderInfo* info);
void gelParameterChanged(fx::Effect& e, int index);

// One gel effect type: the effect's entry table and its configuration.
template <const fx::EffectOps& Ops, const GelConfig& Config>
struct GelInstance : GelEffect {
    static constexpr auto kParameters = GelEffect::rows(Config);
    GelInstance() : GelEffect(&Ops, kParameters, Config.catalogue) {}
};

template <const GelConfig& Config>
const char* gelTitle(fx::Effect*)
{
    return Config.title;
}
template <const GelConfig& Config>
const char* gelDescription(fx::Effect*)
{
    return Config.description;
}

// The entry table of the gel effect registered as Ops with Config.
template <const fx::EffectOps& Ops, const GelConfig& Config>
constexpr fx::EffectOps gelEffectOps()
{
    return fx::effectOps<GelInstance<Ops, Config>>({
        .title = gelTitle<Config>,
        .description = gelDescription<Config>,
        .isActive = gelIsActive,
        .beginRender = gelBeginRender,
        .renderTile = gelRenderTile,
        .parameterChanged = gelParameterChanged,
    });
}

} // namespace orvo
