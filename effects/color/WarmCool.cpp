// "WarmCool": one slider that trades red for blue. x = Temperature / 100; B is scaled by 1 + x and
// R by 1 - x (warmCoolShift), G and A are kept.

#include "effects/EffectSupport.h"
#include "imaging/color/ColorOps.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct WarmCool : fx::Effect {
    enum : int { Input = 0, View, Temperature, Count };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::range("temperature", "Temperature", -100, 100, 0),
    };

    WarmCool() : Effect(&WarmCoolOps) { fx::declareParameters(*this, table, kParameters); }

    // The percentage as a fraction, in single precision.
    float amount() const { return static_cast<float>(valueAsDouble(Temperature)) / 100.0f; }
};

bool isActive(const fx::Effect& e)
{
    const auto& self = static_cast<const WarmCool&>(e);
    return !fx::showsOriginal(self, WarmCool::View) && self.valueAsDouble(WarmCool::Temperature) != 0;
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<WarmCool&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, WarmCool::View))
        return;
    imaging::warmCoolShift(*out, info->renderRect, self.amount());
}

} // namespace

const fx::EffectOps WarmCoolOps = fx::effectOps<WarmCool>({
    .title = fx::text<"Orvo Warm/Cool">,
    .description = fx::text<"Adjusts the color temperature.">,
    .isActive = isActive,
    .renderTile = renderTile,
});

} // namespace orvo
