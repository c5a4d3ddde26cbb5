// Colour operations on the 24-megapixel test document, 8- and 16-bit (the last argument is the
// depth), in place: the colour corrector (its tables alone, with ranges, with ranges and
// hue/saturation), the warm/cool shift and the tone adjustment (its tables alone, and with
// hue/saturation).

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "imaging/color/ColorCorrector.h"
#include "imaging/color/ColorOps.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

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

enum class Mode { TablesOnly, Ranges, RangesAndHue };

void colorCorrector(benchmark::State& state, Mode mode)
{
    const bool sixteen = depthOf(state) == 16;
    fx::ImageRef img = bench::makeDocument(depthOf(state));
    imaging::ColorCorrector cc;
    if (mode == Mode::TablesOnly) {
        cc.setAll(0, 0, 0.1f, 0.2f, -0.15f, 0.05f, 0, -0.1f, sixteen);
    } else {
        cc.setMaster(0.1f, 0.2f, -0.15f, 0.05f, 0, -0.1f);
        cc.setShadows(0.1f, 0, 0.2f, 0, 0, 0.1f, -1, -1);
        cc.setMidtones(0, 0.1f, 0, 0.05f, 0, 0, -1, -1);
        cc.setHighlights(-0.1f, 0, 0, 0, 0.05f, 0, -1, -1);
        if (mode == Mode::RangesAndHue)
            cc.setHueSaturation(25, 20);
        cc.setActive(true);
        cc.setTablesOnly(false);
        cc.rebuildTables(sixteen);
    }
    for (auto _ : state) {
        cc.applyRect(*img, kAll);
        benchmark::DoNotOptimize(img->data);
        benchmark::ClobberMemory();
    }
    reportRate(state);
}

void BM_ColorCorrector_TablesOnly(benchmark::State& s) { colorCorrector(s, Mode::TablesOnly); }
void BM_ColorCorrector_Ranges(benchmark::State& s) { colorCorrector(s, Mode::Ranges); }
void BM_ColorCorrector_RangesHue(benchmark::State& s) { colorCorrector(s, Mode::RangesAndHue); }

// Warm/Cool at temperature 10 (blue × 1.1, red × 0.9).
void BM_WarmCool(benchmark::State& state)
{
    fx::ImageRef img = bench::makeDocument(depthOf(state));
    for (auto _ : state) {
        imaging::warmCoolShift(*img, kAll, 0.1);
        benchmark::DoNotOptimize(img->data);
        benchmark::ClobberMemory();
    }
    reportRate(state);
}

// toneAdjust with brightness, contrast, gamma and additive gains: three tables; with hue/saturation
// first when `hsv`. Each run starts from the document (restored untimed), whose levels are spread
// over the whole range, so that the look-ups stay spread too.
void toneAdjust(benchmark::State& state, bool hsv)
{
    const fx::ImageRef document = bench::makeDocument(depthOf(state));
    fx::ImageRef img = bench::makeDocument(depthOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        img->copyPixels(*document);
        state.ResumeTiming();
        imaging::toneAdjust(*img, kAll, hsv ? 12.0 : 0.0, hsv ? 0.2 : 0.0, 0.1, 0.2, -0.1, 0.05, 0.0, -0.05, false);
        benchmark::DoNotOptimize(img->data);
        benchmark::ClobberMemory();
    }
    reportRate(state);
}

void BM_ToneAdjust_Tables(benchmark::State& s) { toneAdjust(s, false); }
void BM_ToneAdjust_HueSaturation(benchmark::State& s) { toneAdjust(s, true); }

} // namespace

BENCHMARK(BM_ColorCorrector_TablesOnly)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorCorrector_Ranges)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorCorrector_RangesHue)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarmCool)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneAdjust_Tables)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneAdjust_HueSaturation)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
