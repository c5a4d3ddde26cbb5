// The engines of the focus, vignette and lens effects over the whole 24-megapixel test document:
// the linear-light blur with bloom (Defocus), the masked blur composite (Center Spot, Selective
// Focus), the spot matte, the edge map and the masked mix (Skin Smoother), the vignette's surround
// and the lens warp. Blurs at amount 40 with the host's two passes per direction. Argument: bits
// per channel.

#include "imaging/blur/Defocus.h"
#include "imaging/blur/MaskedBlur.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/transform/LensDistortion.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Each benchmark builds its documents, mattes and blur once before its timed loop and reruns the
// same call over the whole-document rectangle, so only the operation itself is timed. All of them
// report the bytes of the four-channel test document at the given depth, so the bench script can
// divide every result by the memcpy baseline of the same depth.
constexpr fx::Rect kWhole{0, 0, bench::kHeight, bench::kWidth};

// The only argument each benchmark registers, 8 or 16, is the bits per channel.
int depthOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// Counts the full RGBA document (96 000 000 bytes at 8 bits, 192 000 000 at 16) even for the
// one-channel matte and edge benches, so their rates stay comparable with Memcpy/8 and Memcpy/16.
void processed(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(depthOf(state))));
}

// A one-channel matte of the document's size and width: the spot around the centre.
fx::ImageRef spot(int depth)
{
    // depth / 8 gives the matte one byte per sample at 8 bits and two at 16, matching the document
    // it masks.
    fx::ImageRef matte = fx::makeImage(bench::kWidth, bench::kHeight, 1, depth / 8);
    // Centred at (3000, 2000) with a diameter of 4000, the full height of the document.
    imaging::spotMatte(*matte, {.centerX = bench::kWidth / 2, .centerY = bench::kHeight / 2,
                                .diameter = bench::kHeight, .size = 1.0},
                       {0, 0});
    return matte;
}

// Amount 40 in both directions with one pass, as the blur bench sets it for the host's two passes
// per direction.
imaging::SeparableBlur blurOf40()
{
    imaging::SeparableBlur blur;
    blur.setAmounts(40, 40);
    blur.setPasses(1);
    return blur;
}

void BM_Defocus(benchmark::State& state)
{
    const fx::ImageRef image = bench::makeDocument(depthOf(state));
    imaging::SeparableBlur blur = blurOf40();
    imaging::Defocus defocus;
    for (auto _ : state) {
        defocus.render(*image, kWhole, blur, 0.5);
        benchmark::ClobberMemory();
    }
    processed(state);
}
BENCHMARK(BM_Defocus)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_MaskedBlurComposite(benchmark::State& state)
{
    const fx::ImageRef image = bench::makeDocument(depthOf(state));
    const fx::ImageRef matte = spot(depthOf(state));
    imaging::SeparableBlur blur = blurOf40();
    for (auto _ : state) {
        imaging::maskedBlurComposite(*image, *matte, kWhole, blur);
        benchmark::ClobberMemory();
    }
    processed(state);
}
BENCHMARK(BM_MaskedBlurComposite)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SpotMatte(benchmark::State& state)
{
    // The matte is allocated once; each iteration writes it again.
    fx::ImageRef matte = fx::makeImage(bench::kWidth, bench::kHeight, 1, depthOf(state) / 8);
    for (auto _ : state) {
        // The spot is placed away from the centre, unlike the one from spot().
        imaging::spotMatte(*matte, {.centerX = 1000, .centerY = 1500, .diameter = bench::kHeight, .size = 0.8},
                           {0, 0});
        benchmark::ClobberMemory();
    }
    processed(state);
}
BENCHMARK(BM_SpotMatte)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_EdgeMap(benchmark::State& state)
{
    const fx::ImageRef image = bench::makeDocument(depthOf(state));
    // The edge map is a one-channel image at the document's depth, filled from the document each
    // iteration.
    fx::ImageRef edges = fx::makeImage(bench::kWidth, bench::kHeight, 1, depthOf(state) / 8);
    for (auto _ : state) {
        imaging::edgeMap(*image, *edges, kWhole);
        benchmark::ClobberMemory();
    }
    processed(state);
}
BENCHMARK(BM_EdgeMap)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_MaskedMix(benchmark::State& state)
{
    const fx::ImageRef base = bench::makeDocument(depthOf(state));
    const fx::ImageRef top = bench::makeDocument(depthOf(state));
    const fx::ImageRef matte = spot(depthOf(state));
    // The mix writes into its own output, so base, top and matte stay the same across iterations.
    fx::ImageRef out = bench::makeDocument(depthOf(state));
    for (auto _ : state) {
        imaging::maskedMix(*base, *top, *matte, 0.7, *out, kWhole);
        benchmark::ClobberMemory();
    }
    processed(state);
}
BENCHMARK(BM_MaskedMix)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_VignetteComposite(benchmark::State& state)
{
    const fx::ImageRef in = bench::makeDocument(depthOf(state));
    // The output is a separate document, so every iteration reads the same input.
    fx::ImageRef out = bench::makeDocument(depthOf(state));
    const fx::ImageRef matte = spot(depthOf(state));
    for (auto _ : state) {
        imaging::vignetteComposite(*in, *out, *matte, {.red = 0.2, .green = 0.1, .blue = 0.0, .opacity = 0.6},
                                   kWhole);
        benchmark::ClobberMemory();
    }
    processed(state);
}
BENCHMARK(BM_VignetteComposite)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_LensDistort(benchmark::State& state)
{
    const fx::ImageRef source = bench::makeDocument(depthOf(state));
    // Four channels, the same layout as the source document.
    fx::ImageRef out = fx::makeImage(bench::kWidth, bench::kHeight, 4, depthOf(state) / 8);
    // The lens map depends only on its settings and the image size, so it is built once, outside
    // the timed loop.
    const imaging::LensMap map({.amount = 0.5, .imageWidth = bench::kWidth, .imageHeight = bench::kHeight});
    for (auto _ : state) {
        // The row source is made inside the loop, so its setup is timed with each warp.
        imaging::WholeSourceRows rows(*source);
        imaging::lensDistort(map, rows, *out, kWhole);
        benchmark::ClobberMemory();
    }
    processed(state);
}
BENCHMARK(BM_LensDistort)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
