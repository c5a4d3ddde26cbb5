/*
 * Applies lookup tables to the pixels of a rect and rewrites such tables in place by a gain. The
 * public overloads pick 8-bit or 16-bit traits and forward to two templates. lut checks the image,
 * clips the rect and then rewrites either the one value of each pixel or the R, G and B of
 * four-channel pixels. gain changes a table entry by entry, so a table gained with gainLut is then
 * read as it stands by applyLut.
 */
#include "imaging/pixel/Lut.h"

#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/PixelAccess.h"

#include <cstddef>
#include <stdexcept>

namespace imaging {

namespace {

using fx::Image;
using fx::Rect;

// Turns a stored value into a table index. A 16-bit value above 32768 reads entry 32768 (40000 ->
// 32768), so it stays inside a 32769-entry table. An 8-bit value 0..255 indexes a 256-entry table
// directly.
template <class Traits>
inline int32_t tableIndex(int32_t v)
{
    if constexpr (Traits::sixteenBit)
        return v > Traits::fullScale ? Traits::fullScale : v;
    else
        return v;
}

template <class Traits>
void lut(Image& image, const Rect& rect, const typename Traits::value_type* red,
         const typename Traits::value_type* green, const typename Traits::value_type* blue)
{
    using V = typename Traits::value_type;
    // The empty and null tests come before the width check, so an image with no pixels or a null
    // table never throws.
    if (!detail::hasPixels(image) || !red || !green || !blue)
        return;
    detail::checkWidth<Traits>(image, "applyLut: table width does not match the image");
    const Rect r = fx::clipToImage(rect, image);
    // A one-channel image reads only the red table, but green and blue must still be non-null to
    // get past the test above.
    if (image.channels == 1) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            V* p = image.rowAs<V>(y);
#pragma GCC unroll 4
            for (int32_t x = r.left; x < r.right; ++x)
                p[x] = red[tableIndex<Traits>(p[x])];
        }
        return;
    }
    // A one-channel image has already returned, so any count other than 1 or 4 reaches this throw.
    if (image.channels != 4)
        throw std::invalid_argument("applyLut needs a one- or four-channel image");
    // A pixel's three look-ups are read before any is stored (a store into the row could otherwise
    // be taken to change a table), and several pixels are in flight per iteration.
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // p starts at the rect's first pixel and steps four values per pixel, so the alpha at p[3]
        // is never read or written.
        V* p = image.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
#pragma GCC unroll 4
        for (int32_t x = r.left; x < r.right; ++x, p += 4) {
            const V vr = red[tableIndex<Traits>(p[0])];
            const V vg = green[tableIndex<Traits>(p[1])];
            const V vb = blue[tableIndex<Traits>(p[2])];
            p[0] = vr;
            p[1] = vg;
            p[2] = vb;
        }
    }
}

// In multiply mode each entry is scaled (1.5 × 100 -> 150), and a factor of 0 zeroes the table. In
// add mode factor × index is added, so factor 0.5 at i = 10 with t = 20 gives 25. Factor 0 would
// change nothing there, so that loop is skipped. Each result is truncated to int32 and then passed
// through truncToChannel.
template <class Traits>
void gain(typename Traits::value_type* table, double factor, bool multiply)
{
    if (!table)
        return;
    if (multiply) {
        for (int32_t i = 0; i < Traits::tableSize; ++i)
            table[i] = truncToChannel<Traits>(static_cast<double>(fx::truncToInt32(factor * table[i])));
    } else if (factor != 0) {
        for (int32_t i = 0; i < Traits::tableSize; ++i)
            table[i] = truncToChannel<Traits>(static_cast<double>(fx::truncToInt32(factor * i + table[i])));
    }
}

} // namespace

// One table serves R, G and B.
void applyLut(Image& image, const Rect& rect, const uint8_t* table)
{
    lut<fx::Channel8>(image, rect, table, table, table);
}

void applyLut(Image& image, const Rect& rect, const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    lut<fx::Channel8>(image, rect, red, green, blue);
}

void applyLut(Image& image, const Rect& rect, const uint16_t* table)
{
    lut<fx::Channel16>(image, rect, table, table, table);
}

void applyLut(Image& image, const Rect& rect, const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    lut<fx::Channel16>(image, rect, red, green, blue);
}

void gainLut(uint8_t* table, double factor, bool multiply)
{
    gain<fx::Channel8>(table, factor, multiply);
}

void gainLut(uint16_t* table, double factor, bool multiply)
{
    gain<fx::Channel16>(table, factor, multiply);
}

} // namespace imaging
