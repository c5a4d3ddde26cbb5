#pragma once

// A blur in linear light with a bloom gain: the picture is decoded to 16-bit linear light, blurred,
// and encoded back with its colour channels lifted by a gain, so that bright areas spread as a lens
// out of focus spreads them. 8-bit channels hold 0..255, 16-bit channels hold 0..32768.

#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/blur/SeparableBlur.h"

#include <cstdint>
#include <vector>

namespace imaging {

class Defocus {
public:
    // Over the whole four-channel picture, in place: every channel (alpha included) through the
    // decode table of its width (a 16-bit picture in place, an 8-bit one into a 16-bit work image),
    // the linear image blurred over rect with `blur` when it blurs at all, then back: R, G, B as
    // min(full, trunc((1 + bloom) × encode[v])), A as encode[v]. A bloom that is not a finite number
    // counts as 0; levels above 32768 are read as 32768.
    void render(fx::Image& picture, const fx::Rect& rect, SeparableBlur& blur, double bloom);

    // The colour channels' way back from linear light for a bloom: 32769 entries of the picture's
    // width (the encode table itself at bloom 0). Kept until the bloom or the width changes.
    const uint8_t* bloomTable8(double bloom);
    const uint16_t* bloomTable16(double bloom);

private:
    std::vector<uint8_t> table8_;
    std::vector<uint16_t> table16_;
    double bloom8_ = 0;
    double bloom16_ = 0;
};

} // namespace imaging
