// "SelectiveColor": the colour pipeline (hue, saturation, tone, gains, temperature) applied through
// the complete selection group: the corrected colour is blended into the picture by the matte, so
// pixels outside it (matte 0) keep their levels. "Selection" shows the matte as grey.

#include "effects/EffectSupport.h"
#include "effects/blocks/MatteBlock.h"
#include "effects/color/SelectiveColorPipeline.h"
#include "imaging/matte/Selection.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Original"};
enum View : int32_t { Output = 0, SelectionView = 1 };

struct SelectiveColor : fx::Effect {
    enum : int {
        Input = 0, ViewParam,
        ColorGroup, Color, ColorEnd = Color + SelectiveColorBlock::Count,
        MatteGroup, Matte, MatteEnd = Matte + blocks::MatteBlock::Count,
        Count
    };
    // The selection's defaults: a highlight matte, full at white and reaching into the shadows.
    static constexpr imaging::SelectionSettings kMatteDefaults{.position = 1.0f, .range = 1.6f};
    static constexpr SelectiveColorBlock kColor{Color};
    static constexpr blocks::MatteBlock kMatte{Matte};
    static constexpr auto kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("cc", "Color Correct"), SelectiveColorBlock::rows(), fx::groupEnd(),
        fx::group("matte", "Selection"), blocks::MatteBlock::rows(kMatteDefaults), fx::groupEnd());

    fx::Parameter own[Count];
    imaging::Selection selection;
    SelectiveColorPipeline pipeline;

    SelectiveColor() : Effect(&SelectiveColorOps) { fx::declareParameters(*this, own, kParameters); }
};
static_assert(SelectiveColor::kParameters.size() == SelectiveColor::Count);

bool isActive(const fx::Effect& e)
{
    const int32_t view = fx::selectedView(e, SelectiveColor::ViewParam);
    return view == SelectionView || (view == Output && SelectiveColor::kColor.read(e).active());
}

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SelectiveColor&>(e);
    self.pipeline.update(SelectiveColor::kColor.read(self), info->sixteenBit != 0);
    self.selection.update(SelectiveColor::kMatte.read(self));
}

void parameterChanged(fx::Effect& e, int index)
{
    SelectiveColor::kMatte.parameterChanged(e, index);
}

// The matte at a pixel depends on its neighbours through the shrink/grow and the blur.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = SelectiveColor::kMatte.reach(e, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SelectiveColor&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect))
        return;
    const int32_t view = fx::selectedView(self, SelectiveColor::ViewParam);
    if (view != SelectionView && (view != Output || !self.pipeline.settings().active()))
        return;
    const fx::ImageRef matte = self.selection.buildMatte(*in, rect, *info);
    if (view == SelectionView)
        imaging::expandGrey(*matte, *out, rect);
    else
        self.pipeline.blendCorrected(*in, *matte, *out, rect);
}

} // namespace

const fx::EffectOps SelectiveColorOps = fx::effectOps<SelectiveColor>({
    .title = fx::text<"Orvo Selective Color">,
    .description = fx::text<"Selectively adjust color.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
