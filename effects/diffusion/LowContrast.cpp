// "LowContrast": lowers contrast from both ends. The shadows are lifted through a fixed shadow curve
// ("Shadow Brightness"), and light is spread from the bright parts ("Light Brightness", "Light
// Spread"): the highlight matte and its blurred copy give a weight e = m + d - 2md / full, which
// picks the edges of the bright areas; the picture weighted by e is blurred and screened back. The
// "Spread" view shows e.

#include "effects/diffusion/MistEffect.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/SplineCurve.h"
#include "imaging/glow/Glow.h"
#include "imaging/pixel/Blend.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/Lut.h"

#include <cmath>
#include <vector>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Spread", "Original"};

// The shadow curve: the natural spline through (0, 1), (0.05, 0.85), (1, 0), tabulated once per
// channel width (trunc(curve(i / full) × full)).
template <class Traits>
const typename Traits::value_type* shadowCurve()
{
    static const std::vector<typename Traits::value_type> table = [] {
        const imaging::CurvePoint points[] = {{0, 1}, {0.05, 0.85}, {1, 0}};
        imaging::SplineCurve curve;
        curve.setPoints(points, 3);
        std::vector<typename Traits::value_type> t(Traits::tableSize);
        imaging::buildCurveTable<Traits>(t.data(), curve);
        return t;
    }();
    return table.data();
}

// The shadow lift of strength c > 0: L[i] = clamp(i + k × S[i] / full) with k = trunc(c × full)
// (limited to full scale, so that a stored value past the slider cannot overflow).
template <class Traits>
void buildShadowLift(typename Traits::value_type* table, double c)
{
    constexpr int32_t full = Traits::fullScale;
    const double scaled = std::trunc(c * full);
    const int32_t k = scaled >= full ? full : static_cast<int32_t>(scaled);
    const typename Traits::value_type* s = shadowCurve<Traits>();
    for (int32_t i = 0; i < Traits::tableSize; ++i)
        table[i] = fx::clampChannel<Traits>(i + k * s[i] / full);
}

struct LowContrast : fx::Effect {
    enum : int {
        Input = 0, View, ContrastGroup, LightBrightness, LightSpread, ShadowBrightness, ContrastGroupEnd,
        Matte, Count = Matte + blocks::ShortMatteBlock::Count
    };
    enum : int32_t { OutputView = 0, SelectionView = 1, SpreadView = 2 };
    static constexpr blocks::ShortMatteBlock kMatte{Matte};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("contrast", "Contrast").with(fx::ParamFlag::BoxGroup),
        fx::range("lightBrightness", "Light Brightness", 0, 800, 125),
        fx::range("lightSpread", "Light Spread", 0, 1000, 200),
        fx::range("shadowBrightness", "Shadow Brightness", 0, 30, 5),
        fx::groupEnd(),
        blocks::ShortMatteBlock::rows(100, 80));

    LowContrast() : Effect(&LowContrastOps) { fx::declareParameters(*this, table, kParameters); }

    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;
    // Kept between tiles so that its scratch line is reused.
    imaging::SeparableBlur blur;
    // The shadow lift per channel width, keyed by its strength.
    fx::ChannelTableCache<double> lift;

    double shadow() const { return valueAsDouble(ShadowBrightness) * 0.01; }
    double light() const { return valueAsDouble(LightBrightness) * 0.01; }
    // "Light Spread" in pixels along rows and along columns.
    float spreadX(const fx::RenderInfo& info) const
    {
        return info.unitsToPixelsX(static_cast<float>(valueAsDouble(LightSpread)));
    }
    float spreadY(const fx::RenderInfo& info) const
    {
        return info.unitsToPixelsY(static_cast<float>(valueAsDouble(LightSpread)));
    }
};

// The light at a pixel is a blur of the weighted picture, whose weight compares the matte with its
// blurred copy: the spread reaches twice, past the matte's own reach.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    const auto& self = static_cast<const LowContrast&>(e);
    const int32_t x = imaging::blurBorder(self.spreadX(*info), info->passes);
    const int32_t y = imaging::blurBorder(self.spreadY(*info), info->passes);
    const fx::Rect matte = LowContrast::kMatte.reach(e, *info, *rect);
    *rect = fx::grow(fx::grow(matte, x, y), x, y);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<LowContrast&>(e);
    diffusion::GlowTile tile;
    if (!diffusion::startGlowTile(self, LowContrast::View, info, &tile))
        return;
    const bool lightens = self.light() > 0;
    if (tile.view == LowContrast::OutputView) {
        const double c = self.shadow();
        if (c > 0)
            fx::withChannelTraits(tile.out->sixteenBit(), [&](auto traits) {
                using Traits = decltype(traits);
                const auto* table = self.lift.get<Traits>(c, [&](auto* t) { buildShadowLift<Traits>(t, c); });
                imaging::applyLut(*tile.out, tile.rect, table);
            });
        if (!lightens)
            return;
    }
    fx::ImageRef matte =
        diffusion::buildGlowMatte(self.selection, self, LowContrast::kMatte, *tile.in, tile.rect, *info);
    if (tile.view == LowContrast::SelectionView) {
        imaging::expandGrey(*matte, *tile.out, tile.rect);
        return;
    }
    // The weight e = m + d - 2md / full (the "Difference" combine, its product in 64 bits) with d the
    // matte blurred by the spread. d is made in the workspace's blurred mask, which the glow below
    // does not use (it spreads the picture), so that the tiles of a render share one block.
    {
        const fx::ImageRef spread =
            self.glowWorkspace.blurredMask.get(matte->width, matte->height, 1, matte->bytesPerChannel);
        spread->copyPixels(*matte);
        self.blur.setAmounts(self.spreadX(*info), self.spreadY(*info));
        self.blur.setPasses(info->passes);
        self.blur.blurRect(*spread, {0, 0, spread->height, spread->width});
        imaging::combineImages(static_cast<int32_t>(imaging::BlendMode::Difference), *spread, *matte);
    }
    if (tile.view == LowContrast::SpreadView) {
        imaging::expandGrey(*matte, *tile.out, tile.rect);
        self.glowWorkspace.releaseAfterLastTile(*info);
        return;
    }
    // The picture weighted by e, blurred by the same spread and screened back untinted with whole
    // passes and a remainder: the glow engine's white Spread Screen with e as its mask.
    imaging::applyGlow(*tile.out, *matte, tile.rect,
                       {.mode = static_cast<int32_t>(imaging::GlowMode::Spread),
                        .blend = static_cast<int32_t>(imaging::GlowBlend::Screen),
                        .brightness = self.light(),
                        .blurX = self.spreadX(*info),
                        .blurY = self.spreadY(*info),
                        .color = fx::ColorD{1, 1, 1},
                        .passes = info->passes},
                       self.glowWorkspace);
    self.glowWorkspace.releaseAfterLastTile(*info);
}

} // namespace

const fx::EffectOps LowContrastOps = fx::effectOps<LowContrast>({
    .title = fx::text<"Orvo Low Contrast">,
    .description = diffusion::mistDescription,
    .renderTile = renderTile,
    .inputRect = inputRect,
});

} // namespace orvo
