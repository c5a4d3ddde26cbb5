#pragma once

// Helpers shared by the colour and tone effects: the clipped row walk over an input and an output
// image, the grey "mask view" of a per-level weight, and a range weight table cached per channel
// width.

#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/color/SplineCurve.h"
#include "imaging/pixel/RowPairs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace orvo::tone {

// Calls f(src, dst, count) for each row of rect clipped to both 4-channel images (same channel
// width); src and dst point at the clipped rect's first pixel. Nothing happens for other layouts.
template <class Traits, class F>
void forEachRow(const fx::Image& in, fx::Image& out, const fx::Rect& rect, F&& f)
{
    imaging::forEachRowPair<Traits>(in, out, rect, std::forward<F>(f));
}

// The mask view of a per-level weight: R = G = B = weights[key(r, g, b)], A = max. key returns a
// level 0..max of the pixel's (clamped) levels.
template <class Traits, class Key>
void showWeights(const fx::Image& in, fx::Image& out, const fx::Rect& rect,
                 const typename Traits::value_type* weights, Key&& key)
{
    using V = typename Traits::value_type;
    forEachRow<Traits>(in, out, rect, [&](const V* s, V* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
            const V w = weights[key(fx::storedLevel<Traits>(s[0]), fx::storedLevel<Traits>(s[1]), fx::storedLevel<Traits>(s[2]))];
            d[0] = d[1] = d[2] = w;
            d[3] = static_cast<V>(Traits::fullScale);
        }
    });
}

// The range weight table of (position, range), kept per channel width and rebuilt only when the
// position or range it was built for changes. The curve's points are single precision, so are the
// position and range it is keyed by.
class RangeWeights {
public:
    template <class Traits>
    const typename Traits::value_type* get(float position, float range)
    {
        return cache_.get<Traits>(Key{position, range}, [&](typename Traits::value_type* table) {
            imaging::buildRangeWeightTable<Traits>(table, position, range);
        });
    }

private:
    using Key = std::array<float, 2>;  // position, range
    fx::ChannelTableCache<Key> cache_;
};

// A percent parameter as a fraction, in single precision.
inline float percent(const fx::Effect& e, int param)
{
    return static_cast<float>(e.valueAsDouble(param)) / 100.0f;
}

// A percent parameter as a fraction, in double precision.
inline double fraction(const fx::Effect& e, int param)
{
    return e.valueAsDouble(param) / 100;
}

} // namespace orvo::tone
