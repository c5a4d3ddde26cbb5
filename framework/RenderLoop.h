#pragma once

#include "framework/Image.h"

#include <cstdint>

namespace fx {

struct Effect;

struct RenderLoopOptions {
    int32_t bandHeight = 256;  // the host's tile height: rows per band; bands are full width
    float zoom = 1.0f;         // scale factors handed to the effect
    bool preview = false;
};

// Renders an effect over a whole in-memory image the way the host's final run does, with the
// whole image as the filter rectangle and bands of bandHeight rows: begin the render, plan the bands
// from the effect's input rectangle for the first band (fx::planBands: the same borders for every
// band, the same clamping, the same buffer sizes, tile rectangles, indices and count), then for
// each band fill the input buffer and an output copy of it, ask isActive, render, and write the
// band back; a band whose render raised an exception is written as zeros, except that running out
// of memory (std::bad_alloc) ends the render with that exception. The render's sourceAt
// answers as the host's does: the band of bandHeight rows holding the point, in a cache of the
// image's size. source and destination
// are 4-channel images of the same size and channel width (they may be the same image only when
// the effect needs no border). Returns false when any band failed.
bool renderImage(Effect& effect, const Image& source, Image& destination,
                 const RenderLoopOptions& options = {});

} // namespace fx
