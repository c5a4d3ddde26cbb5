#pragma once

// Row walks over the same rect of two four-channel images of one channel width (a source and a
// destination, which may be the same image).

#include "framework/Image.h"
#include "framework/Rect.h"

#include <cstddef>
#include <cstdint>

namespace imaging {

// Calls f(src, dst, count) for each row of rect clipped to both 4-channel images of the channel
// width of Traits; src and dst point at the clipped rect's first pixel. Nothing happens for other
// layouts.
template <class Traits, class F>
void forEachRowPair(const fx::Image& in, fx::Image& out, const fx::Rect& rect, F&& f)
{
    using V = typename Traits::value_type;
    if (in.channels != 4 || out.channels != 4 || in.bytesPerChannel != Traits::bytes ||
        out.bytesPerChannel != Traits::bytes || !in.origin || !out.origin)
        return;
    const fx::Rect r = fx::intersect(fx::clipToImage(rect, in), fx::clipToImage(rect, out));
    if (r.empty())
        return;
    const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(r.left);
    for (int32_t y = r.top; y < r.bottom; ++y)
        f(in.rowAs<V>(y) + first, out.rowAs<V>(y) + first, r.width());
}

} // namespace imaging
