// "Polarizer": the colour pipeline of Selective Color applied to the sky. The matte is keyed on blue
// by default; with "Enable" on it is multiplied by a gradient and the opacity, and "ND Brightness"
// darkens under it. Views: "Selection" the extracted matte, "Grad" the gradient, "Sky" the matte in
// use (multiplied while "Enable" is on).

#include "effects/EffectSupport.h"
#include "effects/blocks/GradBlock.h"
#include "effects/blocks/MatteBlock.h"
#include "effects/color/SelectiveColorPipeline.h"
#include "imaging/gradient/Gradient.h"
#include "imaging/matte/Selection.h"
#include "imaging/pixel/Arithmetic.h"

#include <cstddef>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Grad", "Sky", "Original"};
enum View : int32_t { Output = 0, SelectionView = 1, GradView = 2, SkyView = 3 };

using blocks::GradBlock;

// The gradient block's rows with "Opacity" after "Enable"; "Opacity" follows "Enable" like the rows
// after it, and "Enable" starts off.
constexpr fx::ParamRows<GradBlock::Count + 1> gradRows()
{
    const fx::ParamRows<GradBlock::Count> block = GradBlock::rows(false, false);
    fx::ParamRows<GradBlock::Count + 1> rows{};
    std::size_t at = 0;
    for (int row = 0; row < GradBlock::Count; ++row) {
        rows[at++] = block[row];
        if (row == GradBlock::Enable)
            rows[at++] = fx::range("grad_opacity", "Opacity", 0, 100, 100).disabled();
    }
    return rows;
}

struct Polarizer : fx::Effect {
    enum : int {
        Input = 0, ViewParam,
        SkyGroup, Color, SkyEnd = Color + SelectiveColorBlock::Count,
        MatteGroup, Matte, MatteEnd = Matte + blocks::MatteBlock::Count,
        Grad, Enable, Opacity, ND, Direction, Size, UpperLeft, UpperRight, LowerRight, LowerLeft, GradEnd,
        Count
    };
    // The selection's defaults: keyed on blue, a tent over the whole channel around its middle.
    static constexpr imaging::SelectionSettings kMatteDefaults{.extractOn = 6, .position = 0.5f, .range = 0.5f};
    static constexpr SelectiveColorBlock kColor{Color};
    static constexpr blocks::MatteBlock kMatte{Matte};
    // From "ND Brightness" on, the gradient block's rows lie one further down: its geometry and ND
    // are read through a block placed one row later. "Enable" and "Opacity" are read here.
    static constexpr GradBlock kGradAfterOpacity{Grad + 1};
    static constexpr auto kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("cc", "Sky"), SelectiveColorBlock::rows(50, -20), fx::groupEnd(),
        fx::group("matte", "Selection"), blocks::MatteBlock::rows(kMatteDefaults), fx::groupEnd(),
        gradRows());

    fx::Parameter own[Count];
    imaging::Selection selection;
    SelectiveColorPipeline pipeline;

    Polarizer() : Effect(&PolarizerOps) { fx::declareParameters(*this, own, kParameters); }

    static bool enabled(const fx::Effect& e) { return e.valueAsBool(Enable) != 0; }
    // "ND Brightness" / 100. It darkens under the matte in use whether or not "Enable" is on (a
    // stored value keeps working while its control is disabled).
    static double nd(const fx::Effect& e) { return kGradAfterOpacity.nd(e); }
};
static_assert(Polarizer::kParameters.size() == Polarizer::Count);
static_assert(Polarizer::kGradAfterOpacity.at(GradBlock::ND) == Polarizer::ND);
static_assert(Polarizer::kGradAfterOpacity.at(GradBlock::LowerLeft) == Polarizer::LowerLeft);

bool isActive(const fx::Effect& e)
{
    switch (fx::selectedView(e, Polarizer::ViewParam)) {
    case SelectionView:
    case GradView:
    case SkyView: return true;
    case Output: return Polarizer::kColor.read(e).active() || Polarizer::nd(e) > 0;
    default: return false;
    }
}

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Polarizer&>(e);
    self.pipeline.update(Polarizer::kColor.read(self), info->sixteenBit != 0);
    self.selection.update(Polarizer::kMatte.read(self));
}

// The matte block's gang rule; "Enable" enables "Opacity" through the corners exactly when it is on.
void parameterChanged(fx::Effect& e, int index)
{
    Polarizer::kMatte.parameterChanged(e, index);
    if (index == Polarizer::Enable)
        for (int i = Polarizer::Opacity; i <= Polarizer::LowerLeft; ++i)
            e.params[i].setEnabled(Polarizer::enabled(e));
}

// The matte at a pixel depends on its neighbours through the shrink/grow and the blur.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = Polarizer::kMatte.reach(e, *info, *rect);
}

// matte = mul(mul(matte, gradient), k) over rect, k the opacity as a level.
template <class Traits>
void limitByGradient(fx::Image& matte, const fx::Image& gradient, const fx::Rect& r, int32_t k)
{
    using V = typename Traits::value_type;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* m = matte.rowAs<V>(y);
        const V* g = gradient.rowAs<V>(y);
        for (int32_t x = r.left; x < r.right; ++x)
            m[x] = static_cast<V>(imaging::mul<Traits>(imaging::mul<Traits>(m[x], g[x]), k));
    }
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Polarizer&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect))
        return;
    const int32_t view = fx::selectedView(self, Polarizer::ViewParam);
    const bool enable = Polarizer::enabled(self);
    const double nd = Polarizer::nd(self);
    const bool correct = self.pipeline.settings().active();
    if (!isActive(self))
        return;

    // The gradient, in whole-image coordinates: for "Grad", and for the matte while "Enable" is on.
    fx::ImageRef gradient;
    if (view == GradView || (enable && view != SelectionView)) {
        gradient = Polarizer::kGradAfterOpacity.mask(self, *info, *in, rect);
        if (view == GradView) {
            imaging::expandGrey(*gradient, *out, rect);
            return;
        }
    }
    const fx::ImageRef matte = self.selection.buildMatte(*in, rect, *info);
    if (gradient) {
        const double opacity = self.valueAsDouble(Polarizer::Opacity) / 100.0;
        fx::withChannelTraits(in->sixteenBit(), [&](auto traits) {
            using Traits = decltype(traits);
            limitByGradient<Traits>(*matte, *gradient, rect, imaging::truncToChannel<Traits>(opacity * Traits::fullScale));
        });
    }
    if (view == SelectionView || view == SkyView) {
        imaging::expandGrey(*matte, *out, rect);
        return;
    }
    if (correct)
        self.pipeline.blendCorrected(*in, *matte, *out, rect);
    if (nd > 0)
        imaging::ndDarken(*out, *matte, rect, nd);
}

} // namespace

const fx::EffectOps PolarizerOps = fx::effectOps<Polarizer>({
    .title = fx::text<"Orvo Polarizer">,
    .description = fx::text<"Selectively adjust color.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
