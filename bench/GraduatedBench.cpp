// The engines of the graduated filters on the 24-megapixel test document, in place, 8 and 16 bits:
// darkening by 3 stops in linear light (ND Grad), and the colour-temperature filter 3200 K to 5500 K
// computed and laid over the picture as a gel at full opacity (Color Temperature; the factors are
// computed once per iteration, as once per tile). Beside each, the plain loop of the same work that
// its goal is set from: the literal whole-image route through a 16-bit work image (toLinear, scale,
// fromLinear), and the filter as trunc(min(full, factor × c)) per channel in double without tables.
// Last, the plain loop of what both engines do per pixel once their tables exist: a table look-up
// for each colour channel. Argument: bits per channel.

#include "imaging/color/ColorTemperature.h"
#include "imaging/color/LinearLight.h"
#include "imaging/color/NeutralDensity.h"
#include "imaging/gels/GelFilter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr fx::Rect kDocument{0, 0, bench::kHeight, bench::kWidth};

void reportBytes(benchmark::State& state, int depth)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(depth)));
}

void BM_DarkenByStops(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(depth);
    imaging::StopDarkening darkening;
    for (auto _ : state) {
        darkening.apply(*image, *image, kDocument, 3);
        benchmark::ClobberMemory();
    }
    reportBytes(state, depth);
}
BENCHMARK(BM_DarkenByStops)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// The plain loop: the whole image to a 16-bit linear work image, R, G, B scaled, and back.
void BM_DarkenByStops_PlainLoop(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(depth);
    const fx::ImageRef work = fx::makeImage(bench::kWidth, bench::kHeight, 4, 2);
    const float factor = imaging::stopFactor(3);
    for (auto _ : state) {
        imaging::toLinear(*image, *work);
        for (int32_t y = 0; y < bench::kHeight; ++y) {
            uint16_t* p = work->rowAs<uint16_t>(y);
            for (int32_t x = 0; x < bench::kWidth; ++x, p += 4)
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint16_t>(std::clamp(static_cast<int32_t>(p[c] * factor), 0, 32768));
        }
        imaging::fromLinear(*work, *image);
        benchmark::ClobberMemory();
    }
    reportBytes(state, depth);
}
BENCHMARK(BM_DarkenByStops_PlainLoop)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ColorTempFilter(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(depth);
    imaging::GelFilter filter(imaging::GelRounding::DoubleProduct);
    for (auto _ : state) {
        const std::array<double, 3> f = imaging::temperatureFilter(5500, 3200);
        filter.setColor(f[0], f[1], f[2]);
        filter.apply(*image, kDocument, 1.0f, 0.0f);
        benchmark::ClobberMemory();
    }
    reportBytes(state, depth);
}
BENCHMARK(BM_ColorTempFilter)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

template <class V>
void scaleChannels(fx::Image& image, const std::array<double, 3>& f, int32_t full)
{
    for (int32_t y = 0; y < bench::kHeight; ++y) {
        V* p = image.rowAs<V>(y);
        for (int32_t x = 0; x < bench::kWidth; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<V>(std::min(static_cast<double>(full), f[c] * p[c]));
    }
}

// The plain loop: trunc(min(full, factor × c)) per channel in double.
void BM_ColorTempFilter_PlainLoop(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(depth);
    for (auto _ : state) {
        const std::array<double, 3> f = imaging::temperatureFilter(5500, 3200);
        if (depth == 16)
            scaleChannels<uint16_t>(*image, f, 32768);
        else
            scaleChannels<uint8_t>(*image, f, 255);
        benchmark::ClobberMemory();
    }
    reportBytes(state, depth);
}
BENCHMARK(BM_ColorTempFilter_PlainLoop)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

template <class V>
void mapChannels(fx::Image& image, const std::array<std::vector<V>, 3>& tables)
{
    const V *r = tables[0].data(), *g = tables[1].data(), *b = tables[2].data();
    for (int32_t y = 0; y < bench::kHeight; ++y) {
        V* p = image.rowAs<V>(y);
        for (int32_t x = 0; x < bench::kWidth; ++x, p += 4) {
            p[0] = r[p[0]];
            p[1] = g[p[1]];
            p[2] = b[p[2]];
        }
    }
}

template <class V>
std::array<std::vector<V>, 3> channelTables(int32_t full)
{
    std::array<std::vector<V>, 3> t;
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i <= full; ++i)
            t[c].push_back(static_cast<V>((full - i) * (c + 2) / 4));
    return t;
}

// The plain loop of the work both engines do per pixel once their tables exist: a table look-up for
// each of R, G and B, a table of the channel width each.
void BM_ChannelTables_PlainLoop(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef image = bench::makeDocument(depth);
    const auto tables16 = channelTables<uint16_t>(32768);
    const auto tables8 = channelTables<uint8_t>(255);
    for (auto _ : state) {
        if (depth == 16)
            mapChannels<uint16_t>(*image, tables16);
        else
            mapChannels<uint8_t>(*image, tables8);
        benchmark::ClobberMemory();
    }
    reportBytes(state, depth);
}
BENCHMARK(BM_ChannelTables_PlainLoop)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
