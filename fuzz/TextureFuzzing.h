#pragma once

// Shared by the texture fuzz target and its seed tool.

#include "imaging/texture/Texture.h"

#include <cstddef>

namespace fuzz {

// Texture files worth fuzzing are small; larger inputs only slow the fuzzer down.
inline constexpr std::size_t MaxTextureInput = 256 * 1024;

// Decoded textures are limited to 4 megapixels, so that a header claiming a huge image costs little.
inline constexpr imaging::TextureLimits kFuzzTextureLimits{.maxSide = 4096, .maxPixels = int64_t{1} << 22};

} // namespace fuzz
