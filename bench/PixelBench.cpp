// Pixel helpers on the 24-megapixel test document, 8- and 16-bit (the last argument is the depth):
// three lookup tables applied to R, G and B, and the picture weighted by a one-channel mask into a
// second picture. (The separable blur has its own benchmark, blur_bench.)

#include "framework/Image.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/Lut.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using bench::kHeight;
using bench::kWidth;
const fx::Rect kAll{0, 0, kHeight, kWidth};

int depthOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void reportRate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(24.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Three tables that invert R, G and B (so the levels stay spread over the range however often
// they are applied), each its own block.
template <class V>
void applyInversion(benchmark::State& state, fx::Image& img, int32_t full)
{
    std::vector<V> tables(3 * static_cast<std::size_t>(full + 1));
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i <= full; ++i)
            tables[static_cast<std::size_t>(c * (full + 1) + i)] = static_cast<V>(full - i);
    const V* t = tables.data();
    for (auto _ : state) {
        imaging::applyLut(img, kAll, t, t + full + 1, t + 2 * (full + 1));
        benchmark::DoNotOptimize(img.data);
        benchmark::ClobberMemory();
    }
}

void BM_ApplyLut(benchmark::State& state)
{
    fx::ImageRef img = bench::makeDocument(depthOf(state));
    if (depthOf(state) == 16)
        applyInversion<uint16_t>(state, *img, 32768);
    else
        applyInversion<uint8_t>(state, *img, 255);
    reportRate(state);
}

// Every row of the document weighted by the rows of a one-channel mask (the first channel of a
// second document) into a third image whose pages are already mapped.
void BM_PremultiplyByMask(benchmark::State& state)
{
    const int depth = depthOf(state);
    const fx::ImageRef img = bench::makeDocument(depth);
    const fx::ImageRef noise = bench::makeDocument(depth);
    fx::ImageRef mask = fx::makeImage(kWidth, kHeight, 1, depth / 8);
    fx::ImageRef out = fx::makeImage(kWidth, kHeight, 4, depth / 8);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (depth == 16)
                mask->rowAs<uint16_t>(y)[x] = noise->rowAs<uint16_t>(y)[4 * x];
            else
                mask->row(y)[x] = noise->row(y)[4 * x];
        }
    out->copyPixels(*img);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            if (depth == 16)
                imaging::premultiplyByMask(img->rowAs<uint16_t>(y), mask->rowAs<uint16_t>(y), out->rowAs<uint16_t>(y),
                                           kWidth);
            else
                imaging::premultiplyByMask(img->row(y), mask->row(y), out->row(y), kWidth);
        }
        benchmark::DoNotOptimize(out->data);
        benchmark::ClobberMemory();
    }
    reportRate(state);
}

} // namespace

BENCHMARK(BM_ApplyLut)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PremultiplyByMask)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
