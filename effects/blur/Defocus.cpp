// "Defocus": a blur in linear light, as a lens out of focus spreads light: the picture is decoded to
// 16-bit linear light, blurred by the horizontal and vertical amounts (thousandths of the image
// height, the vertical one following while ganged) and encoded back with a bloom gain that lifts
// the colour channels.

#include "effects/EffectSupport.h"
#include "effects/blocks/BlurBlock.h"
#include "imaging/blur/Defocus.h"
#include "imaging/blur/SeparableBlur.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct Defocus : fx::Effect {
    enum : int { Input = 0, View, HBlur, VBlur, Gang, Bloom, Count };
    static constexpr blocks::BlurBlock kBlur{HBlur};
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        fx::range("hblur", "Horizontal Blur", 0, 1000, 20).notify(),
        fx::range("vblur", "Vertical Blur", 0, 1000, 20).notify().disabled(),
        fx::boolean("gang", "Gang", true).notify(),
        fx::range("boost", "Bloom", 0, 500, 0),
    };

    Defocus() : Effect(&DefocusOps) { fx::declareParameters(*this, table, kParameters); }

    // The bloom gain k = Bloom × 0.01.
    double bloom() const { return valueAsDouble(Bloom) * 0.01; }

    imaging::SeparableBlur blur;
    // Keeps the encode tables with the bloom folded in, per channel width.
    imaging::Defocus defocus;
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, Defocus::View);
}

void parameterChanged(fx::Effect& e, int index)
{
    Defocus::kBlur.parameterChanged(e, index);
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = Defocus::kBlur.reach(e, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Defocus&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || !isActive(self))
        return;
    Defocus::kBlur.configure(self.blur, self, *info);
    self.defocus.render(*out, info->renderRect, self.blur, self.bloom());
}

} // namespace

const fx::EffectOps DefocusOps = fx::effectOps<Defocus>({
    .title = fx::text<"Orvo Defocus">,
    .description = fx::text<"Film defocus">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
