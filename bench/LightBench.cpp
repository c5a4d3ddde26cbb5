// The collection's "Light" at 24 megapixels (6000 x 4000), 8- and 16-bit, the whole image as one
// tile (beginRender and renderTile, without the host's band copies):
//   BM_LightDefaults: the keyed luminance matte, the light premultiplied by it and blurred (20 of
//   1000 of the height: 80 pixels), added;
//   BM_LightPattern: a 2048 x 2048 pattern stretched over the image with "Shape Only", so the
//   light falls through the pattern alone, then blurred and added as above;
//   "_Bands": the same through the render loop in the host's bands of 256 rows with their borders.
// Argument: bits per channel.

#include "framework/Host.h"
#include "framework/RenderLoop.h"
#include "framework/RenderInfo.h"
#include "imaging/texture/TextureEncoding.h"

#include "EffectBench.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A host whose "Textures" folder holds one smooth 2048 x 2048 grey pattern, "bench.png".
class PatternHost : public fx::Host {
public:
    PatternHost()
        : dir_(std::filesystem::temp_directory_path() / ("orvo-light-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir_ / "Textures");
        imaging::PngPicture picture;
        picture.width = picture.height = 2048;
        for (int y = 0; y < 2048; ++y)
            for (int x = 0; x < 2048; ++x)
                picture.samples.push_back(static_cast<uint16_t>(((x / 8) ^ (y / 8)) & 255));
        const std::vector<uint8_t> bytes = imaging::encodePng(picture);
        std::ofstream(dir_ / "Textures" / "bench.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        fx::setHost(this);
    }
    ~PatternHost() override
    {
        fx::setHost(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::string resolvePath(const char*, const char* folder, const char* file) override
    {
        return fx::pathBesidePlugin((dir_ / "module.so").string(), folder, file);
    }

private:
    std::filesystem::path dir_;
};

// The pattern file "bench.png" chosen.
void usePattern(fx::Effect& e)
{
    for (int i = 0; i < e.parameterCount(); ++i)
        if (e.parameterAt(i)->kind == fx::ParamKind::ImageFile)
            e.parameterAt(i)->setImagePath("bench.png");
}

void renderLight(benchmark::State& state, bool pattern)
{
    PatternHost host;
    const bench::EffectPtr e = bench::createCollectionEffect("Light");
    if (pattern)
        usePattern(*e);
    bench::renderWholeDocument(state, *e, static_cast<int>(state.range(0)));
    state.counters["MP/s"] = benchmark::Counter(24.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// The render loop as the host's final run drives it.
void renderLightBands(benchmark::State& state, bool pattern)
{
    PatternHost host;
    const bench::EffectPtr e = bench::createCollectionEffect("Light");
    if (pattern)
        usePattern(*e);
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef src = bench::makeDocument(depth);
    const fx::ImageRef dst = fx::makeImage(bench::kWidth, bench::kHeight, 4, depth / 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx::renderImage(*e, *src, *dst));
        benchmark::ClobberMemory();
    }
}

void BM_LightDefaults(benchmark::State& state) { renderLight(state, false); }
void BM_LightPattern(benchmark::State& state) { renderLight(state, true); }
void BM_LightDefaults_Bands(benchmark::State& state) { renderLightBands(state, false); }
void BM_LightPattern_Bands(benchmark::State& state) { renderLightBands(state, true); }

BENCHMARK(BM_LightDefaults)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LightPattern)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LightDefaults_Bands)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LightPattern_Bands)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
