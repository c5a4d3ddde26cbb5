// Matte extraction and glow throughput on the 24-megapixel test document, 8- and 16-bit (the last
// argument is the depth): Mist's defaults (the highlight matte, position 100 and range 80, without
// blur, then a Spread / Screen glow at brightness 0.75 blurred by 50 thousandths of the image height,
// 200 pixels), the glow engine alone on that matte with and without its blur, the extraction alone
// and the matte blurred by 200 pixels.

#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/RenderInfo.h"
#include "imaging/glow/Glow.h"
#include "imaging/matte/Selection.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using bench::kHeight;
using bench::kWidth;
using bench::makeDocument;
constexpr double kBlurUnits = 50;
constexpr double kBrightness = 0.75;

struct BenchRenderInfo : fx::HostRenderInfo {
    explicit BenchRenderInfo(bool sixteen)
    {
        imageWidth = kWidth;
        imageHeight = kHeight;
        sixteenBit = sixteen ? 1 : 0;
    }
};

// The glow family's highlight matte: position 1, range 1.6.
imaging::Selection highlightSelection(double blur)
{
    imaging::Selection selection;
    selection.setPosition(1.0f);
    selection.setRange(1.6f);
    selection.setBlur(blur);
    return selection;
}

int depthOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void reportRate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(24.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void spreadScreen(fx::Image& image, const fx::Image& mask, float blur, int32_t passes)
{
    imaging::applyGlow(image, mask, {0, 0, kHeight, kWidth}, blur, blur, kBrightness,
                       static_cast<int32_t>(imaging::GlowMode::Spread), static_cast<int32_t>(imaging::GlowBlend::Screen),
                       fx::ColorD{1, 1, 1}, passes);
}

// The highlight matte extracted (no blur).
void BM_ExtractMatte_Luminance(benchmark::State& state)
{
    const fx::ImageRef img = makeDocument(depthOf(state));
    BenchRenderInfo info(depthOf(state) == 16);
    imaging::Selection selection = highlightSelection(0);
    for (auto _ : state) {
        fx::ImageRef matte = selection.buildMatte(*img, {0, 0, kHeight, kWidth}, info);
        benchmark::DoNotOptimize(matte->data);
    }
    reportRate(state);
}

// The highlight matte blurred by 200 pixels.
void BM_BuildMatte_LuminanceBlur50(benchmark::State& state)
{
    const fx::ImageRef img = makeDocument(depthOf(state));
    BenchRenderInfo info(depthOf(state) == 16);
    imaging::Selection selection = highlightSelection(kBlurUnits);
    for (auto _ : state) {
        fx::ImageRef matte = selection.buildMatte(*img, {0, 0, kHeight, kWidth}, info);
        benchmark::DoNotOptimize(matte->data);
    }
    reportRate(state);
}

// The glow engine on a prepared matte, blurred by `units` (0: the engine's own work only).
void applyGlowOnMatte(benchmark::State& state, double units)
{
    const fx::ImageRef img = makeDocument(depthOf(state));
    BenchRenderInfo info(depthOf(state) == 16);
    imaging::Selection selection = highlightSelection(0);
    const fx::ImageRef mask = selection.buildMatte(*img, {0, 0, kHeight, kWidth}, info);
    const float blur = info.unitsToPixelsX(static_cast<float>(units));
    for (auto _ : state) {
        spreadScreen(*img, *mask, blur, info.passes);
        benchmark::DoNotOptimize(img->data);
        benchmark::ClobberMemory();
    }
    reportRate(state);
}

void BM_ApplyGlow_SpreadScreenBlur(benchmark::State& state) { applyGlowOnMatte(state, kBlurUnits); }
void BM_ApplyGlow_SpreadScreenNoBlur(benchmark::State& state) { applyGlowOnMatte(state, 0); }

// Mist at its defaults: the matte, then the glow through it.
void BM_MistGlow(benchmark::State& state)
{
    const fx::ImageRef img = makeDocument(depthOf(state));
    BenchRenderInfo info(depthOf(state) == 16);
    imaging::Selection selection = highlightSelection(0);
    const float blur = info.unitsToPixelsX(static_cast<float>(kBlurUnits));
    for (auto _ : state) {
        const fx::ImageRef mask = selection.buildMatte(*img, {0, 0, kHeight, kWidth}, info);
        spreadScreen(*img, *mask, blur, info.passes);
        benchmark::DoNotOptimize(img->data);
        benchmark::ClobberMemory();
    }
    reportRate(state);
}

} // namespace

BENCHMARK(BM_MistGlow)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyGlow_SpreadScreenBlur)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyGlow_SpreadScreenNoBlur)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractMatte_Luminance)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildMatte_LuminanceBlur50)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
