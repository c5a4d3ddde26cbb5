// The film lab at 24 megapixels (6000 x 4000), 8- and 16-bit: its defaults (a copy) and a typical
// look with its main stages on (Screen diffusion blurred 30 px, colour grad with ND, a gel sparing
// the highlights, bleach, cross processing, flashing, overexposure blurred 50 px, a warm post
// correction). Each iteration is beginRender and renderTile over the whole picture as one tile,
// or ("_Bands") the whole render loop in the host's bands of 256 rows with their borders.
// BM_FilmLabNormal: the "Normal" diffusion alone (the picture blurred 30 px and mixed in at 50%).

#include "filmlab/FilmLab.h"
#include "framework/EffectRegistry.h"
#include "framework/RenderLoop.h"

#include "EffectBench.h"

#include <cstring>
#include <memory>

namespace {

struct Destroy {
    void operator()(fx::Effect* e) const { e->ops->destroy(e); }
};
using EffectPtr = std::unique_ptr<fx::Effect, Destroy>;

void setRange(fx::Effect& e, const char* key, double v)
{
    for (int i = 0; i < e.paramCount; ++i)
        if (e.params[i].key && std::strcmp(e.params[i].key, key) == 0)
            e.params[i].range.current = v;
}

enum class Setup { Defaults, Look, Normal };

EffectPtr create(Setup setup)
{
    static const fx::EffectRegistry registry = [] {
        fx::EffectRegistry r;
        orvo::registerFilmLab(r);
        return r;
    }();
    EffectPtr e(registry.createEffect("ZOR2"));
    if (setup == Setup::Normal) {
        setRange(*e, "diffBrightness", 50);
        for (int i = 0; i < e->paramCount; ++i)
            if (e->params[i].key && std::strcmp(e->params[i].key, "diffBlend") == 0)
                e->params[i].list.current = 2;
    }
    if (setup == Setup::Look) {
        setRange(*e, "diffBrightness", 50);
        setRange(*e, "gradOpacity", 40);
        setRange(*e, "gradNDOpacity", 20);
        setRange(*e, "opacity", 20);
        setRange(*e, "highlights", 50);
        setRange(*e, "bbAmount", 30);
        setRange(*e, "cpAmount", 25);
        setRange(*e, "flashAmount", 10);
        setRange(*e, "exposeAmount", 20);
        setRange(*e, "exposeIntensity", 100);
        setRange(*e, "postCcTemp", 10);
    }
    return e;
}

int depthOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void whole(benchmark::State& state, Setup setup) { bench::renderWholeDocument(state, *create(setup), depthOf(state)); }

void bands(benchmark::State& state, Setup setup)
{
    const fx::ImageRef src = bench::makeDocument(depthOf(state));
    const fx::ImageRef dst = fx::makeImage(bench::kWidth, bench::kHeight, 4, depthOf(state) / 8);
    EffectPtr e = create(setup);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx::renderImage(*e, *src, *dst));
        benchmark::ClobberMemory();
    }
}

void BM_FilmLabDefaults(benchmark::State& state) { whole(state, Setup::Defaults); }
void BM_FilmLabLook(benchmark::State& state) { whole(state, Setup::Look); }
void BM_FilmLabLook_Bands(benchmark::State& state) { bands(state, Setup::Look); }
void BM_FilmLabNormal(benchmark::State& state) { whole(state, Setup::Normal); }
void BM_FilmLabNormal_Bands(benchmark::State& state) { bands(state, Setup::Normal); }

} // namespace

BENCHMARK(BM_FilmLabDefaults)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLabLook)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLabLook_Bands)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLabNormal)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLabNormal_Bands)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
