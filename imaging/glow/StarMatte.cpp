#include "imaging/glow/StarMatte.h"

#include "framework/ChannelTraits.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/Blend.h"
#include "imaging/pixel/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

constexpr int32_t kScreen = static_cast<int32_t>(BlendMode::Screen);

void requireGrey(const fx::Image& image, const char* what)
{
    if (image.channels != 1)
        throw std::invalid_argument(what);
}

fx::ImageRef greyLike(const fx::Image& grey, int32_t width, int32_t height)
{
    return makeScratchImage(width, height, 1, grey.bytesPerChannel);
}

fx::ImageRef copyOf(const fx::Image& grey)
{
    fx::ImageRef copy = greyLike(grey, grey.width, grey.height);
    copy->copyPixels(grey);
    return copy;
}

// Where the smaller of two extents starts inside the larger when both are centred: (larger -
// smaller) / 2, as a position of the first extent's pixel 0 in the second's coordinates (negative
// when the first is the larger).
int32_t centredOffset(int32_t first, int32_t second)
{
    return first >= second ? -((first - second) / 2) : (second - first) / 2;
}

} // namespace

GreyRotation::GreyRotation(int32_t width, int32_t height, float degrees)
    : width0_(width), height0_(height), width1_(width), height2_(height), width3_(width)
{
    float s = -degrees;
    if (!std::isfinite(s))
        return;
    // The wrapping below steps by 360 and by 90; far out angles are brought near first, which
    // changes nothing modulo 90.
    if (std::fabs(s) > 1.0e6f)
        s = std::fmod(s, 360.0f);
    while (s < -45.0f)
        s += 360.0f;
    while (s > 45.0f)
        s -= 90.0f;
    t_ = -std::tan(s * 0.008726646f);
    sigma_ = std::sin(s * 0.017453292f);
    if (t_ == 0.0f || sigma_ == 0.0f)
        return;
    unchanged_ = false;
    width1_ = width0_ + enlargement(t_, height0_);
    height2_ = height0_ + enlargement(sigma_, width1_);
    width3_ = width1_ + enlargement(t_, height2_);
    rowShift1_.resize(static_cast<std::size_t>(height0_));
    for (int32_t i = 0; i < height0_; ++i)
        rowShift1_[static_cast<std::size_t>(i)] = shift(t_, i, height0_);
    columnShift2_.resize(static_cast<std::size_t>(width1_));
    for (int32_t i = 0; i < width1_; ++i)
        columnShift2_[static_cast<std::size_t>(i)] = shift(sigma_, i, width1_);
    rowShift3_.resize(static_cast<std::size_t>(height2_));
    for (int32_t i = 0; i < height2_; ++i)
        rowShift3_[static_cast<std::size_t>(i)] = shift(t_, i, height2_);
}

int32_t GreyRotation::shift(float factor, int32_t i, int32_t extent)
{
    const float f = std::fabs(factor);
    return static_cast<int32_t>(f * static_cast<float>(factor > 0 ? i : extent - i));
}

int32_t GreyRotation::enlargement(float factor, int32_t extent)
{
    return static_cast<int32_t>(std::fabs(factor) * static_cast<float>(extent) + 0.999999f);
}

namespace {

template <class Traits>
void gatherTurned(const GreyRotation& rotation, const fx::Image& grey, fx::Image& out, int32_t top, int32_t left)
{
    using V = typename Traits::value_type;
    for (int32_t y = 0; y < out.height; ++y) {
        V* o = out.rowAs<V>(y);
        for (int32_t x = 0; x < out.width; ++x) {
            int32_t sx = 0, sy = 0;
            o[x] = rotation.source(left + x, top + y, &sx, &sy) ? grey.rowAs<V>(sy)[sx] : V{0};
        }
    }
}

} // namespace

void GreyRotation::render(const fx::Image& grey, fx::Image& out, int32_t top, int32_t left) const
{
    if (grey.channels != 1 || out.channels != 1 || grey.bytesPerChannel != out.bytesPerChannel ||
        grey.width != width0_ || grey.height != height0_)
        throw std::invalid_argument("GreyRotation::render needs one-channel images of its size and one width");
    fx::withChannelTraits(grey.sixteenBit(),
                          [&](auto traits) { gatherTurned<decltype(traits)>(*this, grey, out, top, left); });
}

fx::ImageRef rotateGrey(const fx::Image& grey, float degrees)
{
    requireGrey(grey, "rotateGrey needs a one-channel image");
    const GreyRotation rotation(grey.width, grey.height, degrees);
    if (rotation.unchanged())
        return copyOf(grey);
    fx::ImageRef out = greyLike(grey, rotation.width(), rotation.height());
    rotation.render(grey, *out, 0, 0);
    return out;
}

void centerCopy(fx::Image& dst, const fx::Image& src)
{
    if (dst.channels != 1 || src.channels != 1 || dst.bytesPerChannel != src.bytesPerChannel)
        throw std::invalid_argument("centerCopy needs one-channel images of one channel width");
    const int32_t dx = centredOffset(src.width, dst.width);
    const int32_t dy = centredOffset(src.height, dst.height);
    const int32_t x0 = dx > 0 ? dx : 0;
    const int32_t x1 = std::min(dst.width, src.width + dx);
    const int32_t y0 = dy > 0 ? dy : 0;
    const int32_t y1 = std::min(dst.height, src.height + dy);
    if (x1 <= x0)
        return;
    const auto bytes = static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(dst.bytesPerChannel);
    for (int32_t y = y0; y < y1; ++y)
        std::memcpy(dst.row(y) + static_cast<std::ptrdiff_t>(x0) * dst.bytesPerChannel,
                    src.row(y - dy) + static_cast<std::ptrdiff_t>(x0 - dx) * src.bytesPerChannel, bytes);
}

namespace {

// A copy of grey blurred along rows by h or along columns by v (the other amount 0).
fx::ImageRef blurredCopy(const fx::Image& grey, float h, float v, int32_t passes)
{
    fx::ImageRef copy = copyOf(grey);
    SeparableBlur blur;
    blur.setAmounts(h, v);
    blur.setPasses(passes);
    blur.blurRect(*copy, fx::Rect{0, 0, copy->height, copy->width});
    return copy;
}

// The screen of grey blurred along rows by h with grey blurred along columns by v; grey itself takes
// the column blur.
fx::ImageRef crossBlur(fx::ImageRef grey, float h, float v, int32_t passes)
{
    fx::ImageRef rows = blurredCopy(*grey, h, 0.0f, passes);
    SeparableBlur blur;
    blur.setAmounts(0.0f, v);
    blur.setPasses(passes);
    blur.blurRect(*grey, fx::Rect{0, 0, grey->height, grey->width});
    combineImages(kScreen, *grey, *rows);
    return rows;
}

// Which pixels of one line of the turned canvas (a row or a column) land in the matte's frame when
// the canvas turns back: the first and the last (none while first > last).
struct Span {
    int32_t first = std::numeric_limits<int32_t>::max();
    int32_t last = -1;
    bool empty() const { return first > last; }
    void add(int32_t i)
    {
        first = std::min(first, i);
        last = std::max(last, i);
    }
};

// Lines of the turned canvas blurred together in one strip.
constexpr int32_t kStripLines = 64;

// The diagonal rays of a matte, as the whole turned canvas would give them: the matte turned by 45
// degrees, blurred along the turned rows by h and, in a copy, along the turned columns by v, the
// two screened, turned back by -45 degrees and cut to the matte's frame (centred). Only the canvas
// pixels that land in the frame are worked. The blur of a line at a pixel depends only on the
// line's pixels within the blur's border of it and on the line's length (which cuts the window):
// so strips of neighbouring lines are turned and blurred over their landing pixels and the border
// past them, never shorter than the whole line's window. Work and memory follow the matte's pixels
// (and the canvas's lines times the border), not the turned canvas's area, which grows with the
// square of the matte's diagonal.
class DiagonalRays {
public:
    DiagonalRays(const fx::Image& matte, float h, float v, int32_t passes)
        : matte_(matte), turn_(matte.width, matte.height, 45.0f), back_(turn_.width(), turn_.height(), -45.0f),
          top_(-centredOffset(back_.height(), matte.height)), left_(-centredOffset(back_.width(), matte.width)),
          h_(h), v_(v), passes_(passes)
    {
    }

    // The frame of the rays: a new image of the matte's size (0 where no canvas pixel lands).
    fx::ImageRef frame()
    {
        std::vector<Span> rows(static_cast<std::size_t>(turn_.height()));
        std::vector<Span> columns(static_cast<std::size_t>(turn_.width()));
        for (int32_t y = 0; y < matte_.height; ++y)
            for (int32_t x = 0; x < matte_.width; ++x) {
                int32_t cx = 0, cy = 0;
                if (back_.source(left_ + x, top_ + y, &cx, &cy)) {
                    rows[static_cast<std::size_t>(cy)].add(cx);
                    columns[static_cast<std::size_t>(cx)].add(cy);
                }
            }
        fx::ImageRef frame = greyLike(matte_, matte_.width, matte_.height);
        if (frame->sixteenBit())
            fillImage(*frame, fx::Color16{});
        else
            fillImage(*frame, fx::Color8{});
        fx::withChannelTraits(matte_.sixteenBit(), [&](auto traits) {
            using Traits = decltype(traits);
            // The rows' blur first, kept in the frame; the columns' is screened over it.
            along<Traits>(true, rows, *frame);
            along<Traits>(false, columns, *frame);
        });
        return frame;
    }

private:
    // Blurs the canvas lines of one direction where they land and puts their pixels into the frame:
    // rows as they are, columns screened over the rows' pixels already there.
    template <class Traits>
    void along(bool rows, const std::vector<Span>& spans, fx::Image& frame)
    {
        using V = typename Traits::value_type;
        const float amount = rows ? h_ : v_;
        const int32_t length = rows ? turn_.width() : turn_.height();
        const int32_t lines = static_cast<int32_t>(spans.size());
        const int32_t radius = boxWindow(amount * 0.5f, length).radius;
        const int32_t border = radius > 0 ? blurBorder(amount, passes_) : 0;
        SeparableBlur blur;
        blur.setAmounts(rows ? amount : 0.0f, rows ? 0.0f : amount);
        blur.setPasses(passes_);
        ScratchImage held;
        for (int32_t start = 0; start < lines; start += kStripLines) {
            // The strip's lines that have landing pixels, and how far along the lines they reach.
            int32_t firstLine = -1, lastLine = -1;
            Span reach;
            for (int32_t line = start; line < std::min(lines, start + kStripLines); ++line) {
                const Span& span = spans[static_cast<std::size_t>(line)];
                if (span.empty())
                    continue;
                firstLine = firstLine < 0 ? line : firstLine;
                lastLine = line;
                reach.add(span.first);
                reach.add(span.last);
            }
            if (firstLine < 0)
                continue;
            int32_t from = std::max(0, reach.first - border);
            int32_t to = static_cast<int32_t>(std::min<int64_t>(length, int64_t{reach.last} + border + 1));
            if (radius > 0 && to - from < 2 * radius + 2) {
                to = std::min(length, from + 2 * radius + 2);
                from = std::max(0, to - (2 * radius + 2));
            }
            const int32_t count = lastLine - firstLine + 1;
            const fx::ImageRef strip = rows ? held.get(to - from, count, 1, matte_.bytesPerChannel)
                                            : held.get(count, to - from, 1, matte_.bytesPerChannel);
            if (rows)
                turn_.render(matte_, *strip, firstLine, from);
            else
                turn_.render(matte_, *strip, from, firstLine);
            blur.blurRect(*strip, fx::Rect{0, 0, strip->height, strip->width});
            for (int32_t line = firstLine; line <= lastLine; ++line) {
                const Span& span = spans[static_cast<std::size_t>(line)];
                for (int32_t i = span.first; i <= span.last; ++i) {
                    const int32_t cx = rows ? i : line, cy = rows ? line : i;
                    int32_t x = 0, y = 0;
                    back_.destination(cx, cy, &x, &y);
                    x -= left_;
                    y -= top_;
                    if (x < 0 || x >= frame.width || y < 0 || y >= frame.height)
                        continue;
                    const V value = rows ? strip->rowAs<V>(line - firstLine)[i - from]
                                         : strip->rowAs<V>(i - from)[line - firstLine];
                    V& out = frame.rowAs<V>(y)[x];
                    out = rows ? value : static_cast<V>(blend<Traits>(kScreen, value, out));
                }
            }
        }
    }

    const fx::Image& matte_;
    const GreyRotation turn_;
    const GreyRotation back_;
    const int32_t top_, left_;
    const float h_, v_;
    const int32_t passes_;
};

} // namespace

fx::ImageRef starMatte(const fx::Image& matte, float h, float v, int32_t passes)
{
    requireGrey(matte, "starMatte needs a one-channel matte");
    if (!(h > 0) && !(v > 0))
        return copyOf(matte);
    // Along the rows and columns.
    fx::ImageRef star = crossBlur(copyOf(matte), h, v, passes);
    // Along the diagonals.
    const fx::ImageRef frame = DiagonalRays(matte, h, v, passes).frame();
    combineImages(kScreen, *frame, *star);
    return star;
}

} // namespace imaging
