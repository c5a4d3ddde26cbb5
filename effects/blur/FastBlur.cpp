// "FastBlur": a plain separable blur of the whole picture, horizontal and vertical amounts in
// thousandths of the image height, the vertical one following the horizontal one while ganged.

#include "effects/EffectSupport.h"
#include "effects/blocks/BlurBlock.h"
#include "imaging/blur/SeparableBlur.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct FastBlur : fx::Effect {
    enum : int { Input = 0, View, BlurX, BlurY, Gang, Count };
    static constexpr blocks::BlurBlock kBlur{BlurX};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        blocks::BlurBlock::rows("Horizontal Blur", "Vertical Blur", "Gang", 20));

    FastBlur() : Effect(&FastBlurOps) { fx::declareParameters(*this, table, kParameters); }

    // Kept between tiles so that its scratch line is reused.
    imaging::SeparableBlur blur;
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, FastBlur::View) && FastBlur::kBlur.any(e);
}

void parameterChanged(fx::Effect& e, int index)
{
    FastBlur::kBlur.parameterChanged(e, index);
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = FastBlur::kBlur.reach(e, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<FastBlur&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || !isActive(self))
        return;
    FastBlur::kBlur.configure(self.blur, self, *info);
    self.blur.blurRect(*out, info->renderRect);
}

} // namespace

const fx::EffectOps FastBlurOps = fx::effectOps<FastBlur>({
    .title = fx::text<"Orvo Fast Blur">,
    .description = fx::text<"Blur images.">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
