#pragma once

// Moving samples between a row of document pixels (four interleaved samples a pixel, 8- or 16-bit,
// see Document) and a plug-in's memory, one row at a time. The ChannelPorts suite moves one channel
// to or from samples a fixed number of bytes apart; advance state moves a range of planes packed
// side by side. Where the two sides have one depth and the plug-in's samples sit a whole pixel
// apart, a row moves a pixel word at a time (the loops vectorise); other layouts go sample by sample.
//
// Depth conversions: 8 -> 16 bits as (v * 32768 + 127) / 255, 16 -> 8 bits as
// (v * 255 + 16384) / 32768. Samples coming from a plug-in are capped at its depth's full scale
// (255 or 32768) before the conversion.

#include <cstdint>

namespace orvo::rows {

// n samples of `depth` bits (8 or 16), the first at data, each `stride` bytes after the last.
struct Samples {
    uint8_t* data;
    int64_t stride;
    int depth;
};

// Channel c of n document pixels of docDepth bits into the samples, converted to their depth. Only
// the samples change (where they sit a whole word apart, the bytes between them are read and
// stored back unchanged).
void readChannel(const uint8_t* pixels, int docDepth, int c, const Samples& out, int32_t n);

// The samples as the document's values of channel c: whether storing them would change any of
// the n pixels, and storing them.
bool channelDiffers(const uint8_t* pixels, int docDepth, int c, const Samples& in, int32_t n);
void writeChannel(uint8_t* pixels, int docDepth, int c, const Samples& in, int32_t n);

// Planes lo..hi (0 <= lo <= hi <= 2) of n document pixels, packed hi - lo + 1 samples a pixel at
// the document's depth, and back. Packed 16-bit samples above 32768 are stored as 32768.
void packPlanes(const uint8_t* pixels, int depth, int lo, int hi, uint8_t* out, int32_t n);
bool packedDiffers(const uint8_t* pixels, int depth, int lo, int hi, const uint8_t* in, int32_t n);
void unpackPlanes(uint8_t* pixels, int depth, int lo, int hi, const uint8_t* in, int32_t n);

// Whether loops that only pay with wide vector instructions may run where the processor has them
// (the default); with false the word-at-a-time loops run everywhere. For tests of both forms.
void allowWideLoops(bool allow);

} // namespace orvo::rows
