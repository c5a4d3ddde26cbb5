// "UltraContrast": lifts the shadows and lowers the highlights. One signed delta per luminance level
// is added to R, G and B:
//   delta[i] = trunc(((Th[i] - i) / max) Wh[i] (i / max) + ((Ts[i] - i) / max) Ws[i])
// with Ws, Wh the range weights and Ts, Th the tone tables of gamma sGamma / 100 and -hGamma / 100
// (1 / max in single precision). Only the highlight term carries the extra factor i / max.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "imaging/color/ColorPrimitives.h"

#include <array>
#include <vector>

namespace orvo {

namespace {

// View names in list order; the first three line up with the enum below, while "Original" is
// detected through showsOriginal.
const char* const kViews[] = {"Output", "Shadows", "Highlights", "Original"};
enum : int32_t { OutputView = 0, ShadowsView, HighlightsView };

struct UltraContrast : fx::Effect {
    // Group begin and end rows take their own slots, so SGamma is 3 and HGamma 8; these are the
    // indices settings and isActive read.
    enum : int {
        Input = 0, View,
        Shadows, SGamma, SPos, SRange, ShadowsEnd,
        Highlights, HGamma, HPos, HRange, HighlightsEnd,
        Count
    };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        fx::group("shadows", "Shadows", false).with(fx::ParamFlag::BoxGroup),
        fx::range("sGamma", "Shadows", 0, 100, 25),
        fx::range("sPos", "Position", 0, 100, 0),
        fx::range("sRange", "Range", 0, 100, 80),
        fx::groupEnd().with(fx::ParamFlag::BoxGroup),
        fx::group("highlights", "Highlights", false).with(fx::ParamFlag::BoxGroup),
        fx::range("hGamma", "Highlights", 0, 100, 25),
        fx::range("hPos", "Position", 0, 100, 100),
        fx::range("hRange", "Range", 0, 100, 80),
        fx::groupEnd().with(fx::ParamFlag::BoxGroup),
    };

    UltraContrast() : Effect(&UltraContrastOps) { fx::declareParameters(*this, table, kParameters); }

    // sGamma, sPos, sRange, hGamma, hPos, hRange as fractions.
    using Settings = std::array<float, 6>;
    // This order fixes the indices used elsewhere: s[0] shadow gamma, s[1..2] shadow position and
    // range, s[3] highlight gamma, s[4..5] highlight position and range.
    Settings settings() const
    {
        return {tone::percent(*this, SGamma), tone::percent(*this, SPos), tone::percent(*this, SRange),
                tone::percent(*this, HGamma), tone::percent(*this, HPos), tone::percent(*this, HRange)};
    }

    tone::RangeWeights shadowWeights, highlightWeights;
    // Keyed by the whole Settings array, one table per channel width; a change in any of the six
    // values builds a new table.
    fx::ChannelTableCache<Settings, int32_t, int32_t> deltas;
    Settings built{};  // the settings of the last beginRender

    // The delta table of the built settings at the channel width.
    template <class Traits>
    const int32_t* delta()
    {
        // Reads built rather than the live parameters, so every tile uses the values captured in
        // beginRender.
        const Settings& s = built;
        return deltas.get<Traits>(s, [&](int32_t* delta) {
            using V = typename Traits::value_type;
            constexpr int32_t n = Traits::tableSize;
            const float inv = imaging::kInvFullScale<Traits>;
            // Weight tables come from their own caches keyed by position and range, so a change of
            // gamma alone reuses them.
            const V* ws = shadowWeights.get<Traits>(s[1], s[2]);
            const V* wh = highlightWeights.get<Traits>(s[4], s[5]);
            // The tone tables are scratch space, allocated for each build and released when it
            // finishes.
            std::vector<V> ts(n), th(n);
            imaging::buildToneTable<Traits>(ts.data(), 0, 0, s[0]);
            // The highlight gamma is passed with the opposite sign to the shadow gamma.
            imaging::buildToneTable<Traits>(th.data(), 0, 0, -s[3]);
            for (int32_t i = 0; i < n; ++i) {
                // (th[i] - i) × inv is the tone change as a fraction of full scale, and
                // multiplying by the weight level brings it back to levels. The extra i × inv
                // fades the highlight term toward the dark end: at i 0 it is zero whatever the
                // tables hold.
                const float high = static_cast<float>(th[i] - i) * inv * static_cast<float>(wh[i])
                    * (static_cast<float>(i) * inv);
                const float shadow = static_cast<float>(ts[i] - i) * inv * static_cast<float>(ws[i]);
                // The cast truncates toward zero, so a sum of -19.6 gives -19 and 0.9 gives 0.
                delta[i] = static_cast<int32_t>(high + shadow);
            }
        });
    }
};

// Mask views always render; the output view renders only if either gamma is non-zero, since
// position and range alone change nothing there.
bool isActive(const fx::Effect& e)
{
    if (fx::showsOriginal(e, UltraContrast::View))
        return false;
    return fx::selectedView(e, UltraContrast::View) != OutputView || e.valueAsDouble(UltraContrast::SGamma) != 0
        || e.valueAsDouble(UltraContrast::HGamma) != 0;
}

// Captures the settings once per render and builds the delta table for the render's width before
// any tile runs.
void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<UltraContrast&>(e);
    self.built = self.settings();
    fx::withChannelTraits(info->sixteenBit != 0, [&](auto traits) { self.delta<decltype(traits)>(); });
}

template <class Traits>
void addDelta(const fx::Image& in, fx::Image& out, const fx::Rect& rect, const int32_t* delta)
{
    using V = typename Traits::value_type;
    tone::forEachRow<Traits>(in, out, rect, [&](const V* s, V* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
            const int32_t r = fx::storedLevel<Traits>(s[0]), g = fx::storedLevel<Traits>(s[1]), b = fx::storedLevel<Traits>(s[2]);
            // All three channels get the same delta, chosen by the pixel's luma, so a grey pixel
            // stays grey unless clampChannel limits it.
            const int32_t k = delta[imaging::luma<Traits>(r, g, b)];
            d[0] = fx::clampChannel<Traits>(r + k);
            d[1] = fx::clampChannel<Traits>(g + k);
            d[2] = fx::clampChannel<Traits>(b + k);
            // Alpha passes through unchanged.
            d[3] = s[3];
        }
    });
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<UltraContrast&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out))
        return;
    // When the original is shown or the widths differ, this tile leaves out untouched.
    if (fx::showsOriginal(self, UltraContrast::View) || in->bytesPerChannel != out->bytesPerChannel)
        return;
    const int32_t view = fx::selectedView(self, UltraContrast::View);
    // Dispatch follows out's width, not the width beginRender saw, so delta<Traits> may build a
    // table for the other width on first use.
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        // The mask views also take position and range from built, keeping them in step with the
        // output view.
        const auto& s = self.built;
        switch (view) {
        case OutputView:
            addDelta<Traits>(*in, *out, info->renderRect, self.delta<Traits>());
            break;
        case ShadowsView:
            tone::showWeights<Traits>(*in, *out, info->renderRect, self.shadowWeights.get<Traits>(s[1], s[2]),
                                      imaging::luma<Traits>);
            break;
        // Catches HighlightsView; the Original view never gets here because of the check above.
        default:
            tone::showWeights<Traits>(*in, *out, info->renderRect, self.highlightWeights.get<Traits>(s[4], s[5]),
                                      imaging::luma<Traits>);
            break;
        }
    });
}

} // namespace

// No end-of-render hook is registered, so the cached tables stay in the effect object from one
// render to the next.
const fx::EffectOps UltraContrastOps = fx::effectOps<UltraContrast>({
    .title = fx::text<"Orvo Ultra Contrast">,
    .description = fx::text<"Shadows and Highlights.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
