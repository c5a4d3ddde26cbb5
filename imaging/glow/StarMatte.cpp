#include "imaging/glow/StarMatte.h"

#include "framework/ChannelTraits.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/pixel/Blend.h"
#include "imaging/pixel/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace imaging {

namespace {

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
void gatherTurned(const fx::Image& grey, fx::Image& out, int32_t top, int32_t left, int32_t canvasHeight,
                  const std::vector<int32_t>& rowShift1, const std::vector<int32_t>& columnShift2,
                  const std::vector<int32_t>& rowShift3)
{
    using V = typename Traits::value_type;
    const auto width0 = static_cast<uint32_t>(grey.width);
    const auto height0 = static_cast<uint32_t>(grey.height);
    const auto width1 = static_cast<uint32_t>(columnShift2.size());
    for (int32_t y = 0; y < out.height; ++y) {
        V* o = out.rowAs<V>(y);
        const int32_t canvasY = top + y;
        if (canvasY < 0 || canvasY >= canvasHeight) {
            std::memset(o, 0, sizeof(V) * static_cast<std::size_t>(out.width));
            continue;
        }
        // Undo the three shears from the last: the row's shift, the column's, the source row's.
        const int32_t x2Start = left - rowShift3[static_cast<std::size_t>(canvasY)];
        for (int32_t x = 0; x < out.width; ++x) {
            V v = 0;
            const int32_t x2 = x2Start + x;
            if (static_cast<uint32_t>(x2) < width1) {
                const int32_t y1 = canvasY - columnShift2[static_cast<std::size_t>(x2)];
                if (static_cast<uint32_t>(y1) < height0) {
                    const int32_t x0 = x2 - rowShift1[static_cast<std::size_t>(y1)];
                    if (static_cast<uint32_t>(x0) < width0)
                        v = grey.rowAs<V>(y1)[x0];
                }
            }
            o[x] = v;
        }
    }
}

template <class Traits>
void copyWindow(const fx::Image& grey, fx::Image& out, int32_t top, int32_t left)
{
    using V = typename Traits::value_type;
    for (int32_t y = 0; y < out.height; ++y) {
        V* o = out.rowAs<V>(y);
        const int32_t sy = top + y;
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t sx = left + x;
            o[x] = (sy >= 0 && sy < grey.height && sx >= 0 && sx < grey.width) ? grey.rowAs<V>(sy)[sx] : V{0};
        }
    }
}

} // namespace

void GreyRotation::render(const fx::Image& grey, fx::Image& out, int32_t top, int32_t left) const
{
    if (grey.channels != 1 || out.channels != 1 || grey.bytesPerChannel != out.bytesPerChannel ||
        grey.width != width0_ || grey.height != height0_)
        throw std::invalid_argument("GreyRotation::render needs one-channel images of its size and one width");
    fx::withChannelTraits(grey.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        if (unchanged_) {
            copyWindow<Traits>(grey, out, top, left);
            return;
        }
        std::vector<int32_t> rowShift1(static_cast<std::size_t>(height0_));
        for (int32_t i = 0; i < height0_; ++i)
            rowShift1[static_cast<std::size_t>(i)] = shift(t_, i, height0_);
        std::vector<int32_t> columnShift2(static_cast<std::size_t>(width1_));
        for (int32_t i = 0; i < width1_; ++i)
            columnShift2[static_cast<std::size_t>(i)] = shift(sigma_, i, width1_);
        std::vector<int32_t> rowShift3(static_cast<std::size_t>(height2_));
        for (int32_t i = 0; i < height2_; ++i)
            rowShift3[static_cast<std::size_t>(i)] = shift(t_, i, height2_);
        gatherTurned<Traits>(grey, out, top, left, height2_, rowShift1, columnShift2, rowShift3);
    });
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
    combineImages(static_cast<int32_t>(BlendMode::Screen), *grey, *rows);
    return rows;
}

} // namespace

fx::ImageRef starMatte(const fx::Image& matte, float h, float v, int32_t passes)
{
    requireGrey(matte, "starMatte needs a one-channel matte");
    if (!(h > 0) && !(v > 0))
        return copyOf(matte);
    // Along the rows and columns.
    fx::ImageRef star = crossBlur(copyOf(matte), h, v, passes);
    // Along the diagonals: turned, blurred, turned back and cut to the matte's frame.
    fx::ImageRef diagonal = crossBlur(rotateGrey(matte, 45.0f), h, v, passes);
    const GreyRotation back(diagonal->width, diagonal->height, -45.0f);
    fx::ImageRef frame = greyLike(matte, matte.width, matte.height);
    back.render(*diagonal, *frame, -centredOffset(back.height(), matte.height),
                -centredOffset(back.width(), matte.width));
    combineImages(static_cast<int32_t>(BlendMode::Screen), *frame, *star);
    return star;
}

} // namespace imaging
