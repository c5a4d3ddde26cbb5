#pragma once

// Matte extraction: a one-channel matte keyed from one channel of a picture (luminance, hue,
// saturation, a colour channel or a pair of them) through a soft tent around a position, optionally
// clipped, shrunk or grown, blurred and inverted. 8-bit channels hold 0..255, 16-bit channels hold
// 0..32768.

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "framework/Rect.h"
#include "framework/RenderInfo.h"
#include "imaging/color/SplineCurve.h"
#include "imaging/matte/ExtractKey.h"

#include <array>
#include <cstdint>
#include <vector>

namespace imaging {

// The key's response to a channel level: a five-point tent curve around a position, tabulated for
// the channel width in use (256 or 32769 entries) and optionally clipped into a steeper ramp.
class ChannelKey {
public:
    // No curve yet (call setCurve before asking for a table), no clip.
    ChannelKey();

    // The natural cubic spline through (p - r, 0), (p - r/2, 0.2), (p, 1), (p + r/2, 0.2), (p + r, 0)
    // (rangeCurvePoints, the colour corrector's range curve), 0 outside, clamped to 0..1. A range of 0 (or less) is a tent of no width: the table holds full
    // scale at the level nearest p and 0 everywhere else. Marks the tables dirty.
    void setCurve(float position, float range);
    // Clip black and white, 0..1 each (values outside are limited to it). Marks the tables dirty.
    void setClip(float black, float white);
    float clipBlack() const { return clipBlack_; }
    float clipWhite() const { return clipWhite_; }
    void markDirty() { tables_.invalidate(); }

    // The table for the channel width of Traits, rebuilt first when the curve or clip changed since it
    // was built, or after markDirty:
    // T[i] = trunc(curve(i / full) * full), then, with a clip, T[i] = R[T[i]] through the ramp from lo to
    // hi (0 below lo, full above hi).
    template <class Traits>
    const typename Traits::value_type* table();

private:
    template <class Traits>
    void rebuild(typename Traits::value_type* table);

    SplineCurve curve_;
    float position_ = 0.5f;
    float range_ = 0.5f;
    bool zeroWidth_ = false;
    // Per channel width, keyed by position, range, clip black and clip white.
    fx::ChannelTableCache<std::array<float, 4>> tables_;
    float clipBlack_ = 0.0f;
    float clipWhite_ = 0.0f;
    // Stored with the clip and carried along; the extraction does not use them.
    float clipSoftBlack_ = 0.25f;
    float clipSoftWhite_ = 0.25f;
};

// Everything a selection is set to, as plain values: what the matte is keyed on, the tent, the clip
// and what is done to the extraction.
struct SelectionSettings {
    int32_t extractOn = 0;   // ExtractOn index
    float position = 0.5f;   // tent centre, 0..1
    float range = 0.5f;      // tent half-width, 0..2
    float clipBlack = 0.0f;  // 0..1 (values outside are limited to it)
    float clipWhite = 0.0f;  // 0..1
    double adjust = 0;       // shrink (negative) or grow (positive), in pixels of the full-size render
    double blurX = 0;        // thousandths of the image height
    double blurY = 0;
    bool gang = true;        // blurY follows blurX
    bool invert = false;
};

// How far the matte at a pixel reaches into its neighbourhood, in pixels, for the given settings
// and the render's scale and pass count: the shrink/grow radius plus the blur's border. Callers
// grow their input rect by it so that bands join without seams.
struct MatteReach {
    int32_t x = 0;
    int32_t y = 0;
};
MatteReach matteReach(const SelectionSettings& settings, const fx::RenderInfo& info);

// A selection: the channel key plus what turns an extraction into the final matte. Embedded in
// effects as a value; copies share the kept extraction (it is never written in place).
class Selection {
public:
    // Luminance, position 0.5, range 0.5, no clip, no shrink/grow, no blur, gang on, no invert.
    Selection();

    ChannelKey key;

    int32_t extractOn() const { return extractOn_; }
    float position() const { return position_; }
    float range() const { return range_; }
    double adjust() const { return adjust_; }
    double blurX() const { return blurX_; }
    double blurY() const { return blurY_; }
    bool gang() const { return gang_; }
    bool invert() const { return invert_; }

    // The short form of the glow family: each setter discards the kept extraction when the value
    // changes and rebuilds the curve. position and range as fractions (slider × 0.01 and × 0.02); the
    // blur is a slider value (thousandths of the image height) for both directions.
    void setPosition(float p);
    void setRange(float r);
    void setBlur(double b);
    void setExtractOn(int32_t index);
    void setAdjust(double pixels);
    void setInvert(bool on);
    // Reuse of the kept extraction while frames follow each other (fresh off, reuse on).
    void setReuse(bool reuse, bool fresh);

    // Takes all settings at once: rebuilds the curve when position or range changed, applies the clip
    // when it changed, and on any change marks the key's tables dirty and discards the kept
    // extraction. The key's tables follow the render's channel width on their own. Returns whether
    // any value changed.
    bool update(const SelectionSettings& settings);

    // A new one-channel image of the source's size and channel width holding the matte over rect
    // (pixels outside rect are unspecified): extraction, shrink/grow, blur, invert. source is a
    // four-channel image; std::invalid_argument otherwise.
    fx::ImageRef buildMatte(const fx::Image& source, const fx::Rect& rect, const fx::RenderInfo& info);

private:
    void discardKept() { kept_.reset(); }
    void rebuildCurve() { key.setCurve(position_, range_); }

    int32_t extractOn_ = 0;
    float position_ = 0.5f;
    float range_ = 0.5f;
    double adjust_ = 0;
    double blurX_ = 0;
    double blurY_ = 0;
    bool gang_ = true;
    bool invert_ = false;
    fx::ImageRef kept_;
    bool reuse_ = true;
    bool fresh_ = true;
};

// Extracts the key's matte of `source` over rect into the one-channel `matte` (same size and channel
// width): per pixel the table value at the pixel's key (withExtractKey); a pixel without hue keyed on
// hue gets 0 directly, whatever the table holds at level 0.
void extractMatte(const fx::Image& source, fx::Image& matte, const fx::Rect& rect, int32_t extractOn,
                  ChannelKey& key);

// Shrinks (adjust < 0) or grows (adjust > 0) a one-channel matte over rect, in place, by a soft min
// or max filter of radius |scaleX × adjust| along rows and |adjust × scaleY| along columns: the outer
// taps at distance ceil(radius) weigh the fractional part. Grow runs the vertical pass first, shrink
// the horizontal one. Lines end at the rect edge.
void shrinkGrowMatte(fx::Image& matte, const fx::Rect& rect, double adjust, float scaleX, float scaleY);

// The whole radius of one direction as the shrink/grow filter uses it: ceil(|radius|), 0 when none.
int32_t shrinkGrowReach(float radius);

} // namespace imaging
