// Gel and tint throughput on the 24-megapixel test document, in place: GelFilter::apply with
// "L209 0.3ND" (0.75, 0.74, 0.77) at Opacity 100 with Exposure Compensation 100, and tintByColor in
// "HLS" with Preserve Highlights 100 at Opacity 100 (the Tint effect's colour, 1.0, 0.6, 0.39).
// Argument: bits per channel.

#include "imaging/gels/GelFilter.h"
#include "imaging/gradient/Tint.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr fx::Rect kDocument{0, 0, bench::kHeight, bench::kWidth};

void reportBytes(benchmark::State& state, int depth)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(depth)));
}

void BM_GelFilterApplyExposure(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(depth);
    imaging::GelFilter filter;
    filter.setColor(0.75f, 0.74f, 0.77f);
    for (auto _ : state) {
        filter.apply(*image, kDocument, 1.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    reportBytes(state, depth);
}
BENCHMARK(BM_GelFilterApplyExposure)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TintByColorHLSHighlights(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(depth);
    for (auto _ : state) {
        imaging::tintByColor(*image, kDocument, {1.0, 0.6, 0.39}, 1.0, imaging::TintMode::HLS, 1.0);
        benchmark::ClobberMemory();
    }
    reportBytes(state, depth);
}
BENCHMARK(BM_TintByColorHLSHighlights)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
