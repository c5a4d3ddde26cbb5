/*
 * Corrects a rectangle of a four-channel image through an HSV stage, the colour corrector's
 * channel tables and a warm/cool shift, then blends the result into out by a one-channel matte.
 * update stores the settings and passes only the tone values and gains to tables_. blendCorrected
 * checks the layouts, clips the rect, rebuilds the tables when the image's channel width differs
 * from the last update, and dispatches blendRows on the channel traits. Until update is called,
 * settings_ is all zero and blendCorrected returns without writing.
 */
#include "effects/color/SelectiveColorPipeline.h"

#include "imaging/color/ColorPrimitives.h"
#include "imaging/pixel/Arithmetic.h"

#include <cstddef>
#include <stdexcept>

namespace orvo {

namespace {

// The HSV stage's scale: levels × 1/255 in, units × 255 out, in both channel widths.
constexpr float kToUnit = imaging::kInvFullScale<fx::Channel8>;
// Keeping the HSV stage at × 255 in both widths makes the conversion scale-free: a 16-bit level of
// 40000 enters as about 156.9 and leaves near 40000.
constexpr float kToLevel = 255.0f;

// True when b has the given channel count and matches a in width, height and bytes per channel;
// a's own channel count is not checked here.
bool sameLayout(const fx::Image& a, const fx::Image& b, int32_t channels)
{
    return b.channels == channels && a.width == b.width && a.height == b.height &&
           a.bytesPerChannel == b.bytesPerChannel;
}

} // namespace

void SelectiveColorPipeline::update(const SelectiveColorSettings& s, bool sixteenBit)
{
    settings_ = s;
    // Records the width the tables were requested for, so blendCorrected can tell when an image's
    // width differs.
    sixteenBit_ = sixteenBit;
    // Hue, saturation and warm stay in settings_ and are applied per pixel by blendRows.
    imaging::ColorCorrectorSettings tone;
    tone.brightness = s.brightness;
    tone.contrast = s.contrast;
    tone.gamma = s.gamma;
    tone.gainR = s.gainR;
    tone.gainG = s.gainG;
    tone.gainB = s.gainB;
    tables_.update(tone, sixteenBit);
}

template <class Traits>
void SelectiveColorPipeline::blendRows(const fx::Image& in, const fx::Image& matte, fx::Image& out,
                                       const fx::Rect& r)
{
    using V = typename Traits::value_type;
    using imaging::truncToChannel;
    constexpr int32_t full = Traits::fullScale;
    const V* table[3];
    // Tables are picked once per call for the width of Traits; each maps one channel's level to
    // its corrected level.
    for (int c = 0; c < 3; ++c) {
        if constexpr (Traits::sixteenBit)
            table[c] = tables_.channelTable16(c);
        else
            table[c] = tables_.channelTable8(c);
    }
    const SelectiveColorSettings& s = settings_;
    const bool hsv = s.hsvStage();
    const float satFactor = 1.0f + s.saturation;
    // With warm 0.25, blueFactor is 1.25 and redFactor 0.75, so B 200 becomes 250 and R 200
    // becomes 150.
    const bool warm = s.warm != 0;
    // As warmCoolShift rounds them: the sums in double, the factors in single precision.
    const auto blueFactor = static_cast<float>(1 + static_cast<double>(s.warm));
    const auto redFactor = static_cast<float>(1 - static_cast<double>(s.warm));

    for (int32_t y = r.top; y < r.bottom; ++y) {
        // The images hold four interleaved channels and the matte one, so the offset is 4 × left
        // for the images and left for the matte; the ptrdiff_t cast keeps 4 × left out of int
        // arithmetic.
        const V* src = in.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* m = matte.rowAs<V>(y) + r.left;
        V* dst = out.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        for (int32_t x = 0; x < r.width(); ++x, src += 4, dst += 4) {
            const int32_t a = imaging::mul<Traits>(fx::storedLevel<Traits>(m[x]), full);
            // A zero matte writes nothing, so those pixels keep whatever out already holds.
            if (a == 0)
                continue;
            int32_t c[3] = {fx::storedLevel<Traits>(src[0]), fx::storedLevel<Traits>(src[1]),
                            fx::storedLevel<Traits>(src[2])};
            if (hsv) {
                imaging::Hsv p = imaging::rgbToHsv(static_cast<float>(c[0]) * kToUnit,
                                                   static_cast<float>(c[1]) * kToUnit,
                                                   static_cast<float>(c[2]) * kToUnit);
                // Pixels whose hue is kUndefinedHue skip the whole HSV stage, saturation included.
                if (p.h != imaging::kUndefinedHue) {
                    p.h += s.hueShift;
                    // One wrap is enough for shifts within ±360: h 350 with shift +20 gives 370,
                    // wrapped to 10. Exactly 360 is left as it is.
                    if (p.h < 0)
                        p.h += 360;
                    else if (p.h > 360)
                        p.h -= 360;
                    if (s.saturation != 0) {
                        const float scaled = satFactor * p.s;
                        p.s = scaled < 0 ? 0.0f : (scaled > 1 ? 1.0f : scaled);
                    }
                    const imaging::RgbF q = imaging::hsvToRgb(p.h, p.s, p.v);
                    c[0] = truncToChannel<Traits>(q.r * kToLevel);
                    c[1] = truncToChannel<Traits>(q.g * kToLevel);
                    c[2] = truncToChannel<Traits>(q.b * kToLevel);
                }
            }
            // The tables are applied to every pixel, whether or not it went through the HSV stage.
            for (int k = 0; k < 3; ++k)
                c[k] = table[k][c[k]];
            if (warm) {
                c[2] = truncToChannel<Traits>(blueFactor * static_cast<float>(c[2]));
                c[0] = truncToChannel<Traits>(redFactor * static_cast<float>(c[0]));
            }
            if (a == full) {
                for (int k = 0; k < 3; ++k)
                    dst[k] = static_cast<V>(c[k]);
                continue;
            }
            // A partial matte mixes against the unmodified source level: with full 255, a 128,
            // corrected 200 and input 100, (25600 + 12700) / 255 = 150. Only channels 0..2 are
            // written, so out's alpha stays as it was.
            for (int k = 0; k < 3; ++k) {
                const int32_t input = fx::storedLevel<Traits>(src[k]);
                dst[k] = static_cast<V>((c[k] * a + input * (full - a)) / full);
            }
        }
    }
}

void SelectiveColorPipeline::blendCorrected(const fx::Image& in, const fx::Image& matte, fx::Image& out,
                                            const fx::Rect& rect)
{
    // Layout is checked first, so a mismatch throws even for an empty rect or inactive settings.
    if (in.channels != 4 || !sameLayout(in, out, 4) || !sameLayout(in, matte, 1))
        throw std::invalid_argument("blendCorrected needs two four-channel images and a one-channel matte of one size");
    // Images without pixel storage are skipped silently.
    if (!in.origin || !out.origin || !matte.origin)
        return;
    const fx::Rect r = fx::clipToImage(rect, in);
    if (r.empty() || !settings_.active())
        return;
    // blendRows indexes the tables with the image's levels, so they must match its width; on a
    // mismatch they are rebuilt from the stored settings.
    if (in.sixteenBit() != sixteenBit_)
        update(settings_, in.sixteenBit());
    fx::withChannelTraits(in.sixteenBit(), [&](auto traits) { blendRows<decltype(traits)>(in, matte, out, r); });
}

} // namespace orvo
