// "SelectiveSaturation": saturation for the shadows, midtones and highlights. Each range's amount is
// weighted by the range weight at the pixel's luminance Y; the summed factor v moves every colour
// channel away from (or toward) Y: c' = clamp(trunc(v (c - Y) + c)). Since v depends on Y alone it
// is tabulated per level.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "imaging/color/ColorPrimitives.h"

#include <algorithm>
#include <array>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Shadows", "Midtones", "Highlights", "Original"};
enum : int32_t { OutputView = 0, ShadowsView };

// Offsets inside a range group (after its GroupBegin): saturation, position, range.
enum : int { Sat = 0, Pos, Span, GroupSize };

// A range group: its saturation, position and range.
constexpr fx::ParamRows<GroupSize + 2> rangeGroup(const char* key, const char* label, const char* sat,
                                                  const char* pos, const char* span, double position, double range)
{
    return {fx::group(key, label, false),
            fx::range(sat, "Saturation", -100, 100, 0),
            fx::range(pos, "Position", 0, 100, position),
            fx::range(span, "Range", 0, 100, range),
            fx::groupEnd()};
}

struct SelectiveSaturation : fx::Effect {
    enum : int {
        Input = 0, View,
        Shadows, ShadowsEnd = Shadows + GroupSize + 1,
        Midtones, MidtonesEnd = Midtones + GroupSize + 1,
        Highlights, HighlightsEnd = Highlights + GroupSize + 1,
        Count
    };
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        rangeGroup("Shadows", "Shadows", "sSat", "sPos", "sRange", 0, 80),
        rangeGroup("midtones", "Midtones", "mSat", "mPos", "mRange", 50, 40),
        rangeGroup("highlights", "Highlights", "hSat", "hPos", "hRange", 100, 80));
    static constexpr int kGroups[3] = {Shadows + 1, Midtones + 1, Highlights + 1};

    // More than the embedded records.
    fx::Parameter own[Count];

    SelectiveSaturation() : Effect(&SelectiveSaturationOps) { fx::declareParameters(*this, own, kParameters); }

    // Saturation, position and range of each range as fractions.
    using Settings = std::array<float, 9>;
    Settings settings() const
    {
        Settings s{};
        for (int k = 0; k < 3; ++k)
            for (int f = 0; f < GroupSize; ++f)
                s[3 * k + f] = tone::percent(*this, kGroups[k] + f);
        return s;
    }

    tone::RangeWeights weights[3];
    // v per luminance level, in extended precision.
    fx::ChannelTableCache<Settings, long double, long double> factors;
    Settings built{};  // the settings of the last beginRender

    template <class Traits>
    const typename Traits::value_type* weightTable(int k)
    {
        return weights[k].get<Traits>(built[3 * k + Pos], built[3 * k + Span]);
    }

    // The factor table of the built settings at the channel width.
    template <class Traits>
    const long double* factor()
    {
        return factors.get<Traits>(built, [&](long double* v) {
            constexpr long double inv = 1.0L / Traits::fullScale;
            std::fill(v, v + Traits::tableSize, 0.0L);
            for (int k = 0; k < 3; ++k) {
                const float amount = built[3 * k + Sat];
                const auto* w = weightTable<Traits>(k);
                for (int32_t i = 0; i < Traits::tableSize; ++i)
                    v[i] += amount * (w[i] * inv);
            }
        });
    }
};

bool isActive(const fx::Effect& e)
{
    const auto& self = static_cast<const SelectiveSaturation&>(e);
    if (fx::showsOriginal(self, SelectiveSaturation::View))
        return false;
    if (fx::selectedView(self, SelectiveSaturation::View) != OutputView)
        return true;
    const auto s = self.settings();
    return s[Sat] != 0 || s[3 + Sat] != 0 || s[6 + Sat] != 0;
}

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SelectiveSaturation&>(e);
    self.built = self.settings();
    fx::withChannelTraits(info->sixteenBit != 0, [&](auto traits) { self.factor<decltype(traits)>(); });
}

// trunc(x) limited to the channel range, taken in the extended precision x was computed in.
template <class Traits>
typename Traits::value_type truncExtended(long double x)
{
    if (!(x > 0))
        return 0;
    if (x >= Traits::fullScale)
        return static_cast<typename Traits::value_type>(Traits::fullScale);
    return static_cast<typename Traits::value_type>(x);
}

template <class Traits>
void saturate(const fx::Image& in, fx::Image& out, const fx::Rect& rect, const long double* factor)
{
    using V = typename Traits::value_type;
    tone::forEachRow<Traits>(in, out, rect, [&](const V* s, V* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
            const int32_t r = fx::storedLevel<Traits>(s[0]), g = fx::storedLevel<Traits>(s[1]), b = fx::storedLevel<Traits>(s[2]);
            const int32_t y = imaging::luma<Traits>(r, g, b);
            const long double v = factor[y];
            d[0] = truncExtended<Traits>(v * (r - y) + r);
            d[1] = truncExtended<Traits>(v * (g - y) + g);
            d[2] = truncExtended<Traits>(v * (b - y) + b);
            d[3] = s[3];
        }
    });
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<SelectiveSaturation&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out))
        return;
    if (fx::showsOriginal(self, SelectiveSaturation::View) || in->bytesPerChannel != out->bytesPerChannel)
        return;
    const int32_t view = fx::selectedView(self, SelectiveSaturation::View);
    // Tables follow the image actually rendered, even if beginRender saw another width.
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        if (view == OutputView)
            saturate<Traits>(*in, *out, info->renderRect, self.factor<Traits>());
        else
            tone::showWeights<Traits>(*in, *out, info->renderRect, self.weightTable<Traits>(view - ShadowsView),
                                      imaging::luma<Traits>);
    });
}

} // namespace

const fx::EffectOps SelectiveSaturationOps = fx::effectOps<SelectiveSaturation>({
    .title = fx::text<"Orvo Selective Saturation">,
    .description = fx::text<"SelectiveSaturation.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
