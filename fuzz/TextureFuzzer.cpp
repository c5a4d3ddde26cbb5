// Arbitrary bytes as a texture file, decoded at both channel widths: the two must agree on whether
// the file loads, and the 16-bit texture must be the 8-bit one widened.

#include "TextureFuzzing.h"

#include "imaging/pixel/Arithmetic.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "texture fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > fuzz::MaxTextureInput)
        return 0;
    const fx::ImageRef narrow = imaging::decodeTexture(data, size, false, fuzz::kFuzzTextureLimits);
    const fx::ImageRef wide = imaging::decodeTexture(data, size, true, fuzz::kFuzzTextureLimits);
    if (static_cast<bool>(narrow) != static_cast<bool>(wide))
        fail("the two channel widths disagree about the file");
    if (!narrow)
        return 0;
    if (narrow->channels != 1 || wide->channels != 1 || narrow->width != wide->width ||
        narrow->height != wide->height || narrow->width < 1 || narrow->height < 1)
        fail("the two textures differ in layout");
    for (int32_t y = 0; y < narrow->height; ++y) {
        const uint8_t* a = narrow->row(y);
        const uint16_t* b = wide->rowAs<uint16_t>(y);
        for (int32_t x = 0; x < narrow->width; ++x)
            if (b[x] != imaging::widen8to16(a[x]))
                fail("the 16-bit texture is not the 8-bit one widened");
    }
    return 0;
}
