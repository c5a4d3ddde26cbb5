#pragma once

// The laboratory processes shared by the film-look filters and the film lab: bleach bypass (the
// picture overlaid with a contrast-shaped grey copy of itself) and cross processing (a colour
// correction recipe per process, overlaid on the picture it started from). 8-bit channels hold
// 0..255, 16-bit channels hold 0..32768; alpha is kept.

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "framework/Rect.h"

#include <cstdint>

namespace imaging {

class ColorCorrector;

// Bleach bypass over rect (clipped to both four-channel images of the channel width of Traits; other
// layouts are left alone), from in to out; out may be in (each pixel is read before it is written).
// Per pixel: g = tone[luma]; q = the pixel with its HSV saturation scaled by 1 + saturation (when
// saturation != 0 and the hue is defined; the product in double, stored in single precision, levels
// read × kInvFullScale and written as trunc(unit × max) in single precision); o = overlay of q with
// g; out = (o k + pixel (max - k)) / max per colour channel, A copied from in. tone is the contrast's
// tone table (buildToneTable(0, contrast, 0)); k = trunc(amount × max).
template <class Traits>
void bleachBypass(const fx::Image& in, fx::Image& out, const fx::Rect& rect, const typename Traits::value_type* tone,
                  double saturation, int32_t k);

// The two processes of the cross-processing recipe.
enum class CrossProcess : int32_t { PrintToSlide = 0, SlideToPrint = 1 };

// Sets the corrector to the recipe of the process at strength x (Amount / 100): saturation 20x %,
// gamma 0.10x, red gain -0.70x, blue gain 0.20x for "Print to Slide"; gamma 0.70x, red gain -0.50x,
// blue gain 1.00x for "Slide to Print" (any mode but 0). Each value is computed in double and handed
// to the corrector in single precision.
void setCrossProcess(ColorCorrector& corrector, int32_t mode, double x, bool sixteenBit);

// The cross-process mix over rect: out holds the corrected pixels v, base the pixels before the
// correction b. The overlay o of base b with blend v replaces v where h is full scale; otherwise each
// colour channel becomes (v (max - h) + o h) / max. A stays as out holds it. Four-channel images of
// the channel width of Traits only.
template <class Traits>
void overlayOnBase(const fx::Image& base, fx::Image& out, const fx::Rect& rect, int32_t h);

} // namespace imaging
