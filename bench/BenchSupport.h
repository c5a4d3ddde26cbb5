#pragma once

// What every benchmark binary shares: the 24-megapixel RGBA test document (6000 x 4000, four
// channels) in 8 and 16 bits, and the memcpy baseline the bench script divides by.
//
// Naming: a benchmark measured in both channel widths ends its name with the depth in bits, "/8" or
// "/16" (e.g. "BM_SeparableBlur/40/8"); scripts/bench pairs the two, divides each by "Memcpy/8" or
// "Memcpy/16" of the same binary and run, and looks the operation up in bench/goals.tsv.

#include "framework/ChannelTraits.h"
#include "framework/Image.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kChannels = 4;

// Bytes of the test document at `depth` bits per channel: 96 000 000 at 8 bits, twice that at 16.
constexpr std::size_t documentBytes(int depth)
{
    return std::size_t{kWidth} * kHeight * kChannels * static_cast<std::size_t>(depth / 8);
}

// The test document: deterministic pseudo-random levels over the whole channel range.
template <class Traits>
fx::ImageRef makeImage24MP()
{
    using V = typename Traits::value_type;
    fx::ImageRef img = fx::makeImage(kWidth, kHeight, kChannels, Traits::bytes);
    uint32_t s = 1;
    for (int y = 0; y < kHeight; ++y) {
        V* p = img->rowAs<V>(y);
        for (int i = 0; i < kChannels * kWidth; ++i) {
            s = s * 1664525u + 1013904223u;
            p[i] = static_cast<V>((s >> 9) % (Traits::fullScale + 1));
        }
    }
    return img;
}

// The test document at `depth` bits per channel (8 or 16).
inline fx::ImageRef makeDocument(int depth)
{
    return depth == 16 ? makeImage24MP<fx::Channel16>() : makeImage24MP<fx::Channel8>();
}

// The baseline: one memcpy of the whole test document into a second document whose pages are
// already mapped. range(0): bits per channel.
inline void BM_Memcpy(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const fx::ImageRef from = makeDocument(depth);
    const fx::ImageRef to = fx::makeImage(kWidth, kHeight, kChannels, depth / 8);
    const std::size_t bytes = documentBytes(depth);
    std::memset(to->data, 0, bytes);
    for (auto _ : state) {
        std::memcpy(to->data, from->data, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// Registers "Memcpy/8" and "Memcpy/16".
inline benchmark::internal::Benchmark* registerMemcpyBaseline()
{
    return benchmark::RegisterBenchmark("Memcpy", BM_Memcpy)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
}

// Registered once per binary, however many of its files include this header; the build adds it to
// every benchmark binary.
inline benchmark::internal::Benchmark* const memcpyBaseline = registerMemcpyBaseline();

} // namespace bench
