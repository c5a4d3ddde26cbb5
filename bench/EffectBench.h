#pragma once

// Effects measured the way they work in a render: the 24 MP document handed over as the input of
// parameter 0 and the effect's beginRender and renderTile run over the whole picture as one tile
// (no borders, no band copies), each iteration.

#include "effects/OrvoEffects.h"
#include "framework/Effect.h"
#include "framework/EffectRegistry.h"
#include "framework/Image.h"
#include "framework/RenderInfo.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

// An effect destroyed through its own table.
struct DestroyEffect {
    void operator()(fx::Effect* e) const { e->ops->destroy(e); }
};
using EffectPtr = std::unique_ptr<fx::Effect, DestroyEffect>;

// A fresh effect of the collection by registration name ("Mist", "Light", ...).
inline EffectPtr createCollectionEffect(const char* name)
{
    static const fx::EffectRegistry registry = [] {
        fx::EffectRegistry r;
        orvo::registerEffects(r);
        return r;
    }();
    return EffectPtr(registry.createEffect(name));
}

// One iteration per state step: beginRender and renderTile of `effect` from a document of `depth`
// bits per channel into a second one.
inline void renderWholeDocument(benchmark::State& state, fx::Effect& effect, int depth)
{
    const fx::ImageRef src = makeDocument(depth);
    const fx::ImageRef dst = fx::makeImage(kWidth, kHeight, kChannels, depth / 8);
    effect.parameterAt(0)->input.image = src.get();
    fx::HostRenderInfo info;
    info.output = dst.get();
    info.renderRect = {0, 0, kHeight, kWidth};
    info.tileRect = info.renderRect;
    info.sixteenBit = depth == 16 ? 1 : 0;
    info.imageWidth = kWidth;
    info.imageHeight = kHeight;
    info.tileCount = 1;
    info.tileIndex = 0;
    for (auto _ : state) {
        effect.ops->beginRender(effect, &info);
        effect.ops->renderTile(effect, &info);
        benchmark::DoNotOptimize(dst->data);
        benchmark::ClobberMemory();
    }
    effect.parameterAt(0)->input.image = nullptr;
}

} // namespace bench
