// "DualTint": two tints laid along the gradient, Tint 1 at its strong end and Tint 2 at its weak end,
// each with its own opacity, mode and highlight preservation. With one opacity at 0 only the other tint
// is laid, through its end of the gradient; with both at 0 the picture stays as it is.

#include "effects/EffectSupport.h"
#include "effects/blocks/GradBlock.h"
#include "effects/blocks/TintModeBlock.h"
#include "imaging/gradient/Gradient.h"
#include "imaging/gradient/Tint.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Grad", "Original"};

// One tint group: opacity, colour, mode and "Preserve Highlights", keys numbered by the group.
constexpr fx::ParamRows<6> tintGroup(const char* key, const char* label, const char* opacity, const char* color,
                                     fx::ColorD c, const char* mode, const char* highlights)
{
    using fx::ParamFlag::BoxGroup;
    return fx::join(fx::group(key, label).with(BoxGroup),
                    fx::range(opacity, "Opacity", 0, 100, 100),
                    fx::color(color, "Color", c.r, c.g, c.b),
                    blocks::TintModeBlock::rows(50, mode, highlights),
                    fx::groupEnd().with(BoxGroup));
}

struct DualTint : fx::Effect {
    enum : int {
        Input = 0, View,
        Tint1, Opacity1, Color1, Mode1, Highlights1, Tint1End,
        Tint2, Opacity2, Color2, Mode2, Highlights2, Tint2End,
        Grad, Count = Grad + blocks::GradBlock::count(blocks::GradBlock::Controls::None)
    };
    enum : int32_t { OutputView = 0, GradView = 1 };
    static constexpr blocks::TintModeBlock kTints[2] = {{Mode1}, {Mode2}};
    static constexpr blocks::GradBlock kGrad{Grad, blocks::GradBlock::Controls::None};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        tintGroup("Tint1", "Tint 1", "opacity1", "tint1", {0.0, 0.0, 1.0}, "tint1mode", "highlights1"),
        tintGroup("Tint2", "Tint 2", "opacity2", "tint2", {1.0, 0.6, 0.39}, "tint2mode", "highlights2"),
        blocks::GradBlock::rows<blocks::GradBlock::Controls::None>(true));

    DualTint() : Effect(&DualTintOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];

    // Tint k (0 or 1) over rect, through the mask when one is given.
    void tint(int k, fx::Image& image, const fx::Rect& rect, const fx::Image* mask) const
    {
        const int first = k == 0 ? Opacity1 : Opacity2;
        const fx::ColorD color = colorValue(first + 1);
        const double opacity = valueAsDouble(first) / 100.0;
        const imaging::TintMode mode = kTints[k].mode(*this);
        const double highlights = kTints[k].highlights(*this);
        if (mask)
            imaging::tintByColorMasked(image, *mask, rect, color, opacity, mode, highlights);
        else
            imaging::tintByColor(image, rect, color, opacity, mode, highlights);
    }
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, DualTint::View);
}

void parameterChanged(fx::Effect& e, int index)
{
    for (const blocks::TintModeBlock& t : DualTint::kTints)
        t.parameterChanged(e, index);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<DualTint&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || fx::showsOriginal(self, DualTint::View))
        return;
    fx::ImageRef mask = DualTint::kGrad.mask(self, *info, *in, rect);
    if (fx::selectedView(self, DualTint::View) == DualTint::GradView) {
        imaging::expandGrey(*mask, *out, rect);
        return;
    }
    const bool first = self.valueAsDouble(DualTint::Opacity1) > 0;
    const bool second = self.valueAsDouble(DualTint::Opacity2) > 0;
    if (first && second) {
        // Tint 1 on a copy, Tint 2 on the output, mixed by the inverted gradient: its full end
        // (the gradient's weak end) is Tint 2, its zero end Tint 1; the alpha is the output's.
        fx::ImageRef tinted1 = fx::makeImage(out->width, out->height, 4, out->bytesPerChannel);
        tinted1->bounds = out->bounds;
        imaging::copyRect(*tinted1, *out, rect);
        self.tint(0, *tinted1, rect, nullptr);
        imaging::invertMatte(*mask, rect);
        self.tint(1, *out, rect, nullptr);
        imaging::blendByMask(*tinted1, *out, *mask, *out, rect);
    } else if (first) {
        self.tint(0, *out, rect, mask.get());
    } else if (second) {
        imaging::invertMatte(*mask, rect);
        self.tint(1, *out, rect, mask.get());
    }
}

} // namespace

const fx::EffectOps DualTintOps = fx::effectOps<DualTint>({
    .title = fx::text<"Orvo Dual Tint">,
    .description = fx::text<"Tint a gradiated portion of the image.">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
});

} // namespace orvo
