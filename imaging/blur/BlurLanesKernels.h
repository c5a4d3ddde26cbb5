#pragma once

// The lane kernels of the blur's fast path, written once and compiled by each file that includes
// this header for that file's instruction set (BlurLanes.cpp: the baseline; BlurLanesAvx2.cpp:
// AVX2). Everything here has internal linkage so that the copies never meet at link time.

#include "imaging/blur/BlurLanes.h"

#include "framework/Image.h"
#include "framework/Rect.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace imaging::lanes {

namespace {

constexpr int kBlockBytes = 64;
template <class V>
constexpr int kLanes = kBlockBytes / static_cast<int>(sizeof(V));
template <class V>
constexpr int32_t kFull = sizeof(V) == 1 ? 256 : 65536;

// Narrow: the 8-bit reciprocal with shift 23, whose product and correction stay below 2^32. Wide:
// a 64-bit product (the 8-bit reciprocal of wide windows, and every 16-bit one).
enum class Interior { Narrow, Wide };

struct Params {
    int32_t radius;
    uint32_t c;
    uint32_t mul;
    uint64_t add;
    int shift;
};

// An edge position: the full taps and outer taps that lie inside the line, divided by the weight
// present. h and the weight are exact in double precision (h < 2^48), and (h + 0.5) * (1 / weight)
// lies within 2^-35 of (h + 0.5) / weight, which is at least 0.5 / weight away from every integer:
// truncating it gives h / weight for every weight below 2^34. `out` is the tap leaving the full
// taps, which is also the left outer tap; e2 the right outer tap.
template <class V, int L, bool Frac>
inline void edgeStep(int32_t* s, const V* in, const V* out, const V* e2, double c, double inv, V* o)
{
    constexpr double full = kFull<V>;
    for (int l = 0; l < L; ++l) {
        s[l] += static_cast<int32_t>(in[l]) - static_cast<int32_t>(out[l]);
        double h = static_cast<double>(s[l]) * full;
        if constexpr (Frac)
            h += c * static_cast<double>(static_cast<int32_t>(out[l]) + static_cast<int32_t>(e2[l]));
        o[l] = static_cast<V>(static_cast<int32_t>((h + 0.5) * inv));
    }
}

// An interior position: h = full * (sum of full taps) + c * (outer taps), out = (h mul + add) >> shift.
template <class V, int L, Interior I, bool Frac>
inline void interiorStep(int32_t* s, const V* in, const V* out, const V* e2, const Params& p, V* o)
{
    const uint32_t c = p.c;
    const uint32_t mul = p.mul;
    const uint64_t add = p.add;
    const int shift = p.shift;
    for (int l = 0; l < L; ++l) {
        const int32_t sum = s[l] + static_cast<int32_t>(in[l]) - static_cast<int32_t>(out[l]);
        s[l] = sum;
        const uint32_t outer = static_cast<uint32_t>(out[l]) + static_cast<uint32_t>(e2[l]);
        if constexpr (sizeof(V) == 1) {
            uint32_t h = static_cast<uint32_t>(sum) << 8;
            if constexpr (Frac)
                h += c * outer;
            if constexpr (I == Interior::Narrow)
                o[l] = static_cast<V>((h * mul + static_cast<uint32_t>(add)) >> shift);
            else
                o[l] = static_cast<V>((static_cast<uint64_t>(h) * mul + add) >> shift);
        } else {
            uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(sum)) << 16;
            if constexpr (Frac)
                h += static_cast<uint64_t>(c) * outer;
            // h * mul from 32-bit halves (h < 2^48, mul < 2^32): the low 64 bits of the product.
            const uint64_t low = static_cast<uint64_t>(static_cast<uint32_t>(h)) * mul;
            const uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(h >> 32)) * mul;
            o[l] = static_cast<V>((low + (high << 32) + add) >> shift);
        }
    }
}

template <class V>
inline const V* position(const V* base, std::ptrdiff_t step, int32_t i)
{
    return base + static_cast<std::ptrdiff_t>(i) * step;
}

template <class V>
inline V* position(V* base, std::ptrdiff_t step, int32_t i)
{
    return base + static_cast<std::ptrdiff_t>(i) * step;
}

// The portable kernels; an instruction set's kernels replace some of them.
struct Portable {
    // Interior positions begin .. end - 1 of a pass (see pass()).
    template <class V, int L, Interior I, bool Frac>
    static void interior(int32_t* s, const V* src, std::ptrdiff_t srcStep, V* dst, std::ptrdiff_t dstStep,
                         int32_t begin, int32_t end, const Params& p)
    {
        const int32_t r = p.radius;
        for (int32_t i = begin; i < end; ++i)
            interiorStep<V, L, I, Frac>(s, position(src, srcStep, i + r - 1), position(src, srcStep, i - r),
                                        position(src, srcStep, i + r), p, position(dst, dstStep, i));
    }

    // Rows rows[0 .. count-1] (C samples per pixel, len pixels) side by side into a, kLanes<V>
    // samples per position; lanes of missing rows are zero.
    template <class V, int C>
    static void gather(const V* const* rows, int32_t count, int32_t len, V* a)
    {
        constexpr int L = kLanes<V>;
        constexpr std::size_t pixel = sizeof(V) * C;
        for (int32_t k = 0; k < count; ++k)
            for (int32_t i = 0; i < len; ++i)
                std::memcpy(position(a, L, i) + k * C, rows[k] + static_cast<std::ptrdiff_t>(i) * C, pixel);
        if (count * C < L) {
            for (int32_t i = 0; i < len; ++i)
                std::fill(position(a, L, i) + count * C, position(a, L, i + 1), V{0});
        }
    }

    // The inverse of gather for the rows present.
    template <class V, int C>
    static void scatter(const V* a, int32_t count, int32_t len, V* const* rows)
    {
        constexpr int L = kLanes<V>;
        constexpr std::size_t pixel = sizeof(V) * C;
        for (int32_t k = 0; k < count; ++k)
            for (int32_t i = 0; i < len; ++i)
                std::memcpy(rows[k] + static_cast<std::ptrdiff_t>(i) * C, position(a, L, i) + k * C, pixel);
    }
};

// One pass over `len` positions of a block: position i of the source at src + i * srcStep, of the
// result at dst + i * dstStep, L samples each. Source and result must not overlap.
template <class Isa, class V, int L, Interior I, bool Frac>
void pass(const V* src, std::ptrdiff_t srcStep, V* dst, std::ptrdiff_t dstStep, int32_t len, const Params& p)
{
    constexpr int64_t full = kFull<V>;
    static constexpr V zero[L] = {};
    const int32_t r = p.radius;
    const double c = p.c;

    // s: the full taps i-r+1 .. i+r-1 that lie inside the line, advanced one position at a time.
    int32_t s[L] = {};
    for (int32_t j = 0; j < r - 1; ++j) {
        const V* row = position(src, srcStep, j);
        for (int l = 0; l < L; ++l)
            s[l] += row[l];
    }
    // Left edge, i = 0 .. r: nothing leaves the window before i = r; the last outer tap enters.
    for (int32_t i = 0; i <= r; ++i) {
        const int32_t fullTaps = i + r - std::max(0, i - r + 1);
        const int64_t weight = full * fullTaps + int64_t{p.c} * ((i >= r) + 1);
        edgeStep<V, L, Frac>(s, position(src, srcStep, i + r - 1), i >= r ? position(src, srcStep, i - r) : zero,
                             position(src, srcStep, i + r), c, 1.0 / static_cast<double>(weight),
                             position(dst, dstStep, i));
    }
    Isa::template interior<V, L, I, Frac>(s, src, srcStep, dst, dstStep, r + 1, len - r, p);
    // Right edge, i = len - r .. len - 1: the outer tap i + r and then full taps fall off the end.
    for (int32_t i = len - r; i < len; ++i) {
        const int32_t fullTaps = len - (i - r + 1);
        const int64_t weight = full * fullTaps + int64_t{p.c};
        edgeStep<V, L, Frac>(s, i + r - 1 < len ? position(src, srcStep, i + r - 1) : zero,
                             position(src, srcStep, i - r), zero, c, 1.0 / static_cast<double>(weight),
                             position(dst, dstStep, i));
    }
}

// All passes over a block held in buffer a (position-major, L samples per position),
// ping-ponging with b. Returns the buffer that holds the result.
template <class Isa, class V, int L, Interior I, bool Frac>
V* buffered(V* a, V* b, int32_t len, int32_t passes, const Params& p)
{
    for (int32_t n = 0; n < passes; ++n) {
        pass<Isa, V, L, I, Frac>(a, L, b, L, len, p);
        std::swap(a, b);
    }
    return a;
}

// Columns: blocks of kLanes<V> samples side by side slide down the rect. Whole blocks read the
// first pass straight from the image and write the last pass straight back; the last, narrower
// block is copied out with zeros beside it and copied back.
template <class Isa, class V, Interior I, bool Frac>
void columns(fx::Image& image, const fx::Rect& r, int32_t passes, const Params& p, V* a, V* b)
{
    constexpr int L = kLanes<V>;
    const int32_t len = r.height();
    const int32_t samples = r.width() * image.channels;
    const std::ptrdiff_t rowStep = image.stride / static_cast<std::ptrdiff_t>(sizeof(V));
    V* const base = image.rowAs<V>(r.top) + static_cast<std::ptrdiff_t>(r.left) * image.channels;
    int32_t first = 0;
    for (; first + L <= samples; first += L) {
        V* const block = base + first;
        pass<Isa, V, L, I, Frac>(block, rowStep, a, L, len, p);
        V* cur = a;
        V* other = b;
        for (int32_t n = 1; n < passes - 1; ++n) {
            pass<Isa, V, L, I, Frac>(cur, L, other, L, len, p);
            std::swap(cur, other);
        }
        if (passes > 1) {
            pass<Isa, V, L, I, Frac>(cur, L, block, rowStep, len, p);
        } else {
            for (int32_t i = 0; i < len; ++i)
                std::memcpy(position(block, rowStep, i), position(a, L, i), sizeof(V) * L);
        }
    }
    if (first < samples) {
        const auto count = static_cast<std::size_t>(samples - first);
        for (int32_t i = 0; i < len; ++i) {
            V* to = position(a, L, i);
            std::memcpy(to, position(base + first, rowStep, i), sizeof(V) * count);
            std::fill(to + count, to + L, V{0});
        }
        const V* result = buffered<Isa, V, L, I, Frac>(a, b, len, passes, p);
        for (int32_t i = 0; i < len; ++i)
            std::memcpy(position(base + first, rowStep, i), position(result, L, i), sizeof(V) * count);
    }
}

// Rows: kLanes<V> / C rows at a time are transposed into a (pixel i of every row of the block side
// by side), blurred as one block and transposed back. Missing rows of the last block are zeros.
template <class Isa, class V, int C, Interior I, bool Frac>
void rowBlocks(fx::Image& image, const fx::Rect& r, int32_t passes, const Params& p, V* a, V* b)
{
    constexpr int K = kLanes<V> / C;
    const int32_t len = r.width();
    V* rows[K];
    for (int32_t top = r.top; top < r.bottom; top += K) {
        const int32_t count = std::min<int32_t>(K, r.bottom - top);
        for (int32_t k = 0; k < count; ++k)
            rows[k] = image.rowAs<V>(top + k) + static_cast<std::ptrdiff_t>(r.left) * C;
        if (count == K)
            Isa::template gather<V, C>(rows, count, len, a);
        else
            Portable::gather<V, C>(rows, count, len, a);
        const V* result = buffered<Isa, V, kLanes<V>, I, Frac>(a, b, len, passes, p);
        if (count == K)
            Isa::template scatter<V, C>(result, count, len, rows);
        else
            Portable::scatter<V, C>(result, count, len, rows);
    }
}

template <class Isa, class V, Interior I, bool Frac>
void direction(fx::Image& image, const fx::Rect& r, bool rows, int32_t passes, const Params& p, uint8_t* workspace)
{
    const int32_t len = rows ? r.width() : r.height();
    V* a = reinterpret_cast<V*>(workspace);
    V* b = a + static_cast<std::ptrdiff_t>(len) * kLanes<V>;
    if (!rows)
        columns<Isa, V, I, Frac>(image, r, passes, p, a, b);
    else if (image.channels == 4)
        rowBlocks<Isa, V, 4, I, Frac>(image, r, passes, p, a, b);
    else
        rowBlocks<Isa, V, 1, I, Frac>(image, r, passes, p, a, b);
}

// One direction of the blur with the kernels of Isa (see blur()).
template <class Isa>
void blurWith(fx::Image& image, const fx::Rect& r, bool rows, const Window& w, int32_t passes, uint8_t* workspace)
{
    const Params p{w.radius, static_cast<uint32_t>(w.c), static_cast<uint32_t>(w.mul), w.add, w.shift};
    const bool frac = w.c != 0;
    if (image.sixteenBit()) {
        if (frac)
            direction<Isa, uint16_t, Interior::Wide, true>(image, r, rows, passes, p, workspace);
        else
            direction<Isa, uint16_t, Interior::Wide, false>(image, r, rows, passes, p, workspace);
    } else if (w.shift == 23) {
        if (frac)
            direction<Isa, uint8_t, Interior::Narrow, true>(image, r, rows, passes, p, workspace);
        else
            direction<Isa, uint8_t, Interior::Narrow, false>(image, r, rows, passes, p, workspace);
    } else {
        if (frac)
            direction<Isa, uint8_t, Interior::Wide, true>(image, r, rows, passes, p, workspace);
        else
            direction<Isa, uint8_t, Interior::Wide, false>(image, r, rows, passes, p, workspace);
    }
}

} // namespace

} // namespace imaging::lanes
