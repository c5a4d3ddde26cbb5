#pragma once

// A multi-page TIFF written for the tests: `pages` pages of width x height 8-bit pixels with
// `channels` samples (1 grey, 3 RGB); sample i of row y of page p is sample(p, y, i).

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::test {

template <class Sample>
bool writePagedTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t channels, int pages,
                    Sample sample)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        for (uint32_t y = 0; y < height; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = sample(page, y, i);
            TIFFWriteScanline(t, row.data(), y, 0);
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return true;
}

} // namespace orvo::test
