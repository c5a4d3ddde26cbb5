/*
 * Holds colour-correction settings and turns them into look-up tables that are applied to RGBA
 * rows. The settings are master tone and gains, hue and saturation, a flash blend, and three luma
 * ranges. update() stores all settings and rebuilds the tables when something changed. The single
 * setters only store values, and setAll stores and rebuilds. rebuildTables fills per-channel
 * tables for one depth and, when ranges are on, per-luma delta tables; range weight tables are
 * built lazily for each depth and kept until their position or range moves. applyRowT then takes
 * one of three paths: a plain copy when inactive, a table look-up only, or an HSV step plus
 * luma-indexed deltas before the look-up.
 */
#include "imaging/color/ColorCorrector.h"

#include "framework/ChannelTraits.h"
#include "framework/Image.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/color/SplineCurve.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace imaging {

namespace {

// trunc(v) clamped to 0..full; NaN gives 0.
int32_t truncClamp(float v, int32_t full)
{
    if (!(v > 0))
        return 0;
    // For example, -0.5 gives 0, and 300.7 with full = 255 gives 255.
    return v >= static_cast<float>(full) ? full : static_cast<int32_t>(v);
}

// A level as a unit value for the HSV step: 8-bit levels divided by 255 in single precision, 16-bit
// levels scaled by 2^-15 (exact).
template <class Traits>
float unitOf(int32_t level)
{
    if constexpr (Traits::sixteenBit)
        return static_cast<float>(level) * kInvFullScale<Traits>;
    else
        return static_cast<float>(level) / 255.0f;
}

template <class Traits>
int32_t levelOf(float unit)
{
    // Truncation, not rounding: a unit value of 0.5 at 8 bits gives trunc(127.5) = 127.
    return truncClamp(unit * static_cast<float>(Traits::fullScale), Traits::fullScale);
}

template <class Traits>
int32_t addClamp(int32_t level, int32_t delta)
{
    const int32_t v = level + delta;
    // 8-bit example: level 250 plus delta 10 clamps to 255, and level 5 plus delta -20 clamps to
    // 0.
    return v < 0 ? 0 : (v > Traits::fullScale ? Traits::fullScale : v);
}

} // namespace

void ColorCorrector::reset()
{
    brightness_ = contrast_ = gamma_ = 0;
    gainR_ = gainG_ = gainB_ = 0;
    hueShift_ = saturation_ = 0;
    flashAmount_ = 0;
    flashColor_[0] = flashColor_[1] = flashColor_[2] = 0;
    for (int k = 0; k < 3; ++k)
        ranges_[k] = kDefaultRanges[k];
    active_ = tablesOnly_ = fullSet_ = false;
    // 0 matches neither depth, so the next update sees a width change and rebuilds.
    builtWidth_ = 0;
    // Weights of both depths are dropped so they follow the restored default ranges.
    for (int k = 0; k < 3; ++k)
        invalidateWeights(k);
}

bool ColorCorrector::update(const ColorCorrectorSettings& s, bool is16Bit)
{
    bool changed = false;
    // Values compare by their bits: an unchanged stored NaN keeps the tables.
    auto store = [&changed](auto& field, auto value) {
        if (!fx::detail::sameKey(field, value)) {
            field = value;
            changed = true;
        }
    };
    store(brightness_, s.brightness);
    store(contrast_, s.contrast);
    store(gamma_, s.gamma);
    store(gainR_, s.gainR);
    store(gainG_, s.gainG);
    store(gainB_, s.gainB);
    store(hueShift_, s.hueShift);
    store(saturation_, s.saturation);
    store(flashAmount_, s.flashAmount);
    for (int c = 0; c < 3; ++c)
        store(flashColor_[c], s.flashColor[c]);

    // Switching ranges on or off alone counts as a change, because it decides whether the delta
    // tables are built or zeroed.
    if (s.ranges != fullSet_) {
        fullSet_ = s.ranges;
        changed = true;
    }
    // While ranges are off, the stored range fields are left as they were and are not compared.
    if (s.ranges) {
        for (int k = 0; k < 3; ++k) {
            const RangeAdjustment& in = s.range[k];
            RangeAdjustment& r = ranges_[k];
            bool moved = false;
            auto storeShape = [&](float& field, float value) {
                if (!fx::detail::sameKey(field, value)) {
                    field = value;
                    moved = true;
                }
            };
            storeShape(r.position, in.position);
            storeShape(r.range, in.range);
            // Only position and range shape the weight tables. The tone and gain fields feed the
            // delta tables, which are rebuilt anyway once changed is set.
            if (moved) {
                invalidateWeights(k);
                changed = true;
            }
            store(r.brightness, in.brightness);
            store(r.contrast, in.contrast);
            store(r.gamma, in.gamma);
            store(r.gainR, in.gainR);
            store(r.gainG, in.gainG);
            store(r.gainB, in.gainB);
        }
    }

    // Ranges count only when they are enabled and at least one has a non-zero adjustment.
    // tablesOnly_ selects the look-up-only path, which needs no hue, no saturation and no active
    // range.
    const bool ranges = fullSet_ && anyRangeAdjustment();
    active_ = masterNonNeutral() || ranges;
    tablesOnly_ = hueShift_ == 0 && saturation_ == 0 && !ranges;

    // A depth different from the one the tables were built for forces a rebuild even when no
    // setting changed.
    const bool widthChanged = builtWidth_ != (is16Bit ? 16 : 8);
    if (changed || widthChanged)
        rebuildTables(is16Bit);
    return changed || widthChanged;
}

bool ColorCorrector::masterNonNeutral() const
{
    // Flash counts only for an amount above 0, the same test the table build uses before blending.
    return brightness_ != 0 || contrast_ != 0 || gamma_ != 0 || gainR_ != 0 || gainG_ != 0 || gainB_ != 0
        || hueShift_ != 0 || saturation_ != 0 || flashAmount_ > 0;
}

bool ColorCorrector::anyRangeAdjustment() const
{
    for (const RangeAdjustment& r : ranges_)
        if (r.brightness != 0 || r.contrast != 0 || r.gamma != 0 || r.gainR != 0 || r.gainG != 0 || r.gainB != 0)
            return true;
    return false;
}

void ColorCorrector::setMaster(float brightness, float contrast, float gamma, float gainR, float gainG, float gainB)
{
    brightness_ = brightness;
    contrast_ = contrast;
    gamma_ = gamma;
    gainR_ = gainR;
    gainG_ = gainG;
    gainB_ = gainB;
}

void ColorCorrector::storeRange(Range which, float b, float c, float g, float red, float green, float blue,
                                float position, float range)
{
    RangeAdjustment& r = ranges_[which];
    r.brightness = b;
    r.contrast = c;
    r.gamma = g;
    r.gainR = red;
    r.gainG = green;
    r.gainB = blue;
    // A negative position or range keeps the stored value, and an equal value does not invalidate,
    // so repeated calls keep the cached weights.
    if (position >= 0 && r.position != position) {
        r.position = position;
        invalidateWeights(which);
    }
    if (range >= 0 && r.range != range) {
        r.range = range;
        invalidateWeights(which);
    }
    // Any range setter switches the range set on; these setters neither rebuild tables nor
    // recompute active_.
    fullSet_ = true;
}

void ColorCorrector::setShadows(float b, float c, float g, float red, float green, float blue, float position,
                                float range)
{
    storeRange(Shadows, b, c, g, red, green, blue, position, range);
}

void ColorCorrector::setMidtones(float b, float c, float g, float red, float green, float blue, float position,
                                 float range)
{
    storeRange(Midtones, b, c, g, red, green, blue, position, range);
}

void ColorCorrector::setHighlights(float b, float c, float g, float red, float green, float blue, float position,
                                   float range)
{
    storeRange(Highlights, b, c, g, red, green, blue, position, range);
}

bool ColorCorrector::setTone(float brightness, float contrast, float gamma)
{
    // Compared by bits before storing, so the caller learns whether the tone actually moved.
    const bool changed = !fx::detail::sameKey(brightness_, brightness) || !fx::detail::sameKey(contrast_, contrast) ||
                         !fx::detail::sameKey(gamma_, gamma);
    brightness_ = brightness;
    contrast_ = contrast;
    gamma_ = gamma;
    // This only raises active_; a neutral tone leaves the flag as it was.
    if (brightness != 0 || contrast != 0 || gamma != 0)
        active_ = true;
    return changed;
}

void ColorCorrector::setAll(float hueShift, float saturation, float brightness, float contrast, float gamma,
                            float gainR, float gainG, float gainB, bool is16Bit)
{
    hueShift_ = hueShift;
    saturation_ = saturation;
    setMaster(brightness, contrast, gamma, gainR, gainG, gainB);
    // Ranges are switched off and the tables rebuilt here. With hue or saturation set,
    // rebuildTables then zeroes the deltas, so only the HSV step and the channel tables act.
    fullSet_ = false;
    active_ = hueShift != 0 || saturation != 0 || brightness != 0 || contrast != 0 || gamma != 0 || gainR != 0
        || gainG != 0 || gainB != 0;
    tablesOnly_ = hueShift == 0 && saturation == 0;
    rebuildTables(is16Bit);
}

void ColorCorrector::setHueSaturation(float hueShift, double saturation)
{
    hueShift_ = hueShift;
    saturation_ = saturation;
}

void ColorCorrector::setFlash(float amount, float r, float g, float b)
{
    flashAmount_ = amount;
    flashColor_[0] = r;
    flashColor_[1] = g;
    flashColor_[2] = b;
}

void ColorCorrector::invalidateWeights(int k)
{
    weightValid8_[k] = false;
    // Both depths are dropped because either may hold a cached table for this range.
    weightValid16_[k] = false;
}

template <class Traits>
void ColorCorrector::buildChannelTables()
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    const float gains[3] = {gainR_, gainG_, gainB_};
    for (int c = 0; c < 3; ++c) {
        std::vector<V>& table = [&]() -> std::vector<V>& {
            if constexpr (Traits::sixteenBit)
                return chan16_[c];
            else
                return chan8_[c];
        }();
        // Entries cover levels 0..full; every stored level read through fx::storedLevel indexes
        // inside this table.
        table.resize(Traits::tableSize);
        V* t = table.data();
        // The tone curve comes first, then the gain is added, then the flash blends over the
        // result; changing this order changes every output.
        buildToneTable<Traits>(t, brightness_, contrast_, gamma_);
        const float gain = gains[c];
        if (gain != 0)
            for (int32_t i = 0; i <= full; ++i)
                t[i] = static_cast<V>(truncClamp(gain * static_cast<float>(i) + static_cast<float>(t[i]), full));
        if (flashAmount_ > 0) {
            // 8-bit example: an amount of 0.5 gives a = 127, and a colour of 1.0 gives k = 255. A
            // tone of 0 then becomes (127·255 + 0·128) / 255 = 127.
            const int32_t a = truncClamp(flashAmount_ * static_cast<float>(full), full);
            const int32_t k = truncClamp(flashColor_[c] * static_cast<float>(full), full);
            for (int32_t i = 0; i <= full; ++i)
                t[i] = static_cast<V>((a * k + t[i] * (full - a)) / full);
        }
    }
}

template <class Traits>
typename Traits::value_type* ColorCorrector::weightTable(int k)
{
    auto& table = [&]() -> auto& {
        if constexpr (Traits::sixteenBit)
            return weight16_[k];
        else
            return weight8_[k];
    }();
    // Validity is kept per depth, so switching depth does not rebuild the other depth's cached
    // weights.
    bool& valid = Traits::sixteenBit ? weightValid16_[k] : weightValid8_[k];
    if (!valid) {
        table.resize(Traits::tableSize);
        buildRangeWeightTable<Traits>(table.data(), ranges_[k].position, ranges_[k].range);
        valid = true;
    }
    return table.data();
}

const uint8_t* ColorCorrector::weightTable8(int k)
{
    return weightTable<fx::Channel8>(k);
}

const uint16_t* ColorCorrector::weightTable16(int k)
{
    return weightTable<fx::Channel16>(k);
}

// delta_c[L] = trunc((L/max) * sum_k ((T_k[L] - L)/max + gain_k,c) * W_k[L]), in extended precision
// with 1/max the single-precision constant; limited to -max..max (the look-up clamps anyway).
template <class Traits>
void ColorCorrector::buildDeltaTables()
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    // The single-precision reciprocal is widened rather than recomputed, so the deltas use the
    // same 1/max as the rest of the colour code.
    const long double inv = kInvFullScale<Traits>;
    std::vector<V> tone[3];
    const V* weight[3];
    long double gain[3][3];
    for (int k = 0; k < 3; ++k) {
        const RangeAdjustment& r = ranges_[k];
        tone[k].resize(Traits::tableSize);
        buildToneTable<Traits>(tone[k].data(), r.brightness, r.contrast, r.gamma);
        weight[k] = weightTable<Traits>(k);
        gain[k][0] = r.gainR;
        gain[k][1] = r.gainG;
        gain[k][2] = r.gainB;
    }
    for (int32_t level = 0; level <= full; ++level) {
        const long double scale = static_cast<long double>(level) * inv;
        long double shift[3];
        for (int k = 0; k < 3; ++k)
            shift[k] = static_cast<long double>(tone[k][level] - level) * inv;
        for (int c = 0; c < 3; ++c) {
            long double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += (shift[k] + gain[k][c]) * weight[k][level];
            const long double d = scale * sum;
            int32_t v = 0;
            // Values beyond ±full clamp to ±full, and a NaN sum fails d == d and leaves 0.
            if (d >= full)
                v = full;
            else if (d <= -full)
                v = -full;
            else if (d == d)
                v = static_cast<int32_t>(d);
            delta_[c][level] = v;
        }
    }
}

void ColorCorrector::rebuildTables(bool is16Bit)
{
    fx::withChannelTraits(is16Bit, [&](auto traits) {
        using Traits = decltype(traits);
        // Deltas are resized on every rebuild, even on the look-up-only path, so their pointers
        // stay valid after a change of depth.
        for (auto& d : delta_)
            d.resize(Traits::tableSize);
        buildChannelTables<Traits>();
        builtWidth_ = Traits::sixteenBit ? 16 : 8;
        // The look-up-only path never reads the deltas, so they are left untouched here.
        if (tablesOnly_)
            return;
        // With hue or saturation but no ranges, the deltas are all zero, so the delta path adds
        // only the HSV step.
        if (!fullSet_) {
            for (auto& d : delta_)
                std::fill(d.begin(), d.end(), 0);
            return;
        }
        buildDeltaTables<Traits>();
    });
}

void ColorCorrector::ensureWidth(bool is16Bit)
{
    // This is called per row. A row of the other depth rebuilds every table, so mixing depths on
    // one corrector costs a rebuild at each switch.
    if (builtWidth_ != (is16Bit ? 16 : 8))
        rebuildTables(is16Bit);
}

template <class Traits>
void ColorCorrector::applyRowT(const typename Traits::value_type* src, typename Traits::value_type* dst,
                               int32_t count)
{
    using V = typename Traits::value_type;
    if (count <= 0)
        return;
    if (!active_) {
        // memmove, because src and dst may be the same row or overlap.
        if (src != dst)
            std::memmove(dst, src, static_cast<std::size_t>(count) * 4 * sizeof(V));
        return;
    }
    // This runs before the table pointers are taken, because a rebuild resizes the vectors and may
    // move their storage.
    ensureWidth(Traits::sixteenBit);
    const V* tr;
    const V* tg;
    const V* tb;
    if constexpr (Traits::sixteenBit) {
        tr = chan16_[0].data(), tg = chan16_[1].data(), tb = chan16_[2].data();
    } else {
        tr = chan8_[0].data(), tg = chan8_[1].data(), tb = chan8_[2].data();
    }
    // Each channel goes straight through its own table; alpha is copied unchanged.
    if (tablesOnly_) {
        for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
            const V a = src[3];
            dst[0] = tr[fx::storedLevel<Traits>(src[0])];
            dst[1] = tg[fx::storedLevel<Traits>(src[1])];
            dst[2] = tb[fx::storedLevel<Traits>(src[2])];
            dst[3] = a;
        }
        return;
    }
    const int32_t* dr = delta_[0].data();
    const int32_t* dg = delta_[1].data();
    const int32_t* db = delta_[2].data();
    const bool hsv = hueShift_ != 0 || saturation_ != 0;
    // The saturation factor in double, from the saturation as set; the scaled saturation is stored back
    // in single precision.
    const double satFactor = 1 + saturation_ * 0.01;
    for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
        int32_t r = fx::storedLevel<Traits>(src[0]);
        int32_t g = fx::storedLevel<Traits>(src[1]);
        int32_t b = fx::storedLevel<Traits>(src[2]);
        const V a = src[3];
        if (hsv) {
            Hsv p = rgbToHsv(unitOf<Traits>(r), unitOf<Traits>(g), unitOf<Traits>(b));
            // Pixels without a defined hue (greys) skip the HSV step and keep their levels.
            if (p.h != kUndefinedHue) {
                p.h += hueShift_;
                // One wrap step: a hue of 350 shifted by 20 gives 370 and then 10. Shifts within
                // ±360 land back in 0..360.
                if (p.h < 0)
                    p.h += 360;
                else if (p.h > 360)
                    p.h -= 360;
                if (saturation_ != 0) {
                    // For example, a saturation of 50 gives a factor of 1.5; s = 0.8 becomes 1.2
                    // and is clamped to 1.
                    p.s = static_cast<float>(p.s * satFactor);
                    p.s = p.s < 0 ? 0.0f : (p.s > 1 ? 1.0f : p.s);
                }
                const RgbF out = hsvToRgb(p.h, p.s, p.v);
                r = levelOf<Traits>(out.r);
                g = levelOf<Traits>(out.g);
                b = levelOf<Traits>(out.b);
            }
        }
        // The delta is chosen by the luma of the pixel after the HSV step and is added per channel
        // before the channel table. At 8 bits, r = 100 with dr[y] = 20 reads tr[120].
        const int32_t y = luma<Traits>(r, g, b);
        dst[0] = tr[addClamp<Traits>(r, dr[y])];
        dst[1] = tg[addClamp<Traits>(g, dg[y])];
        dst[2] = tb[addClamp<Traits>(b, db[y])];
        dst[3] = a;
    }
}

void ColorCorrector::applyRow(const uint8_t* src, uint8_t* dst, int32_t count)
{
    applyRowT<fx::Channel8>(src, dst, count);
}

void ColorCorrector::applyRow(const uint16_t* src, uint16_t* dst, int32_t count)
{
    applyRowT<fx::Channel16>(src, dst, count);
}

template <class Traits>
void ColorCorrector::maskRowT(const typename Traits::value_type* src, typename Traits::value_type* dst,
                              int32_t count, int which)
{
    using V = typename Traits::value_type;
    if (count <= 0)
        return;
    // Any range index other than 0..2 copies the row unchanged instead of drawing a mask.
    if (which < 0 || which > 2) {
        if (src != dst)
            std::memmove(dst, src, static_cast<std::size_t>(count) * 4 * sizeof(V));
        return;
    }
    const V* w = weightTable<Traits>(which);
    for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
        // The mask shows how strongly range `which` acts on this pixel: its weight at the pixel's
        // luma, written to R, G and B.
        const V grey = w[luma<Traits>(fx::storedLevel<Traits>(src[0]), fx::storedLevel<Traits>(src[1]),
                                      fx::storedLevel<Traits>(src[2]))];
        const V a = src[3];
        dst[0] = dst[1] = dst[2] = grey;
        dst[3] = a;
    }
}

void ColorCorrector::maskRow(const uint8_t* src, uint8_t* dst, int32_t count, int which)
{
    maskRowT<fx::Channel8>(src, dst, count, which);
}

void ColorCorrector::maskRow(const uint16_t* src, uint16_t* dst, int32_t count, int which)
{
    maskRowT<fx::Channel16>(src, dst, count, which);
}

namespace {

// Calls f(rowPointer, pixelCount) for each row of rect clipped to a 4-channel image.
template <class F>
void forEachRow(fx::Image& image, const fx::Rect& rect, F&& f)
{
    if (image.channels != 4)
        throw std::invalid_argument("colour corrector: 4-channel image expected");
    const fx::Rect r = fx::clipToSize(rect, image.width, image.height);
    if (r.empty())
        return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        f(image.row(y) + static_cast<std::ptrdiff_t>(r.left) * image.bytesPerPixel, r.width());
}

} // namespace

void ColorCorrector::applyRect(fx::Image& image, const fx::Rect& rect)
{
    // The image depth picks the table set; 16-bit rows are reinterpreted from the byte row pointer
    // and corrected in place.
    if (image.sixteenBit())
        forEachRow(image, rect, [this](uint8_t* p, int32_t n) {
            auto* row = reinterpret_cast<uint16_t*>(p);
            applyRowT<fx::Channel16>(row, row, n);
        });
    else
        forEachRow(image, rect, [this](uint8_t* p, int32_t n) { applyRowT<fx::Channel8>(p, p, n); });
}

void ColorCorrector::maskRect(fx::Image& image, const fx::Rect& rect, int which)
{
    if (image.sixteenBit())
        forEachRow(image, rect, [this, which](uint8_t* p, int32_t n) {
            auto* row = reinterpret_cast<uint16_t*>(p);
            maskRowT<fx::Channel16>(row, row, n, which);
        });
    else
        forEachRow(image, rect, [this, which](uint8_t* p, int32_t n) { maskRowT<fx::Channel8>(p, p, n, which); });
}

} // namespace imaging
