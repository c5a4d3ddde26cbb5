#pragma once

// Shared by the host's fuzz targets and their seed tool: how an input's first bytes choose what the
// rest is.

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Image reader: byte 0 chooses the document depth (bits 0-1: file's, 8, 16) and leniency (bit 2);
// the rest is the file. Images stay small so that the fuzzer runs fast: at most 4 MP.
inline constexpr int64_t MaxImagePixels = int64_t{1} << 22;
inline constexpr std::size_t MaxImageInput = 256 * 1024;

// Module resources: byte 0 chooses the reader (below); the rest is its input.
enum ResourceReader : uint8_t { ElfFile = 0, ResourceSectionBytes = 1, PiplBytes = 2, AeteBytes = 3, Readers = 4 };
inline constexpr std::size_t MaxResourceInput = 1 << 20;

// Effect runs: a header, then the parameter blob.
struct EffectHeader {
    uint8_t filter;      // index into the module's filters (in resource order), modulo their count
    uint8_t mode;        // bit 0: 16-bit document; bit 1: advance-state transport; bit 2: About first;
                         // bit 3: run again keeping only the originals the run may still read
                         // (the original at hand to read again), which must give the same pixels
    uint8_t width;       // 1 + width % 64
    uint8_t height;      // 1 + height % 64
    uint8_t tileHeight;  // band height the host prefers (0: none)
    uint8_t seed;        // the generated image's pattern
};
inline constexpr std::size_t EffectHeaderSize = sizeof(EffectHeader);
inline constexpr std::size_t MaxEffectInput = 64 * 1024;

} // namespace fuzz
