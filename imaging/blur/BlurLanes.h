#pragma once

// The blur's fast path: lines go through in blocks of 64 bytes of samples ("lanes") that share one
// window, so that the running sums of a whole block advance together and the compiler can put
// them in vector registers. Columns are read as row segments straight from the image (the block
// slides down the rect); rows are transposed into a position-major buffer first, a block of rows
// at a time. Every line keeps its own sums and its own passes, so the results are those of the
// line-by-line definition to the bit.

#include "framework/Image.h"
#include "framework/Rect.h"

#include <cstddef>
#include <cstdint>

namespace imaging::lanes {

// One pass's window in integer form: radius r, outer-tap weight c (of 256 or 65536), and the
// interior reciprocal (h * mul + add) >> shift.
struct Window {
    int32_t radius = 0;
    int64_t c = 0;
    int64_t window = 0;  // D = (2r - 1) * full + 2c
    uint64_t mul = 0;
    uint64_t add = 0;
    int shift = 0;
};

// Which kernels run: the best the processor has (the default), the portable ones, or none, so
// that every line takes the line-by-line path. For tests and measurements.
enum class Kernels { Best, Portable, Off };
void selectKernels(Kernels kernels);

// Whether the lanes handle this window (never with Kernels::Off): the running sums of full taps fit 32 bits for any stored
// sample, the interior reciprocal fits the 32-bit multiplier, and the edge quotients stay exact
// in double precision. Other windows (radii in the tens of thousands, or no usable reciprocal)
// take the line-by-line path.
bool handles(const Window& w, bool sixteenBit);

// Bytes of working memory blur() needs for lines of `length` pixels.
std::size_t workspaceBytes(int32_t length);

// All passes of one direction over every line of rect (rows when `rows`, else columns) of a one-
// or four-channel image, in place. workspace holds at least workspaceBytes(line length) bytes.
void blur(fx::Image& image, const fx::Rect& rect, bool rows, const Window& w, int32_t passes, uint8_t* workspace);

} // namespace imaging::lanes
