// Colour effects at 24 megapixels (6000 x 4000), 8- and 16-bit: Ozone with all eleven zones active
// (the per-key accumulator path) and F-Stop (the linear-light round trip). Each iteration is the
// effect's own work, beginRender and renderTile over the whole image as one tile, without the host's
// band copies.

#include "framework/Effect.h"

#include "EffectBench.h"

#include <benchmark/benchmark.h>

namespace {

void setRange(fx::Effect& e, int index, double v) { e.parameterAt(index)->range.current = v; }

// range(0): bits per channel.
void renderEffect(benchmark::State& state, const char* name, void (*configure)(fx::Effect&))
{
    const bench::EffectPtr e = bench::createCollectionEffect(name);
    configure(*e);
    bench::renderWholeDocument(state, *e, static_cast<int>(state.range(0)));
    state.counters["MP/s"] = benchmark::Counter(24.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Every zone gets its own tone and gains.
void ozoneAllZones(fx::Effect& e)
{
    for (int k = 0; k < 11; ++k) {
        const int base = 3 + 10 * k;
        setRange(e, base + 3, 5 + k);       // brightness
        setRange(e, base + 4, 10 - 2 * k);  // contrast
        setRange(e, base + 5, k % 3 * 10);  // gamma
        setRange(e, base + 6, 20 - 4 * k);  // red
        setRange(e, base + 8, 3 * k);       // blue
    }
}

void fStopMixed(fx::Effect& e)
{
    setRange(e, 3, 0.5);    // master red
    setRange(e, 5, -0.25);  // master blue
    setRange(e, 20, 1);     // midtones green
    setRange(e, 27, -1);    // highlights red
}

void BM_Ozone_AllZones(benchmark::State& s) { renderEffect(s, "Ozone", ozoneAllZones); }
void BM_FStop_LinearLight(benchmark::State& s) { renderEffect(s, "FStop", fStopMixed); }

} // namespace

BENCHMARK(BM_Ozone_AllZones)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FStop_LinearLight)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
