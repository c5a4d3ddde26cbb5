// The glow family's effects at 24 megapixels (6000 x 4000), 8- and 16-bit, at their defaults: Mist
// (highlight matte, Spread / Screen at brightness 0.75 blurred 200 px) and Low Contrast (shadow lift,
// matte, its spread copy, the light weight, the weighted picture blurred and screened back). Each
// iteration is beginRender and renderTile over the whole picture as one tile ("/8", "/16"), or the
// whole render loop in the host's bands of 256 rows with their borders ("_Bands").

#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/RenderLoop.h"

#include "BenchSupport.h"
#include "EffectBench.h"

#include <benchmark/benchmark.h>

namespace {

using bench::kHeight;
using bench::kWidth;

using bench::createCollectionEffect;
using bench::EffectPtr;

int depthOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// One tile over the whole picture, no borders and no band copies.
void renderWhole(benchmark::State& state, const char* name)
{
    EffectPtr e = createCollectionEffect(name);
    bench::renderWholeDocument(state, *e, depthOf(state));
}

// The render loop as the host's final run drives it.
void renderBands(benchmark::State& state, const char* name)
{
    const fx::ImageRef src = bench::makeDocument(depthOf(state));
    const fx::ImageRef dst = fx::makeImage(kWidth, kHeight, 4, depthOf(state) / 8);
    EffectPtr e = createCollectionEffect(name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx::renderImage(*e, *src, *dst));
        benchmark::ClobberMemory();
    }
}

void BM_MistEffect(benchmark::State& state) { renderWhole(state, "Mist"); }
void BM_MistEffect_Bands(benchmark::State& state) { renderBands(state, "Mist"); }
void BM_LowContrastEffect(benchmark::State& state) { renderWhole(state, "LowContrast"); }
void BM_LowContrastEffect_Bands(benchmark::State& state) { renderBands(state, "LowContrast"); }

} // namespace

BENCHMARK(BM_MistEffect)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MistEffect_Bands)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LowContrastEffect)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LowContrastEffect_Bands)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
