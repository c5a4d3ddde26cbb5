#include "imaging/pixel/ImageOps.h"

#include "framework/ChannelTraits.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/PixelAccess.h"
#include "imaging/pixel/PixelWords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// Four-channel pixels weighted by the mask: every value, the alpha position included, becomes
// mul(q, m) with q the colour's stored value at R, G, B and full scale at A (so the alpha becomes m).
// mul(c, 0) = 0 and mul(c, full) = c for every stored value (8-bit c × 255 / 255; 16-bit
// (c × 32768) >> 15), so m = 0 and m = full need no branch of their own. A block of pixels is
// first read into whole-pixel words (q with its alpha replaced, m repeated over the four positions),
// then multiplied position by position in 16-bit lanes into out; a block is read whole before any
// of it is written, so out may equal row. Returns whether a stored value of the row lies above full
// scale.
constexpr int kPremultiplyPixels = 64;

// (a × b) >> 15 of two stored 16-bit values, kept to 16 bits as the store keeps it, from the low and
// the high half of the product.
inline uint16_t productShift15(uint16_t a, uint16_t b)
{
    const auto low = static_cast<uint16_t>(a * b);
    const auto high = static_cast<uint16_t>((static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16);
    return static_cast<uint16_t>((high << 1) | (low >> 15));
}

template <class Traits>
bool premultiplyBlock(const typename Traits::value_type* p, const typename Traits::value_type* m,
                      typename Traits::value_type* out, int pixels)
{
    using V = typename Traits::value_type;
    using Word = std::conditional_t<Traits::sixteenBit, uint64_t, uint32_t>;  // one pixel
    // Each position of a word: its low bits, and its top bit (the alpha position is the last).
    constexpr Word lows = Traits::sixteenBit ? 0x7FFF7FFF7FFF7FFFull : 0x7F7F7F7Fu;
    constexpr Word tops = ~lows;
    constexpr int shift = 8 * sizeof(V);
    constexpr Word colour = (Word{1} << (3 * shift)) - 1;
    constexpr Word alphaFull = Word{Traits::sixteenBit ? 0x8000u : 0xFFu} << (3 * shift);
    V qs[4 * kPremultiplyPixels], ws[4 * kPremultiplyPixels];
    Word above = 0;
    for (int x = 0; x < pixels; ++x) {
        Word px;
        std::memcpy(&px, p + 4 * x, sizeof px);
        const Word q = (px & colour) | alphaFull;
        const Word mx = m[x];
        const Word w = mx | (mx << shift) | (mx << (2 * shift)) | (mx << (3 * shift));
        std::memcpy(qs + 4 * x, &q, sizeof q);
        std::memcpy(ws + 4 * x, &w, sizeof w);
        // A 16-bit position above 32768 has its top bit and some low bit set (adding 0x7FFF to the
        // low bits carries into the top bit exactly when one is set).
        above |= px & tops & ((px & lows) + lows);
    }
    for (int j = 0; j < 4 * pixels; ++j) {
        if constexpr (Traits::sixteenBit)
            out[j] = productShift15(qs[j], ws[j]);
        else
            out[j] = static_cast<V>(static_cast<uint16_t>(qs[j] * ws[j]) / 255);
    }
    return Traits::sixteenBit && above != 0;
}

// The same pixel by pixel, for byte orders other than little-endian.
template <class Traits>
bool premultiplyPixels(const typename Traits::value_type* p, const typename Traits::value_type* m,
                       typename Traits::value_type* out, int32_t count)
{
    using V = typename Traits::value_type;
    bool above = false;
    for (int32_t x = 0; x < count; ++x, p += 4, out += 4) {
        const uint32_t w = m[x];
        const V v[4] = {p[0], p[1], p[2], p[3]};
        for (int k = 0; k < 4; ++k) {
            const uint32_t q = k < 3 ? v[k] : static_cast<uint32_t>(Traits::fullScale);
            out[k] = static_cast<V>(Traits::sixteenBit ? (q * w) >> 15 : q * w / 255);
            above = above || v[k] > Traits::fullScale;
        }
    }
    return above;
}

template <class Traits>
bool premultiply(const typename Traits::value_type* row, const typename Traits::value_type* mask,
                 typename Traits::value_type* out, int32_t count)
{
    if constexpr (!kPixelWords) {
        return premultiplyPixels<Traits>(row, mask, out, count);
    } else {
        bool above = false;
        int32_t i = 0;
        for (; i + kPremultiplyPixels <= count; i += kPremultiplyPixels)
            above |= premultiplyBlock<Traits>(row + 4 * i, mask + i, out + 4 * i, kPremultiplyPixels);
        if (i < count)
            above |= premultiplyBlock<Traits>(row + 4 * i, mask + i, out + 4 * i, count - i);
        return above;
    }
}

} // namespace

fx::ImageRef makeScratchImage(int32_t width, int32_t height, int32_t channels, int32_t bytesPerChannel)
{
    fx::ImageRef image = fx::makeImage(width, height, channels, bytesPerChannel);
#if defined(MADV_HUGEPAGE)
    // Only the whole huge pages inside the block are affected; the advice is a hint, and a refusal
    // changes nothing but the speed.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    if (image->data && image->ownsData) {
        const auto begin = reinterpret_cast<std::uintptr_t>(image->data);
        const auto end = begin + static_cast<std::uintptr_t>(image->rowBytes) * static_cast<std::uintptr_t>(height);
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = end & ~(kHugePage - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return image;
}

fx::ImageRef ScratchImage::get(int32_t width, int32_t height, int32_t channels, int32_t bytesPerChannel)
{
    const Image* b = block_.get();
    const bool sameLayout = b && b->channels == channels && b->bytesPerChannel == bytesPerChannel;
    if (!sameLayout || !b->data || b->width < width || b->height < height) {
        const int32_t w = sameLayout ? std::max(width, b->width) : width;
        const int32_t h = sameLayout ? std::max(height, b->height) : height;
        block_.reset();  // the old block goes before the new one is had
        block_ = makeScratchImage(w, h, channels, bytesPerChannel);
        b = block_.get();
    }
    if (b->width == width && b->height == height)
        return block_;
    return fx::ImageRef(Image::create(width, height, channels, bytesPerChannel, b->rowBytes, b->data));
}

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

bool premultiplyByMask(const uint8_t* row, const uint8_t* maskRow, uint8_t* out, int32_t count)
{
    return premultiply<Channel8>(row, maskRow, out, count);
}

bool premultiplyByMask(const uint16_t* row, const uint16_t* maskRow, uint16_t* out, int32_t count)
{
    return premultiply<Channel16>(row, maskRow, out, count);
}

} // namespace imaging
