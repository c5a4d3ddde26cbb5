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

// Changes every sample (inverts its bytes): every row the run writes has its original kept aside.
struct Flip : fx::Effect {
    static const fx::EffectOps ops;
    Flip() : Effect(&ops)
    {
        table[0].initInput("input", "Input");
        setParameters(table, 1);
    }
    static bool isActive(const fx::Effect&) { return true; }
    static void render(fx::Effect&, fx::RenderInfo* info)
    {
        fx::Image& out = *info->output;
        const fx::Rect& r = info->renderRect;
        const std::size_t bytes = static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(out.bytesPerPixel);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* row = out.row(y) + static_cast<std::size_t>(r.left) * static_cast<std::size_t>(out.bytesPerPixel);
            for (std::size_t i = 0; i < bytes; ++i)
                row[i] = static_cast<uint8_t>(~row[i]);
        }
    }
};
const fx::EffectOps Flip::ops = {
    fx::createSlot<Flip>, fx::cloneSlot<Flip>, fx::destroySlot<Flip>, PassThrough::title,
    fx::defaults::vendorName, fx::defaults::productTitle, fx::defaults::productKey, fx::defaults::description,
    nullptr, fx::defaults::version, Flip::isActive, fx::defaults::beginRender, Flip::render,
    fx::defaults::parameterChanged, fx::defaults::inputRect};

orvo::Document benchDocument(int depth)
{
    orvo::Document document(kWidth, kHeight, depth);
    uint32_t i = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < orvo::Document::kChannels; ++c, ++i)
                document.set(x, y, c, static_cast<uint16_t>(i * 7 % (document.maxValue() + 1u)));
    return document;
}

// One final run of effect over document in the host's bands, as a filter run does: the run's
// source is kept copy-on-write from beginRun.
void runBands(benchmark::State& state, orvo::Document& document, const orvo::HostOptions& options,
              fx::Effect& effect)
{
    orvo::HostSession session(document, options);
    for (auto _ : state) {
        session.beginRun();
        orvo::host::PS_RenderDriver run(session.record(), effect, false);
        benchmark::DoNotOptimize(run.renderDocument(document.depth() / 8));
        run.driver().end();
        session.endRun();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3 * (document.depth() / 8));
}

orvo::HostOptions benchOptions(bool suites)
{
    orvo::HostOptions options;
    options.registryFolder = std::filesystem::temp_directory_path() / "orvo-bench-registry";
    if (!suites)
        options.withheldSuites = {kFpBufferSuite};
    return options;
}

// range(0): 1 = suites, 0 = advance state; range(1): bits per channel.
void BM_BandLoopInactive(benchmark::State& state)
{
    orvo::Document document = benchDocument(static_cast<int>(state.range(1)));
    PassThrough effect;
    runBands(state, document, benchOptions(state.range(0) == 1), effect);
}
BENCHMARK(BM_BandLoopInactive)->Args({1, 8})->Args({0, 8})->Args({1, 16})->Unit(benchmark::kMillisecond);

// Every row changes. range(0): 1 = the host keeps only the originals the bands still read (the
// original can be read again), 0 = it keeps every original; range(1): bits per channel.
void BM_BandLoopChanging(benchmark::State& state)
{
    orvo::Document document = benchDocument(static_cast<int>(state.range(1)));
    const orvo::Document original = document;
    orvo::HostOptions options = benchOptions(true);
    if (state.range(0) == 1)
        options.reloadOriginal = [&] { return original; };
    Flip effect;
    runBands(state, document, options, effect);
}
BENCHMARK(BM_BandLoopChanging)->Args({1, 8})->Args({0, 8})->Args({1, 16})->Args({0, 16})->Unit(benchmark::kMillisecond);

} // namespace
