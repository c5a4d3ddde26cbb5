// Film grain throughput on the 24-megapixel test document, 8- and 16-bit (the last argument is the
// depth), rendered band by band as the host does: fine colour grain (one generator draw per pixel
// and channel), fine monochrome grain, and coarse grain of size 4 (whole-image grids drawn at the
// first band, interpolated per pixel).

#include "framework/Image.h"
#include "framework/RenderInfo.h"
#include "imaging/grain/GrainEngine.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using bench::kHeight;
using bench::kWidth;
constexpr int kBand = 256;

void renderGrain(benchmark::State& state, double size, bool monochrome)
{
    fx::ImageRef img = bench::makeDocument(static_cast<int>(state.range(0)));
    imaging::GrainEngine engine;
    engine.setAmounts(30, 25, 40);
    fx::HostRenderInfo info;
    info.imageWidth = kWidth;
    info.imageHeight = kHeight;
    info.tileCount = (kHeight + kBand - 1) / kBand;
    for (auto _ : state) {
        engine.setSizes(size, size, size);  // as every beginRender does
        for (int32_t t = 0; t < info.tileCount; ++t) {
            info.tileIndex = t;
            info.tileRect = fx::Rect{t * kBand, 0, std::min(kHeight, (t + 1) * kBand), kWidth};
            engine.render(*img, info.tileRect, info, monochrome);
        }
        benchmark::DoNotOptimize(img->data);
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] = benchmark::Counter(24.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_Grain_FineColour(benchmark::State& s) { renderGrain(s, 1, false); }
void BM_Grain_FineMono(benchmark::State& s) { renderGrain(s, 1, true); }
void BM_Grain_Coarse4(benchmark::State& s) { renderGrain(s, 4, false); }

} // namespace

BENCHMARK(BM_Grain_FineColour)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grain_FineMono)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grain_Coarse4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
