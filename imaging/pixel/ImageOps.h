#pragma once

#include "framework/Effect.h"  // fx::Color8, fx::Color16
#include "framework/Image.h"

#include <cstdint>

// Whole-image and rect helpers: copies, fills, grey expansion, matte inversion and mask weighting.
// 8-bit channels hold 0..255, 16-bit channels hold 0..32768 (0x8000 is full scale). Four-channel
// pixels are R, G, B, A. Rects are in the image's own pixel coordinates ({0, 0, height, width} is
// the whole image) and are clipped to the image.
namespace imaging {

// A new image for work inside one call (a scratch copy, a matte), as fx::makeImage makes it. A large
// block is first touched page by page; where the system offers it, the block is asked to be backed
// by huge pages, which takes most of the page faults of that first touch away.
fx::ImageRef makeScratchImage(int32_t width, int32_t height, int32_t channels, int32_t bytesPerChannel);

// A scratch image kept from call to call, so that the tiles of one render reuse one block: get
// returns an image of the asked layout over the held block when that block has the same channel
// layout and is at least as wide and as high, and otherwise first holds a new block
// (makeScratchImage) of the asked size, widened and heightened to the old one's when the channel
// layout is the same. Its pixels are whatever the last user left there. A copy starts empty.
class ScratchImage {
public:
    ScratchImage() = default;
    ScratchImage(const ScratchImage&) {}
    ScratchImage& operator=(const ScratchImage&) { return *this; }

    // The image lives as long as this holder keeps its block (until the next get or release).
    fx::ImageRef get(int32_t width, int32_t height, int32_t channels, int32_t bytesPerChannel);
    // Frees the held block.
    void release() { block_.reset(); }
    // The held block, or null.
    const fx::Image* held() const { return block_.get(); }

private:
    fx::ImageRef block_;
};

// Copies the rect's rows from src to dst (same layout). Nothing happens when both are the same
// image. A whole-image rect copies in one block when both strides are equal.
void copyRect(fx::Image& dst, const fx::Image& src, const fx::Rect& rect);

// Copies from src to dst the part of `outer` that lies outside `inner`: the rows above and below
// inner, and left and right of it on inner's rows. Inner itself is not touched.
void copyOutside(fx::Image& dst, const fx::Image& src, const fx::Rect& inner, const fx::Rect& outer);

// Fills the whole image with one pixel (one-channel images take the first component). An all-zero
// pixel clears the whole block with one memory fill. The overload must match the channel width
// (std::invalid_argument otherwise).
void fillImage(fx::Image& image, fx::Color8 value);
void fillImage(fx::Image& image, fx::Color16 value);

// R = G = B = the grey value, A = full scale, over rect. grey is one-channel, rgba four-channel, both
// of one channel width; the rect is clipped to both.
void expandGrey(const fx::Image& grey, fx::Image& rgba, const fx::Rect& rect);

// v -> full - v on a one-channel image.
void invertMatte(fx::Image& matte, const fx::Rect& rect);

// Four-channel pixels weighted by a one-channel mask: m = 0 gives (0, 0, 0, 0); m = full keeps the
// colour; otherwise colour = mul(c, m); the alpha becomes m whenever m != 0. out may equal row.
// Returns whether any stored value of the row (R, G, B or A) lies above full scale, which only a
// 16-bit row can hold.
bool premultiplyByMask(const uint8_t* row, const uint8_t* maskRow, uint8_t* out, int32_t count);
bool premultiplyByMask(const uint16_t* row, const uint16_t* maskRow, uint16_t* out, int32_t count);

} // namespace imaging
