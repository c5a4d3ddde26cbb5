#pragma once

#include "framework/ChannelTraits.h"

#include <bit>
#include <cstdint>
#include <cstring>

// A four-channel pixel read and written as little-endian words, so that a loop over the pixels of a
// row handles whole pixels in vector lanes (a loop that picks the channels out of the R, G, B, A
// sequence one value at a time does not vectorise): an 8-bit pixel is one 32-bit word
// R | G << 8 | B << 16 | A << 24, a 16-bit pixel two, R | G << 16 and B | A << 16. Only where the
// byte order is little-endian (kPixelWords); elsewhere callers go value by value.
namespace imaging {

inline constexpr bool kPixelWords = std::endian::native == std::endian::little;

template <class Traits>
struct PixelWord;

template <>
struct PixelWord<fx::Channel8> {
    uint32_t word;

    static PixelWord load(const uint8_t* p)
    {
        PixelWord px;
        std::memcpy(&px.word, p, sizeof px.word);
        return px;
    }
    void store(uint8_t* p) const { std::memcpy(p, &word, sizeof word); }

    uint32_t red() const { return word & 0xFF; }
    uint32_t green() const { return (word >> 8) & 0xFF; }
    uint32_t blue() const { return (word >> 16) & 0xFF; }
    // New values (each a stored value of the width), the others kept.
    void setRgb(uint32_t r, uint32_t g, uint32_t b) { word = (word & 0xFF000000u) | r | (g << 8) | (b << 16); }
    void setRedBlue(uint32_t r, uint32_t b) { word = (word & 0xFF00FF00u) | r | (b << 16); }
};

template <>
struct PixelWord<fx::Channel16> {
    uint32_t rg, ba;

    static PixelWord load(const uint16_t* p)
    {
        PixelWord px;
        std::memcpy(&px.rg, p, sizeof px.rg);
        std::memcpy(&px.ba, p + 2, sizeof px.ba);
        return px;
    }
    void store(uint16_t* p) const
    {
        std::memcpy(p, &rg, sizeof rg);
        std::memcpy(p + 2, &ba, sizeof ba);
    }

    uint32_t red() const { return rg & 0xFFFF; }
    uint32_t green() const { return rg >> 16; }
    uint32_t blue() const { return ba & 0xFFFF; }
    void setRgb(uint32_t r, uint32_t g, uint32_t b)
    {
        rg = r | (g << 16);
        ba = (ba & 0xFFFF0000u) | b;
    }
    void setRedBlue(uint32_t r, uint32_t b)
    {
        rg = (rg & 0xFFFF0000u) | r;
        ba = (ba & 0xFFFF0000u) | b;
    }
};

} // namespace imaging
