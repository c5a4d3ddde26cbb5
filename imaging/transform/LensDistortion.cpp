/*
 * Warps an image through a radial lens map, reading the source a row at a time. LensMap's
 * constructor fixes the formula's constants; warp takes E once per output column and the row terms
 * once per output row, maps each pixel to a source point and mixes up to four taps. Rows come
 * through SourceRows::row, which calls fetch for a row still Unknown. RenderSourceRows copies each
 * band the render hands out into a private image kept until reset and marks its rows Ready or
 * Absent, so a row is asked for at most once. attach must come before any row is read, and reset
 * drops the copy so that the next attach reads the source again.
 */
#include "imaging/transform/LensDistortion.h"

#include "framework/ChannelTraits.h"
#include "framework/RenderInfo.h"
#include "imaging/pixel/ImageOps.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

// r is in out's own pixel indices, and out.bounds turns them into image positions for the map.
// Taps are (x0, y0), (x0 + 1, y0), (x0, y0 + 1) and (x0 + 1, y0 + 1), and a tap outside the source
// adds nothing.
template <class Traits>
void warp(const LensMap& map, SourceRows& source, fx::Image& out, const fx::Rect& r)
{
    using V = typename Traits::value_type;
    const int32_t left = source.left();
    const int32_t width = source.width();
    // floor(srcX) from left - 1 (its right tap inside) to left + width - 1.
    const double lo = static_cast<double>(left) - 2.0;
    const double hi = static_cast<double>(left) + width;
    // E depends only on the column, so it is computed once per column and not once per pixel.
    std::vector<double> columns(static_cast<std::size_t>(r.width()));
    for (int32_t j = r.left; j < r.right; ++j)
        columns[static_cast<std::size_t>(j - r.left)] = map.columnTerm(out.bounds.left + j);
    for (int32_t i = r.top; i < r.bottom; ++i) {
        const LensMap::RowTerms terms = map.rowTerms(out.bounds.top + i);
        V* d = out.rowAs<V>(i) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t j = 0; j < r.width(); ++j, d += 4) {
            double sx = 0, sy = 0;
            map.source(columns[static_cast<std::size_t>(j)], terms, &sx, &sy);
            const double fx0 = std::floor(sx);
            const double fy0 = std::floor(sy);
            // Not finite, or every tap outside the source: black. Checked in double, before any
            // position becomes an integer.
            if (!(fx0 > lo && fx0 < hi && fy0 > -2.0 && fy0 < 2147483646.0)) {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }
            // The range test above keeps both casts inside int32, with y0 + 1 at most 2147483646.
            const auto x0 = static_cast<int32_t>(fx0);
            const auto y0 = static_cast<int32_t>(fy0);
            const double wx = sx - fx0;
            const double wy = sy - fy0;
            // Bilinear weights from the fractional parts; with sx = 10.25 and sy = 4.5, wx = 0.25
            // and wy = 0.5 give 0.375, 0.125, 0.375 and 0.125, which sum to 1.
            const double w[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
            // row may call fetch, and it returns null for rows the source does not have.
            const V* rows[2] = {reinterpret_cast<const V*>(source.row(y0)),
                                reinterpret_cast<const V*>(source.row(y0 + 1))};
            if (rows[0] && rows[1] && x0 >= left && x0 + 1 < left + width) {
                // All four taps inside: the same sum without the checks.
                const V* t0 = rows[0] + 4 * static_cast<std::ptrdiff_t>(x0 - left);
                const V* t1 = rows[1] + 4 * static_cast<std::ptrdiff_t>(x0 - left);
                for (int c = 0; c < 4; ++c) {
                    const double v = w[0] * t0[c] + w[1] * t0[c + 4] + w[2] * t1[c] + w[3] * t1[c + 4];
                    // Negative sums become 0, and the cast truncates toward zero.
                    d[c] = static_cast<V>(v > 0 ? v : 0);
                }
                continue;
            }
            // Bit 0 of k picks column x0 or x0 + 1, and bit 1 picks the upper or lower row; a tap
            // left null adds 0.
            const V* taps[4] = {nullptr, nullptr, nullptr, nullptr};
            for (int k = 0; k < 4; ++k) {
                const int32_t x = x0 + (k & 1);
                const V* row = rows[k >> 1];
                if (row && x >= left && x < left + width)
                    taps[k] = row + 4 * static_cast<std::ptrdiff_t>(x - left);
            }
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (int k = 0; k < 4; ++k)
                    if (taps[k])
                        v += w[k] * taps[k][c];
                d[c] = static_cast<V>(v > 0 ? v : 0);
            }
        }
    }
}

} // namespace

LensMap::LensMap(const LensSettings& s)
{
    f_ = s.fieldDoubled ? 2.0 : 1.0;
    const double w = s.imageWidth;
    const double h = s.imageHeight * f_;
    r_ = std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2));
    cx_ = w * (s.centerX + 0.5);
    cy_ = h * (s.centerY + 0.5);
    a_ = s.amount;
    ac_ = s.amount / s.squeeze;
    dx_ = s.curvatureX;
    dy_ = s.curvatureY;
    p_ = s.pixelAspect;
}

// state_ gets one entry per image row; a null image leaves no rows, so every row reads as null.
void SourceRows::place(const fx::Image* image, State state)
{
    rows_ = image;
    top_ = image ? image->bounds.top : 0;
    left_ = image ? image->bounds.left : 0;
    state_.assign(image ? static_cast<std::size_t>(image->height) : 0, state);
}

void RenderSourceRows::reset()
{
    info_ = nullptr;
    place(nullptr, Absent);
    copy_.reset();
}

// info_ and column_ follow every call, but the copy is made only on the first attach after reset;
// later calls return true without reading.
bool RenderSourceRows::attach(fx::Plugin::RenderInfo* info, fx::Point tileCorner)
{
    info_ = info;
    column_ = tileCorner.x;
    if (copy_)
        return true;
    fx::Rect band;
    fx::Image* source = info ? info->sourceAt(tileCorner, &band) : nullptr;
    if (!source || source->channels != 4)
        return false;
    // The copy has the source's size and placement, and all its rows start Unknown until take
    // marks the first band.
    copy_ = makeScratchImage(source->width, source->height, 4, source->bytesPerChannel);
    copy_->bounds = source->bounds;
    place(copy_.get(), Unknown);
    take(*source, band);
    return true;
}

// A row the render cannot give, or a source whose size or channel width differs from the copy, is
// marked Absent and is not asked for again.
void RenderSourceRows::fetch(int32_t y)
{
    fx::Rect band;
    fx::Image* source = info_ ? info_->sourceAt({column_, y}, &band) : nullptr;
    if (!source || !copy_ || source->width != copy_->width || source->height != copy_->height ||
        source->bytesPerChannel != copy_->bytesPerChannel) {
        mark(y, Absent);
        return;
    }
    take(*source, band);
    // The band came back without y; marking it Absent stops row from asking again for every pixel.
    const int32_t i = y - top_;
    if (i >= 0 && i < static_cast<int32_t>(state_.size()) && state_[static_cast<std::size_t>(i)] == Unknown)
        state_[static_cast<std::size_t>(i)] = Absent;  // a band without the row asked for
}

// The band is clipped to the source, and whole rows are copied at the same index in both images,
// which works because the copy has the source's dimensions; the marks use absolute rows.
void RenderSourceRows::take(const fx::Image& source, const fx::Rect& band)
{
    const fx::Rect rows = fx::clipToImage(band, source);
    const auto bytes = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.bytesPerPixel);
    for (int32_t i = rows.top; i < rows.bottom; ++i) {
        std::memcpy(copy_->row(i), source.row(i), bytes);
        mark(copy_->bounds.top + i, Ready);
    }
}

// An empty output is left alone without error. The channel width is checked only when the source
// has rows, since an empty source just gives black.
void lensDistort(const LensMap& map, SourceRows& source, fx::Image& out, const fx::Rect& rect)
{
    if (!out.origin || out.width <= 0 || out.height <= 0)
        return;
    if (out.channels != 4)
        throw std::invalid_argument("lensDistort needs a four-channel image");
    if (source.width() > 0 && source.bytesPerChannel() != out.bytesPerChannel)
        throw std::invalid_argument("lensDistort: the source and the output differ in channel width");
    const fx::Rect r = fx::clipToImage(rect, out);
    // The element type, 8 or 16 bits, is chosen once for the whole warp.
    fx::withChannelTraits(out.sixteenBit(), [&](auto traits) { warp<decltype(traits)>(map, source, out, r); });
}

} // namespace imaging
