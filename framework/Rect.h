#pragma once

#include <cstdint>
#include <climits>

namespace fx {

// A rectangle of pixels: top, left, bottom, right in this order; bottom and right are exclusive.
// The host's rectangles use the same order.
struct Rect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool contains(int32_t x, int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

namespace detail {
constexpr int32_t saturate32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}
} // namespace detail

// The common part of two rectangles; empty (possibly with right < left) when they do not meet.
constexpr Rect intersect(const Rect& a, const Rect& b)
{
    return {a.top > b.top ? a.top : b.top, a.left > b.left ? a.left : b.left,
            a.bottom < b.bottom ? a.bottom : b.bottom, a.right < b.right ? a.right : b.right};
}

// The rectangle clipped to an image of width x height at the origin.
constexpr Rect clipToSize(const Rect& r, int32_t width, int32_t height)
{
    return intersect(r, Rect{0, 0, height, width});
}

// The rectangle grown by dx on the left and right and dy at the top and bottom (negative values
// shrink it); every edge saturates at the int32 limits instead of overflowing.
constexpr Rect grow(const Rect& r, int64_t dx, int64_t dy)
{
    return {detail::saturate32(int64_t{r.top} - dy), detail::saturate32(int64_t{r.left} - dx),
            detail::saturate32(int64_t{r.bottom} + dy), detail::saturate32(int64_t{r.right} + dx)};
}

// Integer pixel position (x = column, y = row).
struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

} // namespace fx
