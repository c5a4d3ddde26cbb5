#pragma once

// Grey texture images (textures, vignette shapes, light patterns) read from PNG or JPEG files into a
// one-channel image of the render's channel width: 8-bit channels hold 0..255, 16-bit channels hold
// 0..32768. A file that cannot be read or decoded gives none; callers then stand in a black image.
// Running out of memory is not such a failure: it raises std::bad_alloc, and the render fails.

#include "framework/Image.h"

#include <cstddef>
#include <cstdint>

namespace imaging {

// The largest texture read: each side at most the host's 32767, at most 2^27 pixels, from a file of
// at most 1 GiB.
struct TextureLimits {
    int32_t maxSide = 32767;
    int64_t maxPixels = int64_t{1} << 27;
    int64_t maxFileBytes = int64_t{1} << 30;
};

// Reads the whole file and decodes it (decodeTexture). None when the file cannot be read or is
// larger than the limit.
fx::ImageRef loadTexture(const char* path, bool sixteenBit, const TextureLimits& limits = {});

// Decodes a texture from memory. The first 8 bytes decide: the PNG signature gives the PNG decoder,
// anything else the JPEG decoder.
//   PNG: grey files only (colour type 0; palette, RGB and alpha files give none); 16 bits per
//   sample are stripped to their high 8 bits, 1, 2 and 4 bits scaled up to 8; interlaced files are
//   read whole. The file must be complete up to its end chunk.
//   JPEG: one-component files decode to grey, three-component files to R, G, B averaged as
//   (R + G + B) / 3 (integer division); other component counts give none. A file that ends before
//   its end marker gives none.
// A 16-bit texture widens each 8-bit level v to trunc(v × 128.5 + 0.5). Larger than `limits`, none.
fx::ImageRef decodeTexture(const uint8_t* data, std::size_t size, bool sixteenBit, const TextureLimits& limits = {});

} // namespace imaging
