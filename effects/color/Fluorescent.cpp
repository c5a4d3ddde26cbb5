// "Fluorescent": takes the green cast of fluorescent light out. With x = Temperature / 100 and
// k = trunc(x * max): green loses k and blue gains k, then every colour channel c grows by
// trunc(x * c) (x in single precision there), limited to the channel range. A is kept.

#include "effects/EffectSupport.h"
#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"

#include <algorithm>
#include <cstdint>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct Fluorescent : fx::Effect {
    enum : int { Input = 0, View, Temperature, Count };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::range("temperature", "Temperature", 0, 20, 0),
    };

    Fluorescent() : Effect(&FluorescentOps) { fx::declareParameters(*this, table, kParameters); }
};

// c + trunc(f * c), limited to 0..max (a stored negative temperature can push values below 0).
template <class Traits>
inline typename Traits::value_type grow(int64_t c, float f)
{
    const int64_t v = c + fx::truncToInt32(static_cast<double>(f * static_cast<float>(c)));
    return static_cast<typename Traits::value_type>(std::clamp<int64_t>(v, 0, Traits::fullScale));
}

template <class Traits>
void removeGreen(fx::Image& image, const fx::Rect& rect, double x)
{
    using V = typename Traits::value_type;
    const float f = static_cast<float>(x);
    const int64_t k = fx::truncToInt32(x * Traits::fullScale);
    const fx::Rect r = fx::clipToImage(rect, image);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t i = r.left; i < r.right; ++i, p += 4) {
            const int64_t g1 = std::max<int64_t>(0, p[1] - k);
            const int64_t b1 = p[2] + k;
            p[0] = grow<Traits>(p[0], f);
            p[1] = grow<Traits>(g1, f);
            p[2] = grow<Traits>(b1, f);
        }
    }
}

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, Fluorescent::View) && e.valueAsDouble(Fluorescent::Temperature) != 0;
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Fluorescent&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out))
        return;
    if (fx::showsOriginal(self, Fluorescent::View) || out->channels != 4 || !out->origin)
        return;
    const double x = self.valueAsDouble(Fluorescent::Temperature) / 100;
    if (x == 0)
        return;
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        removeGreen<decltype(traits)>(*out, info->renderRect, x);
    });
}

} // namespace

const fx::EffectOps FluorescentOps = fx::effectOps<Fluorescent>({
    .title = fx::text<"Orvo Fluorescent">,
    .description = fx::text<"Removes greenish tone caused by photographing under fluorescent lights.">,
    .isActive = isActive,
    .renderTile = renderTile,
});

} // namespace orvo
