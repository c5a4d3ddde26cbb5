// Arbitrary bytes as a PNG, JPEG or TIFF file read into a document with the pixel limit: refused
// with an ImageError or read into a document of the claimed size, never a crash or a huge
// allocation.

#include "HostFuzzing.h"

#include "app/io/ImageFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > fuzz::MaxImageInput)
        return 0;
    orvo::ReadOptions options;
    options.depth = (data[0] & 3) == 1 ? 8 : (data[0] & 3) == 2 ? 16 : 0;
    options.lenient = (data[0] & 4) != 0;
    options.maxPixels = fuzz::MaxImagePixels;
    options.warning = [](const std::string&) {};
    try {
        const orvo::Picture p = orvo::readImageFromMemory(data + 1, size - 1, options, "input");
        const orvo::Document& d = p.document;
        const int64_t pixels = int64_t{d.width()} * d.height();
        if (pixels > fuzz::MaxImagePixels || (options.depth && d.depth() != options.depth) ||
            (!p.alpha.empty() && p.alpha.size() != static_cast<size_t>(pixels)))
            std::abort();
        // Every sample within the document's range.
        for (int32_t y = 0; y < d.height(); ++y)
            for (int32_t x = 0; x < d.width(); ++x)
                for (int c = 0; c < orvo::Document::kChannels; ++c)
                    if (d.at(x, y, c) > d.maxValue())
                        std::abort();
    } catch (const orvo::ImageError&) {
    }
    return 0;
}
