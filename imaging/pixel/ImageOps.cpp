#include "imaging/pixel/ImageOps.h"

#include "framework/ChannelTraits.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/PixelAccess.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace imaging {

namespace {

using detail::checkWidth;
using detail::hasPixels;
using fx::Channel16;
using fx::Channel8;
using fx::Image;
using fx::Rect;

// Copies `columns` pixels starting at column x of rows top..bottom-1.
void copyBlock(Image& dst, const Image& src, int32_t top, int32_t bottom, int32_t x, int32_t columns)
{
    if (top >= bottom || columns <= 0)
        return;
    const std::size_t offset = static_cast<std::size_t>(x) * src.bytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(columns) * src.bytesPerPixel;
    for (int32_t y = top; y < bottom; ++y)
        std::memcpy(dst.row(y) + offset, src.row(y) + offset, bytes);
}

bool sameLayout(const Image& a, const Image& b)
{
    return a.channels == b.channels && a.bytesPerChannel == b.bytesPerChannel;
}

template <class Traits>
void fill(Image& image, const typename Traits::value_type (&pixel)[4])
{
    using V = typename Traits::value_type;
    if (!hasPixels(image))
        return;
    const int32_t n = image.channels;
    bool zero = true;
    for (int32_t k = 0; k < n; ++k)
        zero = zero && pixel[k] == 0;
    if (zero) {
        std::memset(image.data, 0, static_cast<std::size_t>(image.rowBytes) * static_cast<std::size_t>(image.height));
        return;
    }
    V* first = image.rowAs<V>(0);
    for (int32_t x = 0; x < image.width; ++x)
        for (int32_t k = 0; k < n; ++k)
            first[x * n + k] = pixel[k];
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel;
    for (int32_t y = 1; y < image.height; ++y)
        std::memcpy(image.row(y), first, bytes);
}

template <class Traits>
void expand(const Image& grey, Image& rgba, const Rect& r)
{
    using V = typename Traits::value_type;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* g = grey.rowAs<V>(y);
        V* p = rgba.rowAs<V>(y);
        for (int32_t x = r.left; x < r.right; ++x) {
            p[4 * x] = p[4 * x + 1] = p[4 * x + 2] = g[x];
            p[4 * x + 3] = static_cast<V>(Traits::fullScale);
        }
    }
}

template <class Traits>
void invert(Image& matte, const Rect& r)
{
    using V = typename Traits::value_type;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = matte.rowAs<V>(y);
        for (int32_t x = r.left; x < r.right; ++x)
            p[x] = static_cast<V>(Traits::fullScale - p[x]);
    }
}

template <class Traits>
void premultiply(const typename Traits::value_type* row, const typename Traits::value_type* mask,
                 typename Traits::value_type* out, int32_t count)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    for (int32_t i = 0; i < count; ++i, row += 4, out += 4) {
        const int32_t m = mask[i];
        if (m == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        if (m == full) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
        } else {
            // The 16-bit form divides the signed product by 32768 (the same as >> 15 for valid values).
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<V>(Traits::sixteenBit ? m * row[k] / 32768 : mul8(row[k], m));
        }
        out[3] = static_cast<V>(m);
    }
}

} // namespace

void copyRect(Image& dst, const Image& src, const Rect& rect)
{
    if (&dst == &src || !hasPixels(dst) || !hasPixels(src))
        return;
    if (!sameLayout(dst, src))
        throw std::invalid_argument("copyRect needs images of one layout");
    if (dst.width == src.width && dst.height == src.height && rect.top <= 0 && rect.left <= 0 &&
        rect.bottom >= dst.height && rect.right >= dst.width) {
        dst.copyPixels(src);
        return;
    }
    Rect r = fx::clipToImage(fx::clipToImage(rect, dst), src);
    if (r.empty())
        return;
    copyBlock(dst, src, r.top, r.bottom, r.left, r.width());
}

void copyOutside(Image& dst, const Image& src, const Rect& inner, const Rect& outer)
{
    if (&dst == &src || !hasPixels(dst) || !hasPixels(src))
        return;
    if (!sameLayout(dst, src))
        throw std::invalid_argument("copyOutside needs images of one layout");
    const Rect o = fx::clipToImage(fx::clipToImage(outer, dst), src);
    if (o.empty())
        return;
    // The inner rect limited to the outer one; an inner rect outside it leaves the whole outer rect.
    const Rect i{std::clamp(inner.top, o.top, o.bottom), std::clamp(inner.left, o.left, o.right),
                 std::clamp(inner.bottom, o.top, o.bottom), std::clamp(inner.right, o.left, o.right)};
    if (i.empty()) {
        copyBlock(dst, src, o.top, o.bottom, o.left, o.width());
        return;
    }
    copyBlock(dst, src, o.top, i.top, o.left, o.width());
    copyBlock(dst, src, i.bottom, o.bottom, o.left, o.width());
    copyBlock(dst, src, i.top, i.bottom, o.left, i.left - o.left);
    copyBlock(dst, src, i.top, i.bottom, i.right, o.right - i.right);
}

void fillImage(Image& image, fx::Color8 value)
{
    checkWidth<Channel8>(image, "fillImage: an 8-bit value for a 16-bit image");
    const uint8_t pixel[4] = {value.r, value.g, value.b, value.a};
    fill<Channel8>(image, pixel);
}

void fillImage(Image& image, fx::Color16 value)
{
    checkWidth<Channel16>(image, "fillImage: a 16-bit value for an 8-bit image");
    const uint16_t pixel[4] = {value.r, value.g, value.b, value.a};
    fill<Channel16>(image, pixel);
}

void expandGrey(const Image& grey, Image& rgba, const Rect& rect)
{
    if (!hasPixels(grey) || !hasPixels(rgba))
        return;
    if (grey.channels != 1 || rgba.channels != 4 || grey.bytesPerChannel != rgba.bytesPerChannel)
        throw std::invalid_argument("expandGrey needs a one-channel and a four-channel image of one width");
    const Rect r = fx::clipToImage(fx::clipToImage(rect, rgba), grey);
    fx::withChannelTraits(rgba.sixteenBit(), [&](auto traits) { expand<decltype(traits)>(grey, rgba, r); });
}

void invertMatte(Image& matte, const Rect& rect)
{
    if (!hasPixels(matte))
        return;
    if (matte.channels != 1)
        throw std::invalid_argument("invertMatte needs a one-channel image");
    const Rect r = fx::clipToImage(rect, matte);
    fx::withChannelTraits(matte.sixteenBit(), [&](auto traits) { invert<decltype(traits)>(matte, r); });
}

void premultiplyByMask(const uint8_t* row, const uint8_t* maskRow, uint8_t* out, int32_t count)
{
    premultiply<Channel8>(row, maskRow, out, count);
}

void premultiplyByMask(const uint16_t* row, const uint16_t* maskRow, uint16_t* out, int32_t count)
{
    premultiply<Channel16>(row, maskRow, out, count);
}

} // namespace imaging
