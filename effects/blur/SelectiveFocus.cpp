// "SelectiveFocus": the picture blurred where a luminance selection keys it. The selection's tent
// around "Position" / 100 with half-width "Range" / 50, blurred by its own "Blur", confines the
// blur (thousandths of the image height, ganged), with soft edges. The title is the menu name
// without its dots, "Orvo Selective Focus".

#include "effects/EffectSupport.h"
#include "effects/blur/FocusRows.h"
#include "effects/blocks/BlurBlock.h"
#include "imaging/blur/MaskedBlur.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/matte/ExtractKey.h"
#include "imaging/matte/Selection.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Original"};
enum View : int32_t { OutputView = 0, SelectionView };
constexpr auto kKey = static_cast<int32_t>(imaging::ExtractOn::Luminance);

struct SelectiveFocus : fx::Effect {
    enum : int {
        Input = 0, ViewParam, BlurGroup, BlurX, BlurY, Gang, BlurEnd, Matte,
        Count = Matte + blocks::ShortMatteBlock::Count
    };
    static constexpr blocks::BlurBlock kBlur{BlurX};
    static constexpr blocks::ShortMatteBlock kMatte{Matte};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("blur", "Blur").with(fx::ParamFlag::BoxGroup),
        blocks::BlurBlock::rows("Horizontal", "Vertical", "Gang", 20),
        fx::groupEnd(),
        focus::selectionRows(100, 80, true));

    SelectiveFocus() : Effect(&SelectiveFocusOps) { fx::declareParameters(*this, table, kParameters); }

    imaging::SeparableBlur blur;
    imaging::Selection selection;
};

bool isActive(const fx::Effect& e)
{
    return focus::active(e, SelectiveFocus::ViewParam, SelectiveFocus::kBlur);
}

void parameterChanged(fx::Effect& e, int index)
{
    SelectiveFocus::kBlur.parameterChanged(e, index);
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<SelectiveFocus&>(e);
    self.selection.update(SelectiveFocus::kMatte.read(self, kKey));
}

// The larger of the blur's and the selection blur's reach on each side.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = focus::covering(SelectiveFocus::kBlur.reach(e, *info, *rect),
                            SelectiveFocus::kMatte.reach(e, *info, *rect));
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SelectiveFocus&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || !isActive(self))
        return;
    const fx::ImageRef matte = self.selection.buildMatte(*in, rect, *info);
    if (fx::selectedView(self, SelectiveFocus::ViewParam) == SelectionView) {
        imaging::expandGrey(*matte, *out, rect);
        return;
    }
    SelectiveFocus::kBlur.configure(self.blur, self, *info);
    imaging::maskedBlurComposite(*out, *matte, rect, self.blur);
}

} // namespace

const fx::EffectOps SelectiveFocusOps = fx::effectOps<SelectiveFocus>({
    .title = fx::text<"Orvo Selective Focus">,
    .description = fx::text<"Selectively adjust blur.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
