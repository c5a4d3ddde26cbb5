// "CenterSpot": the picture blurred around a sharp radial spot. The spot matte is 0 at the
// "Position" point and reaches full at half the image's smaller side times "Size" / 100; the blur
// (thousandths of the image height, ganged) shows where the matte is, with soft edges.

#include "effects/EffectSupport.h"
#include "effects/blur/FocusRows.h"
#include "effects/blocks/BlurBlock.h"
#include "imaging/blur/MaskedBlur.h"
#include "imaging/blur/SeparableBlur.h"

#include <algorithm>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Spot", "Original"};
enum View : int32_t { OutputView = 0, SpotView };

struct CenterSpot : fx::Effect {
    enum : int {
        Input = 0, ViewParam, BlurGroup, BlurX, BlurY, Gang, BlurEnd, SpotGroup, Position, Size, SpotEnd, Count
    };
    static constexpr blocks::BlurBlock kBlur{BlurX};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("blur", "Blur").with(fx::ParamFlag::BoxGroup),
        blocks::BlurBlock::rows("Horizontal", "Vertical", "Gang", 20),
        fx::groupEnd(),
        fx::group("spot", "Spot").with(fx::ParamFlag::BoxGroup),
        fx::point("pos", "Position", 0, 0),
        fx::range("size", "Size", 1, 500, 100),
        fx::groupEnd());

    CenterSpot() : Effect(&CenterSpotOps) { fx::declareParameters(*this, table, kParameters); }

    // The spot of a render. A stored size below the dialog's least (0 would divide by zero) or NaN
    // counts as that least, 1.
    imaging::SpotSettings spot(const fx::RenderInfo& info) const
    {
        const fx::Point centre = pointInPixels(Position, info.imageWidth, info.imageHeight);
        const double size = valueAsDouble(Size);
        const double aspect = info.fieldMode == 0 ? info.pixelAspect / (info.scaleX / info.scaleY)
                                                  : static_cast<double>(info.pixelAspect);
        return {.centerX = centre.x,
                .centerY = centre.y,
                .diameter = std::min(info.imageWidth, info.imageHeight),
                .aspect = aspect,
                .size = (size >= 1 ? size : 1.0) * 0.01};
    }

    imaging::SeparableBlur blur;
    // Kept while the image, the spot and the tile's corner stay the same.
    imaging::SpotMatteCache matte;
};

bool isActive(const fx::Effect& e)
{
    return focus::active(e, CenterSpot::ViewParam, CenterSpot::kBlur);
}

void parameterChanged(fx::Effect& e, int index)
{
    CenterSpot::kBlur.parameterChanged(e, index);
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = CenterSpot::kBlur.reach(e, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<CenterSpot&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || !isActive(self))
        return;
    const fx::Image& matte = self.matte.get(in->width, in->height, in->sixteenBit(), self.spot(*info),
                                            {in->bounds.left, in->bounds.top});
    if (fx::selectedView(self, CenterSpot::ViewParam) == SpotView) {
        imaging::expandGrey(matte, *out, rect);
        return;
    }
    CenterSpot::kBlur.configure(self.blur, self, *info);
    imaging::maskedBlurComposite(*out, matte, rect, self.blur);
}

} // namespace

const fx::EffectOps CenterSpotOps = fx::effectOps<CenterSpot>({
    .title = fx::text<"Orvo Center Spot">,
    .description = fx::text<"Selectively adjust blur.">,
    .isActive = isActive,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
