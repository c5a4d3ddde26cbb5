#pragma once

// The star matte: a one-channel matte spread into a four-pointed star of light, along the rows and
// columns and along both diagonals. The diagonals come from blurring the matte turned by 45 degrees
// with three whole-pixel shears. 8-bit channels hold 0..255, 16-bit channels hold 0..32768.

#include "framework/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// The three whole-pixel shears that turn a picture of width x height by `degrees`. s = -degrees is
// wrapped into -45..45 (360 added while below -45, then 90 subtracted while above 45); in single
// precision t = -tan(s * 0.008726646) and sigma = sin(s * 0.017453292). A shear by a factor f moves
// row (or column) i of a canvas `extent` rows (columns) long by trunc(|f| * i) when f > 0 and by
// trunc(|f| * (extent - i)) when f < 0, onto a canvas enlarged by trunc(|f| * extent + 0.999999)
// (products in single precision): rows by t, then columns by sigma, then rows by t again.
class GreyRotation {
public:
    GreyRotation(int32_t width, int32_t height, float degrees);

    // t or sigma is 0 (or the angle is not finite): the picture stays as it is.
    bool unchanged() const { return unchanged_; }
    float t() const { return t_; }
    float sigma() const { return sigma_; }
    // The size of the turned canvas (the picture's own size when unchanged).
    int32_t width() const { return width3_; }
    int32_t height() const { return height2_; }

    // The turned canvas's pixels of rows [top, top + rows) and columns [left, left + columns) of
    // `grey` (one-channel, of the size given at construction), into `out` (one-channel, same channel
    // width, at least that size) from its top left corner. Canvas pixels no source pixel lands on
    // are 0, as are those outside the canvas.
    void render(const fx::Image& grey, fx::Image& out, int32_t top, int32_t left) const;

    // The picture's pixel that lands on canvas pixel (x, y), the three shears undone from the last;
    // false when none does (or the point is off the canvas).
    bool source(int32_t x, int32_t y, int32_t* sourceX, int32_t* sourceY) const
    {
        if (unchanged_) {
            *sourceX = x;
            *sourceY = y;
            return x >= 0 && x < width0_ && y >= 0 && y < height0_;
        }
        if (y < 0 || y >= height2_)
            return false;
        const int32_t x2 = x - rowShift3_[static_cast<std::size_t>(y)];
        if (x2 < 0 || x2 >= width1_)
            return false;
        const int32_t y1 = y - columnShift2_[static_cast<std::size_t>(x2)];
        if (y1 < 0 || y1 >= height0_)
            return false;
        const int32_t x0 = x2 - rowShift1_[static_cast<std::size_t>(y1)];
        *sourceX = x0;
        *sourceY = y1;
        return x0 >= 0 && x0 < width0_;
    }

    // Where the picture's pixel (x, y) (inside the picture) lands on the canvas: the inverse of
    // source().
    void destination(int32_t x, int32_t y, int32_t* canvasX, int32_t* canvasY) const
    {
        if (unchanged_) {
            *canvasX = x;
            *canvasY = y;
            return;
        }
        const int32_t x1 = x + rowShift1_[static_cast<std::size_t>(y)];
        const int32_t y2 = y + columnShift2_[static_cast<std::size_t>(x1)];
        *canvasX = x1 + rowShift3_[static_cast<std::size_t>(y2)];
        *canvasY = y2;
    }

private:
    static int32_t shift(float factor, int32_t i, int32_t extent);
    static int32_t enlargement(float factor, int32_t extent);

    int32_t width0_, height0_;
    int32_t width1_ = 0, height2_ = 0, width3_ = 0;
    float t_ = 0, sigma_ = 0;
    bool unchanged_ = true;
    // How far each shear moves its lines: the picture's rows, the first canvas's columns, the
    // second canvas's rows.
    std::vector<int32_t> rowShift1_, columnShift2_, rowShift3_;
};

// A new one-channel image of grey's channel width holding grey turned by `degrees` on its enlarged
// canvas (a copy of grey when the rotation leaves it unchanged). std::invalid_argument unless grey
// is one-channel.
fx::ImageRef rotateGrey(const fx::Image& grey, float degrees);

// Copies the overlap of src and dst centred on each other: in each direction the larger one is
// entered at (larger - smaller) / 2. Pixels of dst outside the overlap are kept. Both one-channel
// images of one channel width (std::invalid_argument otherwise).
void centerCopy(fx::Image& dst, const fx::Image& src);

// The star matte of a one-channel matte, a new image of its size and channel width:
//   A = the matte blurred along rows by h, screened with the matte blurred along columns by v;
//   R = the matte turned by 45 degrees; C = R blurred along rows by h, screened with R blurred along
//   columns by v; the centred overlap of C turned back by -45 degrees is screened into A.
// h and v are blur amounts in pixels, passes the render's extra blur passes. h and v both 0 (or not
// above 0) give a copy of the matte. The turned canvas is never held whole (its area grows with the
// square of the matte's diagonal, a thin matte's many times its own): only its pixels that land back
// in the frame are worked, so the memory is a few times the matte's, and the time follows the
// matte's pixels plus the canvas's lines times the blur's reach.
fx::ImageRef starMatte(const fx::Image& matte, float h, float v, int32_t passes);

} // namespace imaging
