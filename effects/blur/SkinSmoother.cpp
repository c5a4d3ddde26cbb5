// "SkinSmoother": a blur confined by a luminance selection that spares edges. The blur
// (thousandths of the image height, ganged) applies where the selection keys the picture; an edge
// map (the luminance gradient, blurred by "Blur" and brightened by "Brightness") then brings back
// the unblurred picture along outlines, by "Opacity".

#include "effects/EffectSupport.h"
#include "effects/blocks/BlurBlock.h"
#include "effects/blur/FocusRows.h"
#include "imaging/blur/MaskedBlur.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/matte/ExtractKey.h"
#include "imaging/matte/Selection.h"
#include "imaging/pixel/Lut.h"

#include <cstdint>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Edge", "Original"};
enum View : int32_t { OutputView = 0, SelectionView, EdgeView };
constexpr auto kKey = static_cast<int32_t>(imaging::ExtractOn::Luminance);

// The blur pair of this effect reaches 200 at most.
constexpr fx::ParamRows<3> skinBlurRows()
{
    fx::ParamRows<3> rows = blocks::BlurBlock::rows("Horizontal", "Vertical", "Gang", 5);
    rows[0].maximum = 200;
    rows[1].maximum = 200;
    return rows;
}

struct SkinSmoother : fx::Effect {
    enum : int {
        Input = 0, ViewParam, BlurGroup, BlurX, BlurY, Gang, BlurEnd,
        EdgeGroup, EdgeBrightness, EdgeBlur, EdgeOpacity, EdgeEnd, Matte,
        Count = Matte + blocks::ShortMatteBlock::Count
    };
    static constexpr blocks::BlurBlock kBlur{BlurX};
    static constexpr blocks::ShortMatteBlock kMatte{Matte};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("blur", "Blur"),
        skinBlurRows(),
        fx::groupEnd(),
        fx::group("edge", "Edge"),
        fx::range("EdgeBrightness", "Brightness", 1, 10, 5),
        fx::range("EdgeBlur", "Blur", 0, 100, 3),
        fx::range("EdgeOpacity", "Opacity", 0, 100, 100),
        fx::groupEnd(),
        focus::selectionRows(50, 40, false));

    SkinSmoother() : Effect(&SkinSmootherOps) { fx::declareParameters(*this, own, kParameters); }

    // More records than the embedded table holds.
    fx::Parameter own[Count];

    // The edge blur in pixels along rows and along columns.
    float edgeBlurX(const fx::RenderInfo& info) const
    {
        return info.unitsToPixelsX(static_cast<float>(valueAsDouble(EdgeBlur)));
    }
    float edgeBlurY(const fx::RenderInfo& info) const
    {
        return info.unitsToPixelsY(static_cast<float>(valueAsDouble(EdgeBlur)));
    }

    imaging::SeparableBlur blur;
    imaging::SeparableBlur edgeBlur;
    imaging::Selection selection;
    // t[i] = clamp(trunc(Brightness × i)), per channel width, kept per brightness.
    fx::ChannelTableCache<double> brightness;
};

bool isActive(const fx::Effect& e)
{
    return focus::active(e, SkinSmoother::ViewParam, SkinSmoother::kBlur);
}

void parameterChanged(fx::Effect& e, int index)
{
    SkinSmoother::kBlur.parameterChanged(e, index);
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<SkinSmoother&>(e);
    self.selection.update(SkinSmoother::kMatte.read(self, kKey));
}

// The blur's reach, the selection blur's, and the edge map's: its blur plus the one pixel its
// gradient reads beyond, so that bands join without seams.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    const auto& self = static_cast<const SkinSmoother&>(e);
    const fx::Rect edges = fx::grow(*rect, imaging::blurBorder(self.edgeBlurX(*info), info->passes) + 1,
                                    imaging::blurBorder(self.edgeBlurY(*info), info->passes) + 1);
    *rect = focus::covering(focus::covering(SkinSmoother::kBlur.reach(e, *info, *rect),
                                            SkinSmoother::kMatte.reach(e, *info, *rect)),
                            edges);
}

// The edge map of the input over rect: blurred by the edge blur when it is not 0, brightened when
// the brightness is above 1.
template <class Traits>
fx::ImageRef edgeImage(SkinSmoother& self, const fx::Image& in, const fx::Rect& rect, const fx::RenderInfo& info)
{
    fx::ImageRef edges = imaging::makeScratchImage(in.width, in.height, 1, in.bytesPerChannel);
    imaging::edgeMap(in, *edges, rect);
    if (self.valueAsDouble(SkinSmoother::EdgeBlur) != 0) {
        self.edgeBlur.setAmounts(self.edgeBlurX(info), self.edgeBlurY(info));
        self.edgeBlur.setPasses(info.passes);
        self.edgeBlur.blurRect(*edges, rect);
    }
    const double gain = self.valueAsDouble(SkinSmoother::EdgeBrightness);
    if (gain > 1) {
        using V = typename Traits::value_type;
        const V* table = self.brightness.get<Traits>(gain, [&](V* t) {
            for (int32_t i = 0; i < Traits::tableSize; ++i)
                t[i] = static_cast<V>(i);
            imaging::gainLut(t, gain, true);
        });
        imaging::applyLut(*edges, rect, table);
    }
    return edges;
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SkinSmoother&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || !isActive(self))
        return;
    const int32_t view = fx::selectedView(self, SkinSmoother::ViewParam);
    const double opacity = self.valueAsDouble(SkinSmoother::EdgeOpacity) * 0.01;
    fx::withChannelTraits(in->sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        fx::ImageRef edges;
        if (view == EdgeView || (view == OutputView && opacity > 0))
            edges = edgeImage<Traits>(self, *in, rect, *info);
        if (view == EdgeView) {
            imaging::expandGrey(*edges, *out, rect);
            return;
        }
        const fx::ImageRef matte = self.selection.buildMatte(*in, rect, *info);
        if (view == SelectionView) {
            imaging::expandGrey(*matte, *out, rect);
            return;
        }
        // The blur where the selection is, then the input back along the edges.
        SkinSmoother::kBlur.configure(self.blur, self, *info);
        self.blur.blurRect(*out, rect);
        imaging::maskedMix(*in, *out, *matte, 1.0, *out, rect);
        if (edges)
            imaging::maskedMix(*out, *in, *edges, opacity, *out, rect);
    });
}

} // namespace

const fx::EffectOps SkinSmootherOps = fx::effectOps<SkinSmoother>({
    .title = fx::text<"Orvo Skin Smoother">,
    .description = fx::text<"Selectively adjust blur.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
