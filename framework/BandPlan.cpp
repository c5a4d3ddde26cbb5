/*
 * Splits a filter rectangle into full-width bands of tileHeight rows. When the effect's input for
 * the first band differs from the band, the difference on each side becomes a border that pads
 * every band's input. band(index) walks the tiles row by row within filterRect, and input(b)
 * widens a band by the borders, clipped. Edge sums are taken in 64 bits and clamped back into
 * int32.
 */
#include "framework/BandPlan.h"

#include <algorithm>

namespace fx {

namespace {

// Rectangle edges come from effects (a border may saturate at the int32 limits), so the sums and
// differences are taken in 64 bits and brought back into range.
int32_t clampTo(int64_t v, int64_t low, int64_t high)
{
    return static_cast<int32_t>(std::clamp(v, low, high));
}

int32_t ceilDiv(int32_t a, int32_t b)
{
    // Rounds up: a = 10, b = 4 gives 13 / 4 = 3. A b of zero or below gives 0.
    return b > 0 ? static_cast<int32_t>((int64_t{a} + b - 1) / b) : 0;
}

int32_t border(int64_t difference)
{
    // A negative difference means the input is smaller on that side and gives no border.
    return clampTo(difference, 0, INT32_MAX);
}

} // namespace

Rect firstBand(const Rect& filterRect, Point tileOrigin, int32_t tileHeight)
{
    // Fields run top, left, bottom, right; a tileHeight below 1 is taken as 1.
    return {tileOrigin.y, tileOrigin.x,
            clampTo(int64_t{tileOrigin.y} + std::max(tileHeight, 1), INT32_MIN, INT32_MAX),
            clampTo(int64_t{tileOrigin.x} + filterRect.width(), INT32_MIN, INT32_MAX)};
}

BandPlan planBands(const Rect& filterRect, Point tileOrigin, int32_t tileHeight, Point imageSize,
                   const Rect& firstInput)
{
    BandPlan p;
    p.filterRect = filterRect;
    const int32_t width = filterRect.width(), height = filterRect.height();
    // An empty filter rect or image leaves every field but filterRect at its default.
    if (width <= 0 || height <= 0 || imageSize.x <= 0 || imageSize.y <= 0)
        return p;
    p.tileWidth = width;
    p.tileHeight = std::max(tileHeight, 1);
    const Rect first = firstBand(filterRect, tileOrigin, tileHeight);
    if (firstInput != first) {
        // An effect that answers a smaller rectangle still gets the whole band.
        p.borders = {border(int64_t{first.top} - firstInput.top),
                     border(int64_t{first.left} - firstInput.left),
                     border(int64_t{firstInput.bottom} - first.bottom),
                     border(int64_t{firstInput.right} - first.right)};
        p.tileWidth = std::min(p.tileWidth, imageSize.x);
        p.tileHeight = std::min(p.tileHeight, imageSize.y);
    }
    p.columns = ceilDiv(width, p.tileWidth);
    p.rows = ceilDiv(height, p.tileHeight);
    p.padded = {clampTo(int64_t{p.tileWidth} + p.borders.left + p.borders.right, 0, imageSize.x),
                clampTo(int64_t{p.tileHeight} + p.borders.top + p.borders.bottom, 0, imageSize.y)};
    // E.g. a 100×50 image, tiles of 100×40 and borders of 5 above and below pad to 100×50, so the
    // whole image becomes a single tile.
    if (p.padded == imageSize) {
        // The padded band is the whole image: render it as one tile.
        p.tileWidth = imageSize.x;
        p.tileHeight = imageSize.y;
        p.rows = p.columns = 1;
    }
    return p;
}

Rect BandPlan::band(int32_t index) const
{
    // Row-major: with 3 columns, index 5 is row 1, column 2.
    const int32_t j = columns > 0 ? index / columns : 0;
    const int32_t i = columns > 0 ? index % columns : 0;
    Rect b;
    b.top = clampTo(filterRect.top + int64_t{j} * tileHeight, INT32_MIN, INT32_MAX);
    b.left = clampTo(filterRect.left + int64_t{i} * tileWidth, INT32_MIN, INT32_MAX);
    // The last row and column of bands are cut off at the filter rect's bottom and right.
    b.bottom = clampTo(int64_t{b.top} + tileHeight, INT32_MIN, filterRect.bottom);
    b.right = clampTo(int64_t{b.left} + tileWidth, INT32_MIN, filterRect.right);
    return b;
}

Rect BandPlan::input(const Rect& b) const
{
    // The padded input never starts above or left of 0 and never ends past the filter rect.
    return {clampTo(int64_t{b.top} - borders.top, 0, INT32_MAX),
            clampTo(int64_t{b.left} - borders.left, 0, INT32_MAX),
            clampTo(int64_t{b.bottom} + borders.bottom, INT32_MIN, filterRect.bottom),
            clampTo(int64_t{b.right} + borders.right, INT32_MIN, filterRect.right)};
}

} // namespace fx
