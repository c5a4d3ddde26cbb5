#pragma once

// PNG and JPEG files written to memory, for the program that generates the plug-in's texture
// folders and for the texture loader's tests and fuzz seeds. Not used by the modules.

#include <cstdint>
#include <vector>

namespace imaging {

enum class PngColour : int {
    Grey = 0,
    Rgb = 2,
    GreyAlpha = 4,
    Rgba = 6,
};

// Samples row by row, components interleaved, each 0 .. 2^bitDepth - 1. Grey takes 1, 2, 4, 8 or 16
// bits per sample; the other colour types 8 or 16.
struct PngPicture {
    int32_t width = 0;
    int32_t height = 0;
    PngColour colour = PngColour::Grey;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint16_t> samples;
};

// Samples row by row, components interleaved (1 grey, 3 R, G, B, or 4 C, M, Y, K).
struct JpegPicture {
    int32_t width = 0;
    int32_t height = 0;
    int components = 1;
    int quality = 90;
    bool progressive = false;
    std::vector<uint8_t> samples;
};

// The encoded file. std::runtime_error when the picture cannot be encoded (a bad size, depth or
// sample count, or a library error).
std::vector<uint8_t> encodePng(const PngPicture& picture);
std::vector<uint8_t> encodeJpeg(const JpegPicture& picture);

} // namespace imaging
