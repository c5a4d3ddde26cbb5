// The blur's lane kernels compiled for AVX2, with the interior divisions and the row transposes
// written out in intrinsics. Chosen at run time by lanes::blur() on processors that have AVX2.

#if defined(__GNUC__) && defined(__x86_64__)

#include "imaging/blur/BlurLanes.h"

#include "framework/Image.h"
#include "framework/Rect.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

// Everything defined from here on is compiled for AVX2; the standard and framework headers above
// keep the baseline.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "imaging/blur/BlurLanesKernels.h"

namespace imaging::lanes {

namespace {

// Columns read and write the image a row apart, a page or more: the hardware does not prefetch
// across pages, so the interior asks for the rows kAhead positions ahead.
constexpr int kAhead = 16;
inline void prefetch(const void* p, std::size_t bytes)
{
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
    _mm_prefetch(static_cast<const char*>(p) + bytes - 1, _MM_HINT_T0);
}

// The rows of interior position i: entering the full taps, leaving them (the left outer tap),
// and the right outer tap; the rows kAhead positions on are asked for.
template <class V>
struct Taps {
    const V* in;
    const V* out;
    const V* e2;
};

template <class V, int L>
inline Taps<V> tapsAt(const V* src, std::ptrdiff_t srcStep, V* dst, std::ptrdiff_t dstStep, int32_t i, int32_t r,
                      int32_t end)
{
    if (i + kAhead < end) {
        prefetch(position(src, srcStep, i + r + kAhead), sizeof(V) * L);
        prefetch(position(dst, dstStep, i + kAhead), sizeof(V) * L);
    }
    return {position(src, srcStep, i + r - 1), position(src, srcStep, i - r), position(src, srcStep, i + r)};
}

inline __m256i load8x8(const uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
inline __m256i load8x16(const uint16_t* p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline __m256i load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Even and odd 32-bit lanes, each holding a result below 2^32 in the low half of its 64-bit lane
// (even) and in the high half (odd), back into eight 32-bit lanes.
inline __m256i interleave(__m256i even, __m256i oddHigh) { return _mm256_blend_epi32(even, oddHigh, 0xAA); }

// 16-bit interior with an outer tap weight u: h = 65536 S + u E < 2^48 and out = (h W + T) >> 47.
// With t = u E = 65536 t1 + t0, h = 65536 (S + t1) + t0, so (h W + T) >> 16 = (S + t1) W + ((t0 W + T) >> 16)
// exactly, and out is that >> 31. Uses the low 32 bits of every 64-bit lane of s and e.
inline __m256i fraction16(__m256i s, __m256i e, __m256i u, __m256i w, __m256i t, __m256i low16)
{
    const __m256i ue = _mm256_mul_epu32(e, u);
    const __m256i sum = _mm256_add_epi32(s, _mm256_srli_epi64(ue, 16));
    const __m256i rest = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(_mm256_and_si256(ue, low16), w), t), 16);
    return _mm256_add_epi64(_mm256_mul_epu32(sum, w), rest);
}

// out_j = (r0[j], r1[j], .., r7[j]) for eight rows of eight 32-bit units.
inline void transpose8x32(__m256i* r)
{
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// out_j = (r0[j], r1[j], r2[j], r3[j]) for four rows of four 64-bit units.
inline void transpose4x64(__m256i* r)
{
    const __m256i t0 = _mm256_unpacklo_epi64(r[0], r[1]), t1 = _mm256_unpackhi_epi64(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi64(r[2], r[3]), t3 = _mm256_unpackhi_epi64(r[2], r[3]);
    r[0] = _mm256_permute2x128_si256(t0, t2, 0x20);
    r[1] = _mm256_permute2x128_si256(t1, t3, 0x20);
    r[2] = _mm256_permute2x128_si256(t0, t2, 0x31);
    r[3] = _mm256_permute2x128_si256(t1, t3, 0x31);
}

struct Avx2 : Portable {
    template <class V, int L, Interior I, bool Frac>
    static void interior(int32_t* s, const V* src, std::ptrdiff_t srcStep, V* dst, std::ptrdiff_t dstStep,
                         int32_t begin, int32_t end, const Params& p)
    {
        if constexpr (sizeof(V) == 1)
            interior8<L / 8, I, Frac>(s, src, srcStep, dst, dstStep, begin, end, p);
        else
            interior16<L / 8, Frac>(s, src, srcStep, dst, dstStep, begin, end, p);
    }

    // 64 lanes of 8 bits: eight vectors of running sums.
    template <int G, Interior I, bool Frac>
    static void interior8(int32_t* s, const uint8_t* src, std::ptrdiff_t srcStep, uint8_t* dst, std::ptrdiff_t dstStep,
                          int32_t begin, int32_t end, const Params& p)
    {
        __m256i sums[G];
        for (int g = 0; g < G; ++g)
            sums[g] = load256(s + 8 * g);
        const __m256i c = _mm256_set1_epi32(static_cast<int32_t>(p.c));
        const __m256i mul32 = _mm256_set1_epi32(static_cast<int32_t>(p.mul));
        const __m256i add32 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(p.add)));
        const __m256i mul64 = _mm256_set1_epi64x(static_cast<int64_t>(p.mul));
        const __m256i add64 = _mm256_set1_epi64x(static_cast<int64_t>(p.add));
        const __m128i shift = _mm_cvtsi32_si128(p.shift);
        const __m128i shiftHigh = _mm_cvtsi32_si128(p.shift - 32);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        const int32_t r = p.radius;
        for (int32_t i = begin; i < end; ++i) {
            const Taps<uint8_t> taps = tapsAt<uint8_t, 8 * G>(src, srcStep, dst, dstStep, i, r, end);
            const uint8_t* in = taps.in;
            const uint8_t* out = taps.out;
            const uint8_t* e2 = taps.e2;
            __m256i q[G];
            for (int g = 0; g < G; ++g) {
                const __m256i leaving = load8x8(out + 8 * g);
                sums[g] = _mm256_add_epi32(sums[g], _mm256_sub_epi32(load8x8(in + 8 * g), leaving));
                __m256i h = _mm256_slli_epi32(sums[g], 8);
                if constexpr (Frac)
                    h = _mm256_add_epi32(h, _mm256_mullo_epi32(c, _mm256_add_epi32(leaving, load8x8(e2 + 8 * g))));
                if constexpr (I == Interior::Narrow) {
                    q[g] = _mm256_srl_epi32(_mm256_add_epi32(_mm256_mullo_epi32(h, mul32), add32), shift);
                } else {
                    const __m256i even = _mm256_add_epi64(_mm256_mul_epu32(h, mul64), add64);
                    const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(h, 32), mul64), add64);
                    q[g] = interleave(_mm256_srl_epi64(even, shift), _mm256_srl_epi64(odd, shiftHigh));
                }
            }
            uint8_t* o = position(dst, dstStep, i);
            for (int g = 0; g < G; g += 4) {
                const __m256i lo = _mm256_packus_epi32(q[g], q[g + 1]);
                const __m256i hi = _mm256_packus_epi32(q[g + 2], q[g + 3]);
                store256(o + 8 * g, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order));
            }
        }
        for (int g = 0; g < G; ++g)
            store256(s + 8 * g, sums[g]);
    }

    // 32 lanes of 16 bits: four vectors of running sums; the reciprocal always has shift 47.
    template <int G, bool Frac>
    static void interior16(int32_t* s, const uint16_t* src, std::ptrdiff_t srcStep, uint16_t* dst,
                           std::ptrdiff_t dstStep, int32_t begin, int32_t end, const Params& p)
    {
        __m256i sums[G];
        for (int g = 0; g < G; ++g)
            sums[g] = load256(s + 8 * g);
        const __m256i w = _mm256_set1_epi64x(static_cast<int64_t>(p.mul));
        const __m256i t = _mm256_set1_epi64x(static_cast<int64_t>(p.add));
        // Without outer taps h = 65536 S, so (h W + T) >> 47 = (S W + (T >> 16)) >> 31.
        const __m256i t16 = _mm256_set1_epi64x(static_cast<int64_t>(p.add >> 16));
        const __m256i u = _mm256_set1_epi64x(p.c);
        const __m256i low16 = _mm256_set1_epi64x(0xFFFF);
        const int32_t r = p.radius;
        for (int32_t i = begin; i < end; ++i) {
            const Taps<uint16_t> taps = tapsAt<uint16_t, 8 * G>(src, srcStep, dst, dstStep, i, r, end);
            const uint16_t* in = taps.in;
            const uint16_t* out = taps.out;
            const uint16_t* e2 = taps.e2;
            __m256i q[G];
            for (int g = 0; g < G; ++g) {
                const __m256i leaving = load8x16(out + 8 * g);
                sums[g] = _mm256_add_epi32(sums[g], _mm256_sub_epi32(load8x16(in + 8 * g), leaving));
                const __m256i oddSums = _mm256_srli_epi64(sums[g], 32);
                __m256i even, odd;
                if constexpr (Frac) {
                    const __m256i outer = _mm256_add_epi32(leaving, load8x16(e2 + 8 * g));
                    even = fraction16(sums[g], outer, u, w, t, low16);
                    odd = fraction16(oddSums, _mm256_srli_epi64(outer, 32), u, w, t, low16);
                } else {
                    even = _mm256_add_epi64(_mm256_mul_epu32(sums[g], w), t16);
                    odd = _mm256_add_epi64(_mm256_mul_epu32(oddSums, w), t16);
                }
                q[g] = interleave(_mm256_srli_epi64(even, 31), _mm256_slli_epi64(odd, 1));
            }
            uint16_t* o = position(dst, dstStep, i);
            for (int g = 0; g < G; g += 2)
                store256(o + 8 * g, _mm256_permute4x64_epi64(_mm256_packus_epi32(q[g], q[g + 1]), 0xD8));
        }
        for (int g = 0; g < G; ++g)
            store256(s + 8 * g, sums[g]);
    }

    // Rows move in 32-bit units: a four-channel 8-bit pixel, or the same position of 4 (8-bit) or
    // 2 (16-bit) one-channel rows side by side; 8 x 8 blocks of units are transposed. Four-channel
    // 16-bit pixels move as 64-bit units in 4 x 4 blocks.
    template <class V, int C>
    static void gather(const V* const* rows, int32_t count, int32_t len, V* a)
    {
        transposeBlocks<V, C, true>(const_cast<V* const*>(rows), count, len, a);
    }

    template <class V, int C>
    static void scatter(const V* a, int32_t count, int32_t len, V* const* rows)
    {
        transposeBlocks<V, C, false>(rows, count, len, const_cast<V*>(a));
    }

    // The units of positions i .. i+7 of unit row u.
    template <class V, int C>
    static __m256i loadUnits(V* const* rows, int u, int32_t i)
    {
        if constexpr (C == 4) {
            return load256(rows[u] + 4 * static_cast<std::ptrdiff_t>(i));
        } else if constexpr (sizeof(V) == 1) {
            // Rows 0..3, 8 bytes each -> (row0 b0-3, row1 b0-3, ..) | (.. b4-7) -> byte j of each row together.
            V* const* q = rows + 4 * u;
            const __m256i v = _mm256_setr_epi64x(load64(q[0] + i), load64(q[1] + i), load64(q[2] + i), load64(q[3] + i));
            const __m256i lanes = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
            return _mm256_shuffle_epi8(lanes, kByteTranspose());
        } else {
            V* const* q = rows + 2 * u;
            const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q[1] + i),
                                                  reinterpret_cast<const __m128i*>(q[0] + i));
            return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xD8), kWordInterleave());
        }
    }

    template <class V, int C>
    static void storeUnits(V* const* rows, int u, int32_t i, __m256i v)
    {
        if constexpr (C == 4) {
            store256(rows[u] + 4 * static_cast<std::ptrdiff_t>(i), v);
        } else if constexpr (sizeof(V) == 1) {
            V* const* q = rows + 4 * u;
            const __m256i lanes = _mm256_shuffle_epi8(v, kByteTranspose());
            const __m256i bytes = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
            store64(q[0] + i, _mm256_extract_epi64(bytes, 0));
            store64(q[1] + i, _mm256_extract_epi64(bytes, 1));
            store64(q[2] + i, _mm256_extract_epi64(bytes, 2));
            store64(q[3] + i, _mm256_extract_epi64(bytes, 3));
        } else {
            V* const* q = rows + 2 * u;
            const __m256i words = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, kWordSplit()), 0xD8);
            _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(q[1] + i), reinterpret_cast<__m128i*>(q[0] + i), words);
        }
    }

    static __m256i kByteTranspose()  // 4 x 4 bytes within each 128-bit lane; its own inverse
    {
        return _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6,
                                10, 14, 3, 7, 11, 15);
    }
    static __m256i kWordInterleave()  // (a0-3, b0-3) -> (a0 b0, a1 b1, a2 b2, a3 b3) within each lane
    {
        return _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5,
                                12, 13, 6, 7, 14, 15);
    }
    static __m256i kWordSplit()  // the inverse of kWordInterleave
    {
        return _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12, 13, 2, 3,
                                6, 7, 10, 11, 14, 15);
    }
    static int64_t load64(const void* p)
    {
        int64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store64(void* p, int64_t v) { std::memcpy(p, &v, sizeof v); }

    // Between the kLanes<V> / C rows of a full block and the position-major buffer a.
    template <class V, int C, bool In>
    static void transposeBlocks(V* const* rows, int32_t count, int32_t len, V* a)
    {
        constexpr int L = kLanes<V>;
        int32_t i = 0;
        if constexpr (C == 4 && sizeof(V) == 2) {
            for (; i + 4 <= len; i += 4)
                for (int k0 = 0; k0 < 8; k0 += 4) {
                    __m256i v[4];
                    for (int j = 0; j < 4; ++j)
                        v[j] = In ? load256(rows[k0 + j] + 4 * static_cast<std::ptrdiff_t>(i))
                                  : load256(position(a, L, i + j) + 4 * k0);
                    transpose4x64(v);
                    for (int j = 0; j < 4; ++j) {
                        if constexpr (In)
                            store256(position(a, L, i + j) + 4 * k0, v[j]);
                        else
                            store256(rows[k0 + j] + 4 * static_cast<std::ptrdiff_t>(i), v[j]);
                    }
                }
        } else {
            // 16 unit rows of 32-bit units, each position 64 bytes: two 8 x 8 transposes.
            constexpr int unitSamples = 4 / static_cast<int>(sizeof(V));
            for (; i + 8 <= len; i += 8)
                for (int u0 = 0; u0 < 16; u0 += 8) {
                    __m256i v[8];
                    for (int j = 0; j < 8; ++j)
                        v[j] = In ? loadUnits<V, C>(rows, u0 + j, i) : load256(position(a, L, i + j) + unitSamples * u0);
                    transpose8x32(v);
                    for (int j = 0; j < 8; ++j) {
                        if constexpr (In)
                            store256(position(a, L, i + j) + unitSamples * u0, v[j]);
                        else
                            storeUnits<V, C>(rows, u0 + j, i, v[j]);
                    }
                }
        }
        // The last positions, one pixel of one row at a time.
        for (int32_t k = 0; k < count; ++k)
            for (int32_t j = i; j < len; ++j) {
                V* pixel = rows[k] + static_cast<std::ptrdiff_t>(j) * C;
                V* lane = position(a, L, j) + k * C;
                if constexpr (In)
                    std::memcpy(lane, pixel, sizeof(V) * C);
                else
                    std::memcpy(pixel, lane, sizeof(V) * C);
            }
    }
};

} // namespace

void blurAvx2(fx::Image& image, const fx::Rect& rect, bool rows, const Window& w, int32_t passes, uint8_t* workspace)
{
    blurWith<Avx2>(image, rect, rows, w, passes, workspace);
}

} // namespace imaging::lanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
