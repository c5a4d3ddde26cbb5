#include "app/core/RowTransfer.h"
#include "app/core/SampleScale.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

// The row kernels are built twice on x86-64, for AVX2 and for the baseline, and the loader picks
// the one the processor runs; everything they call is inlined into each. Some loops have two forms:
// bytewise loops that AVX2 vectorises with byte shuffles, and word-at-a-time loops for the baseline,
// where those shuffles do not exist (wideLoops() tells which build is running).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORVO_ROW_KERNELS_CLONED 1
#define ORVO_ROW_KERNEL [[gnu::target_clones("avx2", "default"), gnu::flatten]]
#else
#define ORVO_ROW_KERNELS_CLONED 0
#define ORVO_ROW_KERNEL [[gnu::flatten]]
#endif

namespace orvo::rows {

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr int kSamplesPerPixel = 4;

template <class T>
T load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class T>
constexpr uint32_t fullScale()
{
    return sizeof(T) == 2 ? 32768u : 255u;
}

// A document value as a plug-in sample of type M.
template <class D, class M>
M toCaller(uint32_t v)
{
    if constexpr (sizeof(D) == sizeof(M))
        return static_cast<M>(v);
    else if constexpr (sizeof(D) == 1)
        return static_cast<M>(widen8To16(v));
    else
        return static_cast<M>(narrow16To8(v));
}

// A plug-in sample of type M as a document value: capped at the plug-in's full scale, converted.
template <class D, class M>
D toDocument(uint32_t v)
{
    v = std::min(v, fullScale<M>());
    if constexpr (sizeof(D) == sizeof(M))
        return static_cast<D>(v);
    else if constexpr (sizeof(D) == 1)
        return static_cast<D>(narrow16To8(v));
    else
        return static_cast<D>(widen8To16(v));
}

// A whole document pixel as one word: 4 x 8 bits in 32, 4 x 16 bits in 64.
template <class D>
using PixelWord = std::conditional_t<sizeof(D) == 1, uint32_t, uint64_t>;

// Every 16-bit lane of w capped at 32768 (0x8000): a lane with bit 15 set is at least 0x8000 and
// becomes exactly 0x8000. Bit operations only, so the loops around it vectorise.
inline uint64_t cap16Lanes(uint64_t w)
{
    const uint64_t high = (w >> 15) & 0x0001000100010001ull;
    return w & ~(high * 0x7FFF);
}

template <class D>
PixelWord<D> capLanes(PixelWord<D> w)
{
    if constexpr (sizeof(D) == 2)
        return cap16Lanes(w);
    else
        return w;
}

// ---- one channel ----
// (The kernels take the plug-in's Samples by value: a store through a byte pointer could change a
// referenced one, and the loops would not vectorise.)

// A plug-in's samples a whole document pixel apart at the document's depth: the word at each
// sample holds it in its low bits, and the row moves a word at a time (all but the last sample,
// whose word could reach past the plug-in's memory).
template <class D, class M>
bool inWords(const Samples& s)
{
    return kLittleEndian && std::is_same_v<D, M> && s.stride == static_cast<int64_t>(sizeof(PixelWord<D>));
}

// The low sample of a pixel word, and where channel c sits in one.
template <class D>
constexpr PixelWord<D> kLowSample = static_cast<D>(~D{0});
template <class D>
int shiftOf(int c)
{
    return c * 8 * static_cast<int>(sizeof(D));
}

// The plug-in's sample x as a word whose low bits hold it, capped at full scale.
template <class D>
PixelWord<D> sampleWord(const Samples& s, int32_t x)
{
    return capLanes<D>(load<PixelWord<D>>(s.data + static_cast<std::size_t>(x) * sizeof(PixelWord<D>))) &
           kLowSample<D>;
}

template <class D>
uint8_t* pixelAt(uint8_t* pixels, int32_t x)
{
    return pixels + static_cast<std::size_t>(x) * sizeof(PixelWord<D>);
}
template <class D>
PixelWord<D> pixelWord(const uint8_t* pixels, int32_t x)
{
    return load<PixelWord<D>>(pixels + static_cast<std::size_t>(x) * sizeof(PixelWord<D>));
}

template <class D, class M>
void readChannelAs(const uint8_t* pixels, int c, const Samples out, int32_t n)
{
    using W = PixelWord<D>;
    int32_t x = 0;
    if (inWords<D, M>(out))
        // The other bits of each word belong to the plug-in's other samples and are kept.
        for (; x + 1 < n; ++x) {
            uint8_t* at = out.data + static_cast<std::size_t>(x) * sizeof(W);
            store<W>(at, (load<W>(at) & ~kLowSample<D>) | ((pixelWord<D>(pixels, x) >> shiftOf<D>(c)) & kLowSample<D>));
        }
    const auto* px = reinterpret_cast<const D*>(pixels);
    for (; x < n; ++x)
        store<M>(out.data + static_cast<int64_t>(x) * out.stride, toCaller<D, M>(px[kSamplesPerPixel * x + c]));
}

template <class D, class M>
bool channelDiffersAs(const uint8_t* pixels, int c, const Samples in, int32_t n)
{
    int32_t x = 0;
    if (inWords<D, M>(in)) {
        PixelWord<D> diff = 0;
        for (; x + 1 < n; ++x)
            diff |= sampleWord<D>(in, x) ^ ((pixelWord<D>(pixels, x) >> shiftOf<D>(c)) & kLowSample<D>);
        if (diff)
            return true;
    }
    const auto* px = reinterpret_cast<const D*>(pixels);
    for (; x < n; ++x)
        if (toDocument<D, M>(load<M>(in.data + static_cast<int64_t>(x) * in.stride)) != px[kSamplesPerPixel * x + c])
            return true;
    return false;
}

template <class D, class M>
void writeChannelAs(uint8_t* pixels, int c, const Samples in, int32_t n)
{
    using W = PixelWord<D>;
    int32_t x = 0;
    if (inWords<D, M>(in)) {
        const W keep = ~(kLowSample<D> << shiftOf<D>(c));
        for (; x + 1 < n; ++x)
            store<W>(pixelAt<D>(pixels, x), (pixelWord<D>(pixels, x) & keep) | (sampleWord<D>(in, x) << shiftOf<D>(c)));
    }
    auto* px = reinterpret_cast<D*>(pixels);
    for (; x < n; ++x)
        px[kSamplesPerPixel * x + c] = toDocument<D, M>(load<M>(in.data + static_cast<int64_t>(x) * in.stride));
}

template <class F>
auto byDepths(int docDepth, int memDepth, F&& f)
{
    if (docDepth == 16)
        return memDepth == 16 ? f(uint16_t{}, uint16_t{}) : f(uint16_t{}, uint8_t{});
    return memDepth == 16 ? f(uint8_t{}, uint16_t{}) : f(uint8_t{}, uint8_t{});
}

// ---- packed planes ----

bool gWideLoopsAllowed = true;

bool wideLoops()
{
#if ORVO_ROW_KERNELS_CLONED
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && gWideLoopsAllowed;
#else
    return false;
#endif
}

// Planes 0..2 of 8-bit pixels, bytewise.
void packRgb8(const uint8_t* __restrict pixels, uint8_t* __restrict out, int32_t n)
{
    for (int32_t x = 0; x < n; ++x)
        for (int p = 0; p < 3; ++p)
            out[3 * x + p] = pixels[kSamplesPerPixel * x + p];
}

bool packedRgb8Differs(const uint8_t* __restrict pixels, const uint8_t* __restrict in, int32_t n)
{
    uint8_t diff = 0;
    for (int32_t x = 0; x < n; ++x)
        for (int p = 0; p < 3; ++p)
            diff |= static_cast<uint8_t>(in[3 * x + p] ^ pixels[kSamplesPerPixel * x + p]);
    return diff != 0;
}

// Planes 0..2: a packed pixel is the low three samples of a pixel word. A row moves a word at a
// time (all but the last pixel), or bytewise where wide vectors make that faster.
constexpr bool allPlanes(int lo, int hi) { return lo == 0 && hi == 2; }
template <class D>
bool bytewise(int lo, int hi)
{
    return sizeof(D) == 1 && allPlanes(lo, hi) && wideLoops();
}
constexpr bool packedWords(int lo, int hi) { return kLittleEndian && allPlanes(lo, hi); }
template <class D>
constexpr PixelWord<D> kThreeSamples = static_cast<PixelWord<D>>(sizeof(D) == 1 ? 0x00FFFFFFull : 0x0000FFFFFFFFFFFFull);

// Packed pixel x as a word, capped at full scale (its fourth sample is the next pixel's first).
template <class D>
PixelWord<D> packedWord(const uint8_t* in, int32_t x)
{
    return capLanes<D>(load<PixelWord<D>>(in + static_cast<std::size_t>(x) * 3 * sizeof(D)));
}

// Sample i of a packed row, capped at full scale.
template <class D>
D packedSample(const uint8_t* in, std::size_t i)
{
    return static_cast<D>(std::min<uint32_t>(load<D>(in + i * sizeof(D)), fullScale<D>()));
}

template <class D>
void packPlanesAs(const uint8_t* pixels, int lo, int hi, uint8_t* out, int32_t n)
{
    if (bytewise<D>(lo, hi))
        return packRgb8(pixels, out, n);
    int32_t x = 0;
    if (packedWords(lo, hi))
        // The word's fourth sample is overwritten by the next pixel.
        for (; x + 1 < n; ++x)
            store<PixelWord<D>>(out + static_cast<std::size_t>(x) * 3 * sizeof(D), pixelWord<D>(pixels, x));
    const auto* px = reinterpret_cast<const D*>(pixels);
    const int planes = hi - lo + 1;
    for (; x < n; ++x)
        for (int p = 0; p < planes; ++p)
            store<D>(out + (static_cast<std::size_t>(x) * planes + p) * sizeof(D), px[kSamplesPerPixel * x + lo + p]);
}

template <class D>
bool packedDiffersAs(const uint8_t* pixels, int lo, int hi, const uint8_t* in, int32_t n)
{
    if (bytewise<D>(lo, hi))
        return packedRgb8Differs(pixels, in, n);
    int32_t x = 0;
    if (packedWords(lo, hi)) {
        PixelWord<D> diff = 0;
        for (; x + 1 < n; ++x)
            diff |= (packedWord<D>(in, x) ^ pixelWord<D>(pixels, x)) & kThreeSamples<D>;
        if (diff)
            return true;
    }
    const auto* px = reinterpret_cast<const D*>(pixels);
    const int planes = hi - lo + 1;
    for (; x < n; ++x)
        for (int p = 0; p < planes; ++p)
            if (packedSample<D>(in, static_cast<std::size_t>(x) * planes + p) != px[kSamplesPerPixel * x + lo + p])
                return true;
    return false;
}

template <class D>
void unpackPlanesAs(uint8_t* pixels, int lo, int hi, const uint8_t* in, int32_t n)
{
    int32_t x = 0;
    if (packedWords(lo, hi))
        for (; x + 1 < n; ++x)
            store<PixelWord<D>>(pixelAt<D>(pixels, x), (pixelWord<D>(pixels, x) & ~kThreeSamples<D>) |
                                                           (packedWord<D>(in, x) & kThreeSamples<D>));
    auto* px = reinterpret_cast<D*>(pixels);
    const int planes = hi - lo + 1;
    for (; x < n; ++x)
        for (int p = 0; p < planes; ++p)
            px[kSamplesPerPixel * x + lo + p] = packedSample<D>(in, static_cast<std::size_t>(x) * planes + p);
}

} // namespace

void allowWideLoops(bool allow) { gWideLoopsAllowed = allow; }

ORVO_ROW_KERNEL void readChannel(const uint8_t* pixels, int docDepth, int c, const Samples& out, int32_t n)
{
    byDepths(docDepth, out.depth, [&](auto d, auto m) {
        readChannelAs<decltype(d), decltype(m)>(pixels, c, out, n);
    });
}

ORVO_ROW_KERNEL bool channelDiffers(const uint8_t* pixels, int docDepth, int c, const Samples& in, int32_t n)
{
    return byDepths(docDepth, in.depth, [&](auto d, auto m) {
        return channelDiffersAs<decltype(d), decltype(m)>(pixels, c, in, n);
    });
}

ORVO_ROW_KERNEL void writeChannel(uint8_t* pixels, int docDepth, int c, const Samples& in, int32_t n)
{
    byDepths(docDepth, in.depth, [&](auto d, auto m) {
        writeChannelAs<decltype(d), decltype(m)>(pixels, c, in, n);
    });
}

ORVO_ROW_KERNEL void packPlanes(const uint8_t* pixels, int depth, int lo, int hi, uint8_t* out, int32_t n)
{
    if (depth == 16)
        packPlanesAs<uint16_t>(pixels, lo, hi, out, n);
    else
        packPlanesAs<uint8_t>(pixels, lo, hi, out, n);
}

ORVO_ROW_KERNEL bool packedDiffers(const uint8_t* pixels, int depth, int lo, int hi, const uint8_t* in, int32_t n)
{
    return depth == 16 ? packedDiffersAs<uint16_t>(pixels, lo, hi, in, n)
                       : packedDiffersAs<uint8_t>(pixels, lo, hi, in, n);
}

ORVO_ROW_KERNEL void unpackPlanes(uint8_t* pixels, int depth, int lo, int hi, const uint8_t* in, int32_t n)
{
    if (depth == 16)
        unpackPlanesAs<uint16_t>(pixels, lo, hi, in, n);
    else
        unpackPlanesAs<uint8_t>(pixels, lo, hi, in, n);
}

} // namespace orvo::rows
