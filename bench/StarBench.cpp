// Star at its defaults at 24 megapixels, 8- and 16-bit: the highlight matte, its star matte of Size
// 100 (rays a tenth of the height long along the rows, the columns and, through the matte turned by
// 45 degrees, both diagonals) and the tinted Subtle Screen at Brightness 200. Each iteration is the
// render loop as the host's final run drives it, which for Star is one tile of the whole picture.
// The same pixels as a 24000 x 1000 panorama cost about as much: the turned matte is worked only
// where it lands back in the frame, not over its whole canvas (about 24 times the picture there).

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

void BM_StarEffect_Panorama(benchmark::State& state)
{
    constexpr int kPanoramaWidth = 24000, kPanoramaHeight = 1000;
    static_assert(kPanoramaWidth * kPanoramaHeight == bench::kWidth * bench::kHeight);
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef document = bench::makeDocument(depth);
    const fx::ImageRef src(fx::Image::create(kPanoramaWidth, kPanoramaHeight, 4, depth / 8, 0, document->data));
    const fx::ImageRef dst = fx::makeImage(kPanoramaWidth, kPanoramaHeight, 4, depth / 8);
    const bench::EffectPtr star = bench::createCollectionEffect("Star");
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx::renderImage(*star, *src, *dst));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_StarEffect)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StarEffect_Panorama)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
