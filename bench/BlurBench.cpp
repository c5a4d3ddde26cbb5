// The separable blur as every blur of the collection runs it: two passes per direction over the
// whole 24-megapixel test document, in place, at amount 40 and at amount 400 (the cost per pixel
// must not depend on the amount). Arguments: amount in pixels (both directions), bits per channel.

#include "imaging/blur/SeparableBlur.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_SeparableBlur(benchmark::State& state)
{
    const float amount = static_cast<float>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(static_cast<int>(state.range(1)));
    imaging::SeparableBlur blur;
    blur.setAmounts(amount, amount);
    blur.setPasses(1);
    for (auto _ : state) {
        blur.blurRect(*image, {0, 0, bench::kHeight, bench::kWidth});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(static_cast<int>(state.range(1)))));
}
BENCHMARK(BM_SeparableBlur)->ArgsProduct({{40, 400}, {8, 16}})->Unit(benchmark::kMillisecond);

} // namespace
