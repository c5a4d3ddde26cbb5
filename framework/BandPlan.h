#pragma once

// How a final run cuts the filter rectangle into bands. The effect is asked for the input
// rectangle of the first band only; the borders it answers there hold for every band of the run.
// The host's band loop and the in-memory render loop both follow this plan, so an effect renders
// the same pixels in either.

#include "framework/Rect.h"

#include <cstdint>

namespace fx {

struct BandPlan {
    Rect filterRect;      // the area being filtered, image coordinates
    int32_t tileHeight = 0;
    int32_t tileWidth = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    Rect borders;         // top, left, bottom, right reach of the effect (never negative)
    Point padded;         // size of the input and output buffers (x = width, y = height)

    // Number of bands; 0 when there is nothing to filter.
    int32_t count() const { return rows * columns; }
    // Band `index` (row by row, columns within a row) in image coordinates; its bottom and right
    // stop at the filter rectangle.
    Rect band(int32_t index) const;
    // The band grown by the borders: top and left stop at 0, bottom and right at the filter
    // rectangle. It fits the padded buffers.
    Rect input(const Rect& band) const;
};

// The band whose input rectangle the effect is asked for: {origin.y, origin.x, origin.y + tile
// height, origin.x + filter width}, a tile height below 1 counting as 1.
Rect firstBand(const Rect& filterRect, Point tileOrigin, int32_t tileHeight);

// tileOrigin and tileHeight: the host's tile; imageSize: x = width, y = height; firstInput: the
// effect's input rectangle for firstBand(filterRect, tileOrigin, tileHeight). Bands are full width.
// An input rectangle equal to the first band needs no borders; otherwise the borders are the
// differences (an effect answering a smaller rectangle still gets the whole band) and the tile is
// clamped to the image. When the padded band is the whole image the run is one tile of the image.
BandPlan planBands(const Rect& filterRect, Point tileOrigin, int32_t tileHeight, Point imageSize,
                   const Rect& firstInput);

} // namespace fx
