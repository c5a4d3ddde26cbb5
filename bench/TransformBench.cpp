// The placement engine and the texture loader at 24 megapixels (6000 x 4000), 8- and 16-bit:
//   BM_TransformImage: the RGBA test document rotated 10 degrees, scaled to 90% and moved, bilinear;
//   BM_TransformImage_Nearest: the same with nearest-pixel sampling;
//   BM_TransformImage_Grey: a one-channel texture of the document's size, placed the same way;
//   BM_WarpOntoQuad: a 2048 x 2048 one-channel texture stretched over a one-channel 24 MP frame;
//   BM_DecodeTexture_Png / _Jpeg: a 24 MP grey texture file decoded from memory.
// Argument: bits per channel.

#include "framework/ChannelTraits.h"
#include "imaging/texture/Texture.h"
#include "imaging/texture/TextureEncoding.h"
#include "imaging/transform/Transform2D.h"
#include "imaging/transform/WarpOntoQuad.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using bench::kHeight;
using bench::kWidth;

// Benchmarks the 2-D placement engine, the quad warp and the texture decoders on the shared 6000 x
// 4000 test size, each run once at 8 and once at 16 bits per channel. The benchmark's argument is
// that bit depth; depthOf reads it, and it also picks bytes per sample (depth / 8) when images are
// made. greyTexture and textureLevels make their inputs from fixed seeds, so every run sees the
// same pixels. place and decode hold the timed loops that the registered benchmarks share. Each
// loop reports bytes processed per iteration, counting one-channel work as a quarter of the RGBA
// document's bytes.
int depthOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// A one-channel image of deterministic pseudo-random levels over the whole channel range.
fx::ImageRef greyTexture(int width, int height, int depth)
{
    fx::ImageRef img = fx::makeImage(width, height, 1, depth / 8);
    // The top level is full, so samples run 0..full. For example, at 8 bits they run 0..255.
    const int32_t full = depth == 16 ? 32768 : 255;
    // A fixed seed and a linear congruential step give the same levels on every run. The upper
    // bits (s >> 9) are used because the low bits of such a generator repeat quickly.
    uint32_t s = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const auto v = static_cast<int32_t>((s >> 9) % (full + 1));
            if (depth == 16)
                img->rowAs<uint16_t>(y)[x] = static_cast<uint16_t>(v);
            else
                img->row(y)[x] = static_cast<uint8_t>(v);
        }
    return img;
}

imaging::Transform2D rotatedAndScaled()
{
    imaging::Transform2D t;
    // Offsets, 90% scale and a 10 degree turn all together, so every part of the placement is
    // exercised rather than a plain copy.
    t.update({.positionX = 0.03, .positionY = -0.02, .scaleX = 0.9f, .scaleY = 0.9f, .rotate = 10});
    return t;
}

void place(benchmark::State& state, fx::Image& image, int32_t quality, std::size_t bytes)
{
    const imaging::Transform2D t = rotatedAndScaled();
    for (auto _ : state) {
        // Quality 1 is bilinear sampling and 0 is nearest-pixel, as the callers pass them.
        t.transformImage(image, imaging::TransformRender{.quality = quality});
        benchmark::ClobberMemory();
    }
    // Throughput is reported as the caller's byte count times the number of iterations.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_TransformImage(benchmark::State& state)
{
    const fx::ImageRef image = bench::makeDocument(depthOf(state));
    place(state, *image, 1, bench::documentBytes(depthOf(state)));
}
BENCHMARK(BM_TransformImage)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TransformImage_Nearest(benchmark::State& state)
{
    const fx::ImageRef image = bench::makeDocument(depthOf(state));
    place(state, *image, 0, bench::documentBytes(depthOf(state)));
}
BENCHMARK(BM_TransformImage_Nearest)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TransformImage_Grey(benchmark::State& state)
{
    const fx::ImageRef image = greyTexture(kWidth, kHeight, depthOf(state));
    // One channel of the document's four, so a quarter of its bytes.
    place(state, *image, 1, bench::documentBytes(depthOf(state)) / 4);
}
BENCHMARK(BM_TransformImage_Grey)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_WarpOntoQuad(benchmark::State& state)
{
    const int depth = depthOf(state);
    const fx::ImageRef texture = greyTexture(2048, 2048, depth);
    const fx::ImageRef frame = fx::makeImage(kWidth, kHeight, 1, depth / 8);
    // The quad's corners are the frame's own four corners, clockwise from the top-left. This
    // stretches the 2048 x 2048 texture over the whole 6000 x 4000 frame.
    const imaging::Quad corners = {{{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}}};
    for (auto _ : state) {
        imaging::warpOntoQuad(*texture, *frame, {0, 0, kHeight, kWidth}, {0, 0}, corners, 1, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(depth) / 4));
}
BENCHMARK(BM_WarpOntoQuad)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// A smooth 24 MP grey picture with some fine detail, as a texture file would hold it.
std::vector<uint16_t> textureLevels()
{
    std::vector<uint16_t> out;
    out.reserve(static_cast<std::size_t>(kWidth) * kHeight);
    uint32_t s = 3;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            s = s * 1664525u + 1013904223u;
            // Levels stay within 68..203 (128 ± 60 plus noise of 0..15), so they fit in 8 bits.
            // The JPEG path's narrowing to uint8_t therefore loses nothing.
            const double v = 128 + 60 * std::sin(x * 0.01) * std::cos(y * 0.013) + static_cast<double>((s >> 28) & 15);
            out.push_back(static_cast<uint16_t>(v));
        }
    return out;
}

void decode(benchmark::State& state, const std::vector<uint8_t>& file)
{
    // The same file is decoded at both depths; only the requested output depth changes.
    const bool sixteenBit = depthOf(state) == 16;
    for (auto _ : state) {
        fx::ImageRef t = imaging::decodeTexture(file.data(), file.size(), sixteenBit);
        benchmark::DoNotOptimize(t.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::documentBytes(depthOf(state)) / 4));
}

void BM_DecodeTexture_Png(benchmark::State& state)
{
    // The static is encoded once, on first use, and shared by the 8- and 16-bit runs, so encoding
    // never falls inside the timed loop.
    static const std::vector<uint8_t> file =
        imaging::encodePng({kWidth, kHeight, imaging::PngColour::Grey, 8, false, textureLevels()});
    decode(state, file);
}
BENCHMARK(BM_DecodeTexture_Png)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_DecodeTexture_Jpeg(benchmark::State& state)
{
    static const std::vector<uint8_t> file = [] {
        // One channel at quality 90, with samples filled from the same levels the PNG uses.
        imaging::JpegPicture p{kWidth, kHeight, 1, 90, false, {}};
        for (uint16_t v : textureLevels())
            p.samples.push_back(static_cast<uint8_t>(v));
        return imaging::encodeJpeg(p);
    }();
    decode(state, file);
}
BENCHMARK(BM_DecodeTexture_Jpeg)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
