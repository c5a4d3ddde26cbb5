// The GIMP plug-in's pixel exchange on the 24-megapixel test document, 8- and 16-bit (the argument
// is the depth): strips of 64 rows in the editor's work format (four samples a pixel) into the
// host document, and the output strips composed from the document (every pixel compared, the
// changed ones written back with their alpha kept): once with nothing changed, once with every
// pixel changed.

#include "app/gimp/FilterRun.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using bench::kHeight;
using bench::kWidth;
constexpr int32_t kStripRows = 64;

orvo::gimp::Strip stripAt(std::vector<uint8_t>& pixels, size_t pixelBytes, int32_t top)
{
    const size_t stride = static_cast<size_t>(kWidth) * pixelBytes;
    return {pixels.data() + stride * static_cast<size_t>(top), stride, 0, top, kWidth, std::min(kStripRows, kHeight - top)};
}

// The work-format picture, whole: the editor's buffer the strips are cut from.
std::vector<uint8_t> workPicture(int depth)
{
    const fx::ImageRef doc = bench::makeDocument(depth);
    std::vector<uint8_t> pixels(bench::documentBytes(depth));
    const auto* from = static_cast<const uint8_t*>(doc->data);
    std::copy(from, from + pixels.size(), pixels.begin());
    if (depth == 16) // the editor's 16-bit samples span 0..65535
        for (size_t i = 0; i + 1 < pixels.size(); i += 2) {
            const auto v = static_cast<uint16_t>(pixels[i] | pixels[i + 1] << 8);
            const uint16_t wide = orvo::gimp::hostLevelTo16(v);
            pixels[i] = static_cast<uint8_t>(wide);
            pixels[i + 1] = static_cast<uint8_t>(wide >> 8);
        }
    return pixels;
}

void BM_GimpLoadStrips(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    std::vector<uint8_t> pixels = workPicture(depth);
    orvo::Document document(kWidth, kHeight, depth);
    const size_t pixelBytes = depth == 16 ? 8 : 4;
    for (auto _ : state) {
        for (int32_t top = 0; top < kHeight; top += kStripRows)
            orvo::gimp::loadStrip(document, stripAt(pixels, pixelBytes, top));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(depth)));
}

void composeAll(benchmark::State& state, bool changeEveryPixel)
{
    const int depth = static_cast<int>(state.range(0));
    const std::vector<uint8_t> original = workPicture(depth);
    std::vector<uint8_t> pixels = original;
    orvo::Document document(kWidth, kHeight, depth);
    const size_t pixelBytes = depth == 16 ? 8 : 4;
    for (int32_t top = 0; top < kHeight; top += kStripRows)
        orvo::gimp::loadStrip(document, stripAt(pixels, pixelBytes, top));
    if (changeEveryPixel)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                document.set(x, y, 0, static_cast<uint16_t>(document.maxValue() - document.at(x, y, 0)));
    std::vector<uint8_t> changed;
    size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = original; // the strips are read anew from the unchanged drawable
        state.ResumeTiming();
        for (int32_t top = 0; top < kHeight; top += kStripRows)
            count += orvo::gimp::composeStrip(document, stripAt(pixels, pixelBytes, top), changed);
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(depth)));
}

void BM_GimpComposeUnchanged(benchmark::State& state) { composeAll(state, false); }
void BM_GimpComposeChanged(benchmark::State& state) { composeAll(state, true); }

} // namespace

BENCHMARK(BM_GimpLoadStrips)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GimpComposeUnchanged)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GimpComposeChanged)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
