// The final run's band loop over a 24 MP document with an inactive effect (pure transport through
// the in-memory host), against the memcpy baseline of BenchSupport.h.

#include "app/core/HostSession.h"
#include "framework/Effect.h"
#include "host/PSRenderInfo.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using bench::kHeight;
using bench::kWidth;

struct PassThrough : fx::Effect {
    static const fx::EffectOps ops;
    PassThrough() : Effect(&ops)
    {
        table[0].initInput("input", "Input");
        setParameters(table, 1);
    }
    static bool isActive(const fx::Effect&) { return false; }
    static void render(fx::Effect&, fx::RenderInfo*) {}
    static const char* title(fx::Effect*) { return "Orvo Bench Pass"; }
};
const fx::EffectOps PassThrough::ops = {
    fx::createSlot<PassThrough>, fx::cloneSlot<PassThrough>, fx::destroySlot<PassThrough>, PassThrough::title,
    fx::defaults::vendorName, fx::defaults::productTitle, fx::defaults::productKey, fx::defaults::description,
    nullptr, fx::defaults::version, PassThrough::isActive, fx::defaults::beginRender, PassThrough::render,
    fx::defaults::parameterChanged, fx::defaults::inputRect};

// range(0): 1 = suites, 0 = advance state; range(1): bits per channel.
void BM_BandLoopInactive(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(1));
    orvo::Document document(kWidth, kHeight, depth);
    uint32_t i = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < orvo::Document::kChannels; ++c, ++i)
                document.set(x, y, c, static_cast<uint16_t>(i * 7 % (document.maxValue() + 1u)));
    orvo::HostOptions options;
    options.registryFolder = std::filesystem::temp_directory_path() / "orvo-bench-registry";
    if (state.range(0) == 0)
        options.withheldSuites = {kFpBufferSuite};
    orvo::HostSession session(document, options);
    PassThrough effect;
    for (auto _ : state) {
        // As a filter run does: the run's source is kept copy-on-write from here.
        session.beginRun();
        orvo::host::PS_RenderDriver run(session.record(), effect, false);
        benchmark::DoNotOptimize(run.renderDocument(depth / 8));
        run.driver().end();
        session.endRun();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3 * (depth / 8));
}
BENCHMARK(BM_BandLoopInactive)->Args({1, 8})->Args({0, 8})->Args({1, 16})->Unit(benchmark::kMillisecond);

} // namespace
