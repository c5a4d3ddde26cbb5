// The row kernels between document pixels and a plug-in's memory, against a sample-by-sample
// reference written from their definition, over depths, layouts, channels and row lengths (the
// word-at-a-time and bytewise forms and their last-pixel tails).

#include "app/core/RowTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace orvo {
namespace {

using rows::Samples;

// Full scale is 32768 at 16 bits, not 65535, so document values at 16 bits run from 0 to 32768.
uint32_t full(int depth) { return depth == 16 ? 32768u : 255u; }

// memcpy reads a native-order 16-bit sample at any address, aligned or not.
uint32_t get(const uint8_t* p, int depth)
{
    if (depth == 8)
        return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The value is truncated to the depth's width; callers keep it in range.
void put(uint8_t* p, int depth, uint32_t v)
{
    if (depth == 8) {
        *p = static_cast<uint8_t>(v);
    } else {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
}

// A document value at the plug-in's depth, and a plug-in value at the document's (capped first).
uint32_t toCaller(uint32_t v, int docDepth, int memDepth)
{
    if (docDepth == memDepth)
        return v;
    // Rounded to nearest by adding about half the divisor: 8-bit 255 gives 32768, 8-bit 1 gives
    // (32768+127)/255 = 129, and 16-bit 16384 gives (16384*255+16384)/32768 = 128.
    return docDepth == 8 ? (v * 32768 + 127) / 255 : (v * 255 + 16384) / 32768;
}

uint32_t toDocument(uint32_t v, int memDepth, int docDepth)
{
    // Capped first, so a 16-bit plug-in value of 40000 counts as 32768 and gives 255 at 8 bits.
    v = std::min(v, full(memDepth));
    if (docDepth == memDepth)
        return v;
    return memDepth == 8 ? (v * 32768 + 127) / 255 : (v * 255 + 16384) / 32768;
}

// n document pixels (four samples each) with random levels; the fourth sample is arbitrary.
std::vector<uint8_t> randomPixels(int depth, int32_t n, std::mt19937& rng)
{
    // Four interleaved samples per pixel, each depth/8 bytes: 3 pixels at 16 bits take 24 bytes;
    // levels are drawn from 0 to full scale inclusive.
    std::vector<uint8_t> px(static_cast<size_t>(n) * 4 * (depth / 8));
    for (int32_t i = 0; i < 4 * n; ++i)
        put(px.data() + static_cast<size_t>(i) * (depth / 8), depth, rng() % (full(depth) + 1));
    return px;
}

uint8_t* sampleAt(std::vector<uint8_t>& px, int depth, int32_t x, int c)
{
    // Byte offset (x*4+c)*bytes: pixel 2, channel 1 at 16 bits is at (9)*2 = 18.
    return px.data() + (static_cast<size_t>(x) * 4 + static_cast<size_t>(c)) * (depth / 8);
}

struct Layout {
    const char* name;
    int64_t strideSamples;  // samples of the plug-in's depth from one sample to the next
};
// Strides of 4 match whole pixels, 1 packs one channel's samples side by side, and 3 and 6 give
// other gaps between samples.
const Layout kLayouts[] = {{"whole pixels", 4}, {"planar", 1}, {"three apart", 3}, {"six apart", 6}};
// Lengths include a single pixel and 17, an odd count that leaves a remainder after any pairwise
// or wider step.
const int32_t kLengths[] = {1, 2, 3, 17, 64};

TEST(RowTransfer, OneChannelToAndFromAnyLayoutAndDepth)
{
    std::mt19937 rng(5);
    for (int docDepth : {8, 16})
        for (int memDepth : {8, 16})
            for (const Layout& l : kLayouts)
                for (int32_t n : kLengths)
                    for (int c = 0; c < 3; ++c) {
                        SCOPED_TRACE(std::string(l.name) + " doc " + std::to_string(docDepth) + " mem " +
                                     std::to_string(memDepth) + " n " + std::to_string(n) + " channel " +
                                     std::to_string(c));
                        const int bytes = memDepth / 8;
                        // Byte stride, e.g. 3 samples at 16 bits is 6 bytes; with six apart at 16
                        // bits and n = 3 the buffer below is 2 + 12*2 + 2 = 28 bytes.
                        const int64_t stride = l.strideSamples * bytes;
                        std::vector<uint8_t> px = randomPixels(docDepth, n, rng);
                        // The plug-in's memory, from one sample before the first to the end of the
                        // last: filled with a marker so that every byte read in and left alone can
                        // be checked.
                        std::vector<uint8_t> mem(static_cast<size_t>(bytes + stride * (n - 1) + bytes), 0xA5);
                        const std::vector<uint8_t> marker = mem;
                        // The samples start one sample into the buffer, so a write before the
                        // first one would land on the leading marker.
                        const Samples samples{mem.data() + bytes, stride, memDepth};
                        rows::readChannel(px.data(), docDepth, c, samples, n);
                        for (int32_t x = 0; x < n; ++x) {
                            const size_t at = static_cast<size_t>(bytes + stride * x);
                            ASSERT_EQ(get(mem.data() + at, memDepth),
                                      toCaller(get(sampleAt(px, docDepth, x, c), docDepth), docDepth, memDepth))
                                << x;
                            // Each checked sample is set back to the marker, so the final
                            // comparison finds any byte written outside the samples.
                            for (int b = 0; b < bytes; ++b)
                                mem[at + static_cast<size_t>(b)] = 0xA5;
                        }
                        EXPECT_EQ(mem, marker) << "only the samples are written";

                        // Reading back what was read changes nothing at the document's depth.
                        rows::readChannel(px.data(), docDepth, c, samples, n);
                        // Only checked at equal depths: converting to another depth and back can
                        // round, e.g. 16-bit 1 goes to (255+16384)/32768 = 0 at 8 bits.
                        if (memDepth == docDepth) {
                            EXPECT_FALSE(rows::channelDiffers(px.data(), docDepth, c, samples, n));
                        }
                        // Plug-in values over the whole sample range, above full scale too.
                        for (int32_t x = 0; x < n; ++x)
                            put(mem.data() + bytes + stride * x, memDepth,
                                memDepth == 16 ? rng() % 65536 : rng() % 256);
                        std::vector<uint8_t> expected = px;
                        bool differs = false;
                        // The reference result, built from the definition: each plug-in value
                        // capped and converted, with differs set when any one changes the
                        // document.
                        for (int32_t x = 0; x < n; ++x) {
                            const uint32_t v = toDocument(get(mem.data() + bytes + stride * x, memDepth), memDepth,
                                                          docDepth);
                            differs |= v != get(sampleAt(px, docDepth, x, c), docDepth);
                            put(sampleAt(expected, docDepth, x, c), docDepth, v);
                        }
                        // channelDiffers must agree exactly with the reference.
                        EXPECT_EQ(rows::channelDiffers(px.data(), docDepth, c, samples, n), differs);
                        rows::writeChannel(px.data(), docDepth, c, samples, n);
                        EXPECT_EQ(px, expected) << "the other samples of each pixel are kept";
                    }
}

TEST(RowTransfer, OneDifferenceAnywhereInTheRowIsFound)
{
    for (int depth : {8, 16})
        for (int32_t n : kLengths)
            for (int32_t at = 0; at < n; at += std::max(1, n / 5)) {
                // The seed depends on the length and position, so each case is reproducible by
                // itself.
                std::mt19937 rng(static_cast<uint32_t>(n * 100 + at));
                std::vector<uint8_t> px = randomPixels(depth, n, rng);
                const int bytes = depth / 8;
                // Samples of channel 1 at whole-pixel stride; the buffer ends right after the last
                // sample.
                std::vector<uint8_t> mem(static_cast<size_t>(4 * bytes * (n - 1) + bytes), 0);
                const Samples samples{mem.data(), 4 * bytes, depth};
                rows::readChannel(px.data(), depth, 1, samples, n);
                ASSERT_FALSE(rows::channelDiffers(px.data(), depth, 1, samples, n));
                uint8_t* s = mem.data() + static_cast<size_t>(4 * bytes * at);
                // Flipping the lowest bit makes the smallest change a sample can have.
                put(s, depth, get(s, depth) ^ 1);
                EXPECT_TRUE(rows::channelDiffers(px.data(), depth, 1, samples, n)) << depth << " " << n << " " << at;
                // A 16-bit value above 32768 is the same as 32768.
                if (depth == 16) {
                    put(sampleAt(px, depth, at, 1), depth, 32768);
                    put(s, depth, 40000);
                    // Both sides cap to full scale, so 32768 against 40000 is no difference, and
                    // the flipped sample has just been overwritten.
                    EXPECT_FALSE(rows::channelDiffers(px.data(), depth, 1, samples, n));
                }
            }
}

TEST(RowTransfer, PackedPlanesOutAndBack)
{
    std::mt19937 rng(9);
    for (bool wide : {true, false}) {
        // Runs every case once with the wide loops allowed and once without.
        rows::allowWideLoops(wide);
        for (int depth : {8, 16})
            for (int lo = 0; lo < 3; ++lo)
                for (int hi = lo; hi < 3; ++hi)
                    for (int32_t n : kLengths) {
                        SCOPED_TRACE(std::string(wide ? "wide loops" : "word loops") + " depth " +
                                     std::to_string(depth) + " planes " + std::to_string(lo) + ".." +
                                     std::to_string(hi) + " n " + std::to_string(n));
                        // Planes lo to hi inclusive: lo 1 and hi 2 give 2 planes.
                        const int bytes = depth / 8, planes = hi - lo + 1;
                        std::vector<uint8_t> px = randomPixels(depth, n, rng);
                        // One spare sample after the row: it must stay as it was.
                        std::vector<uint8_t> packed(static_cast<size_t>((planes * n + 1) * bytes), 0x5A);
                        rows::packPlanes(px.data(), depth, lo, hi, packed.data(), n);
                        // Packed layout keeps each pixel's planes together at (x*planes+p)*bytes:
                        // 2 planes at 16 bits, pixel 3, plane 1 is at byte 14.
                        for (int32_t x = 0; x < n; ++x)
                            for (int p = 0; p < planes; ++p)
                                ASSERT_EQ(get(packed.data() + (x * planes + p) * bytes, depth),
                                          get(sampleAt(px, depth, x, lo + p), depth));
                        // The spare sample after the row keeps its 0x5A bytes, so the packing
                        // wrote nothing past the row.
                        EXPECT_EQ(packed.back(), 0x5A);
                        EXPECT_FALSE(rows::packedDiffers(px.data(), depth, lo, hi, packed.data(), n));

                        std::vector<uint8_t> expected = px;
                        for (int32_t x = 0; x < n; ++x)
                            for (int p = 0; p < planes; ++p) {
                                const uint32_t v = depth == 16 ? rng() % 65536 : rng() % 256;
                                put(packed.data() + (x * planes + p) * bytes, depth, v);
                                // Unpacking caps at full scale, so the expected document takes the
                                // capped value.
                                put(sampleAt(expected, depth, x, lo + p), depth, std::min(v, full(depth)));
                            }
                        // packedDiffers must agree with the reference comparison of the unpacked
                        // row.
                        EXPECT_EQ(rows::packedDiffers(px.data(), depth, lo, hi, packed.data(), n), expected != px);
                        rows::unpackPlanes(px.data(), depth, lo, hi, packed.data(), n);
                        EXPECT_EQ(px, expected);
                        EXPECT_FALSE(rows::packedDiffers(px.data(), depth, lo, hi, packed.data(), n));
                    }
    }
    // Wide loops are allowed again for any test that runs after this one.
    rows::allowWideLoops(true);
}

} // namespace
} // namespace orvo
