// Star at its defaults at 24 megapixels (6000 x 4000), 8- and 16-bit: the highlight matte, its star
// matte of Size 100 (400 px rays along the rows, the columns and, through a copy turned by 45
// degrees, both diagonals) and the tinted Subtle Screen at Brightness 200. Each iteration is the
// render loop as the host's final run drives it, which for Star is one tile of the whole picture.

#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/RenderLoop.h"

#include "BenchSupport.h"
#include "EffectBench.h"

#include <benchmark/benchmark.h>

namespace {

void BM_StarEffect(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef src = bench::makeDocument(depth);
    const fx::ImageRef dst = fx::makeImage(bench::kWidth, bench::kHeight, 4, depth / 8);
    const bench::EffectPtr star = bench::createCollectionEffect("Star");
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx::renderImage(*star, *src, *dst));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_StarEffect)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
