/*
 * Turns a four-channel picture into a one-channel matte in stages over one clipped rect.
 * Extraction looks each pixel's key up in a ChannelKey table; shrinkGrowMatte runs soft min or max
 * filters along rows and columns; then a separable blur and an inversion follow. ChannelKey keeps
 * one table per channel width, keyed by position, range and clip. Selection holds the settings,
 * passes position and range to its key, and keeps a copy of the raw extraction that later frames
 * reuse while reuse is on and fresh is off. matteReach reports how far shrink/grow and blur
 * spread, so callers can size their input rects.
 */
#include "imaging/matte/Selection.h"

#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/LaneArithmetic.h"
#include "imaging/pixel/PixelWords.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace imaging {

namespace {

using fx::Channel16;
using fx::Channel8;
using fx::Image;
using fx::Rect;

// Settings compare by their bits: an unchanged stored NaN keeps the tables and the kept extraction.
using fx::detail::sameKey;

// Limits a clip value to 0..1, so 1.5 gives 1 and -0.2 gives 0.
float clampUnit(float v)
{
    return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;  // NaN -> 0
}

} // namespace

// ---- ChannelKey -----------------------------------------------------------------------------

ChannelKey::ChannelKey() = default;

void ChannelKey::setCurve(float position, float range)
{
    position_ = position;
    range_ = range;
    // A NaN range also fails range > 0, so it counts as zero width and no spline is built from it.
    zeroWidth_ = !(range > 0);
    // For a zero width curve_ keeps its earlier shape, but rebuild does not read it while
    // zeroWidth_ is set.
    if (!zeroWidth_)
        setRangeCurve(curve_, position, range);
}

void ChannelKey::setClip(float black, float white)
{
    // The clamped values go into the cache key in table(), so a changed clip leads to a rebuild.
    clipBlack_ = clampUnit(black);
    clipWhite_ = clampUnit(white);
}

template <class Traits>
void ChannelKey::rebuild(typename Traits::value_type* table)
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    if (zeroWidth_) {
        // A tent of no width keeps only the level at its position.
        std::fill(table, table + Traits::tableSize, V{0});
        // A position outside 0..1, or NaN, leaves the table all 0. For 8-bit at 0.5, index
        // trunc(127.5 + 0.5) = 128 gets 255.
        if (position_ >= 0 && position_ <= 1)
            table[static_cast<int32_t>(position_ * static_cast<float>(full) + 0.5f)] = static_cast<V>(full);
    } else {
        buildCurveTable<Traits>(table, curve_);
    }
    // Without a clip the curve table is final.
    if (clipBlack_ == 0 && clipWhite_ == 0)
        return;
    // Black is limited to 1 - white so that lo never passes hi. For 8-bit, black 0.2 and white 0.3
    // give lo = 51 and hi = 255 - 76 = 179.
    const float black = std::min(clipBlack_, 1.0f - clipWhite_);
    const int32_t lo = static_cast<int32_t>(black * static_cast<float>(full));
    const int32_t hi = full - static_cast<int32_t>(clipWhite_ * static_cast<float>(full));
    // Each entry is remapped through the ramp. With lo 51 and hi 179, the value 115 becomes
    // trunc(64 / 128 × 255) = 127.
    for (int32_t i = 0; i < Traits::tableSize; ++i) {
        const int32_t v = table[i];
        int32_t out;
        if (v < lo)
            out = 0;
        else if (v > hi)
            out = full;
        else if (hi == lo)
            out = 0;
        else
            out = static_cast<int32_t>(static_cast<double>(v - lo) / (hi - lo) * full);
        table[i] = static_cast<V>(out);
    }
}

template <class Traits>
const typename Traits::value_type* ChannelKey::table()
{
    // The four settings form the table's cache key. rebuild fills the table for this channel width
    // only when that key differs from the stored one, or after markDirty.
    return tables_.get<Traits>(std::array<float, 4>{position_, range_, clipBlack_, clipWhite_},
                               [&](typename Traits::value_type* t) { rebuild<Traits>(t); });
}

// The template is defined in this file, so both widths are instantiated here for callers
// elsewhere.
template const uint8_t* ChannelKey::table<Channel8>();
template const uint16_t* ChannelKey::table<Channel16>();

// ---- Extraction -----------------------------------------------------------------------------

namespace {

// Pixels keyed at a time by the luminance rows.
constexpr int32_t kKeyChunk = 256;

// The luminance key of a chunk of pixels into keys: luma8 or luma16 of the levels, each pixel read
// as a whole (PixelWord) so that the compiler vectorises the loop (8-bit sums fit 16 bits, 16-bit
// ones 32 bits).
template <class Traits>
void luminanceKeys(const typename Traits::value_type* p, int32_t pixels, uint16_t* keys)
{
    for (int32_t x = 0; x < pixels; ++x) {
        const auto px = PixelWord<Traits>::load(p + 4 * static_cast<std::ptrdiff_t>(x));
        const auto r = lane::level<Traits>(static_cast<uint16_t>(px.red()));
        const auto g = lane::level<Traits>(static_cast<uint16_t>(px.green()));
        const auto b = lane::level<Traits>(static_cast<uint16_t>(px.blue()));
        // The weights sum to 255 and 32768. A white 8-bit pixel gives 65025 / 255 = 255, which
        // fits 16 bits. A white 16-bit pixel gives 2^30 >> 15 = 32768, which fits 32 bits.
        if constexpr (Traits::sixteenBit)
            keys[x] = static_cast<uint16_t>((static_cast<uint32_t>(r) * 9798u + static_cast<uint32_t>(g) * 19235u +
                                             static_cast<uint32_t>(b) * 3735u) >> 15);
        else
            keys[x] = static_cast<uint16_t>(static_cast<uint16_t>(76 * r + 150 * g + 29 * b) / 255);
    }
}

// Asks for the cache lines of the next chunk's pixels while this chunk's look-ups run: the
// look-ups leave the picture's stream idle, and the hardware does not fetch ahead across them.
template <class V>
inline void prefetchPixels(const V* p, int32_t pixels)
{
#if defined(__GNUC__)
    // Pixels per 64-byte line: 16 for 8-bit pixels, 8 for 16-bit pixels.
    constexpr int32_t perLine = 64 / (4 * static_cast<int32_t>(sizeof(V)));
    for (int32_t x = 0; x < pixels; x += perLine)
        __builtin_prefetch(p + 4 * static_cast<std::ptrdiff_t>(x));
#else
    (void)p;
    (void)pixels;
#endif
}

// The luminance matte of rect: keys a chunk at a time, then the table look-ups.
template <class Traits>
void extractLuminance(const Image& source, Image& matte, const Rect& r, const typename Traits::value_type* T)
{
    using V = typename Traits::value_type;
    uint16_t keys[kKeyChunk];
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* p = source.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        V* m = matte.rowAs<V>(y) + r.left;
        for (int32_t x = 0; x < r.width(); x += kKeyChunk) {
            const int32_t n = std::min(kKeyChunk, r.width() - x);
            // This is the size of the following chunk. At width 600 the chunks are (0, 256, next
            // 256), (256, 256, next 88) and (512, 88, next 0).
            const int32_t next = std::min(kKeyChunk, r.width() - x - n);
            if (next > 0)
                prefetchPixels(p + 4 * static_cast<std::ptrdiff_t>(x + n), next);
            luminanceKeys<Traits>(p + 4 * static_cast<std::ptrdiff_t>(x), n, keys);
#pragma GCC unroll 8
            // Every key is at most full, so the look-up stays inside the table.
            for (int32_t i = 0; i < n; ++i)
                m[x + i] = T[keys[i]];
        }
    }
}

template <class Traits>
void extract(const Image& source, Image& matte, const Rect& r, int32_t on, const typename Traits::value_type* T)
{
    using V = typename Traits::value_type;
    // The highlight and shadow mattes of the glow family key on luminance (so do indices outside the
    // list).
    const bool luminance = on < static_cast<int32_t>(ExtractOn::Hue) || on > static_cast<int32_t>(ExtractOn::Yellow);
    // Only with kPixelWords is the chunked path taken; otherwise withExtractKey also keys such
    // indices on luminance.
    if (luminance && kPixelWords) {
        extractLuminance<Traits>(source, matte, r, T);
        return;
    }
    withExtractKey<Traits>(on, [&](auto key) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const V* p = source.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
            V* m = matte.rowAs<V>(y) + r.left;
            for (int32_t x = 0; x < r.width(); ++x, p += 4) {
                const int32_t k = key(p[0], p[1], p[2]);
                // A grey pixel keyed on hue gets 0 here instead of T[0].
                m[x] = k == kUndefinedKey ? V{0} : T[k];
            }
        }
    });
}

} // namespace

void extractMatte(const Image& source, Image& matte, const Rect& rect, int32_t extractOn, ChannelKey& key)
{
    if (source.channels != 4 || matte.channels != 1 || source.bytesPerChannel != matte.bytesPerChannel ||
        source.width != matte.width || source.height != matte.height)
        throw std::invalid_argument("extractMatte needs a four-channel source and a one-channel matte of one size");
    // Without pixel storage the matte is left as it was.
    if (!source.origin || !matte.origin)
        return;
    const Rect r = fx::clipToImage(rect, source);
    if (r.empty())
        return;
    // The table is fetched or built for the source's channel width, which was checked above to
    // match the matte's.
    fx::withChannelTraits(source.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        extract<Traits>(source, matte, r, extractOn, key.table<Traits>());
    });
}

// ---- Shrink / grow --------------------------------------------------------------------------

namespace {

// Radii beyond this reach past any line; limiting them keeps the index arithmetic in range.
constexpr float kMaxShrinkGrowRadius = 1 << 28;

// One soft min (grow = false) or max (grow = true) pass over a line: r = ceil(x) and the outer taps
// at distance r (or the line ends) weigh w = 1 - (r - x).
template <bool grow, class V>
void shrinkGrowLine(const V* v, V* out, int32_t len, float x)
{
    // For x = 2.3, r = 3 and w = 0.3: taps within 2 count fully and those at distance 3 count at
    // 0.3. For x = 2, w = 1 and the pass is a plain min or max over ±2.
    const int32_t r = static_cast<int32_t>(std::ceil(x));
    const float w = 1.0f - (static_cast<float>(r) - x);
    const bool weighed = w < 1.0f;
    // On grow, a tap scaled by w replaces b only if it is larger. On shrink, a tap lowers b only
    // when it is below w × b, and then b becomes w × tap.
    auto weigh = [w](int32_t b, int32_t tap) {
        if constexpr (grow) {
            const int32_t t = static_cast<int32_t>(w * static_cast<float>(tap));
            return b < t ? t : b;
        } else {
            return static_cast<float>(tap) < w * static_cast<float>(b) ? static_cast<int32_t>(w * static_cast<float>(tap))
                                                                        : b;
        }
    };
    for (int32_t i = 0; i < len; ++i) {
        int32_t b = v[i];
        // The 64-bit arithmetic keeps i ± r from overflowing for radii up to 2^28. Clamping makes
        // the line ends stand in for taps beyond them.
        int32_t j = static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(i) - r));
        int32_t k = static_cast<int32_t>(std::min<int64_t>(len - 1, static_cast<int64_t>(i) + r));
        if (weighed) {
            b = weigh(b, v[j]);
            ++j;
            --k;
        }
        for (int32_t t = j; t <= k; ++t) {
            if constexpr (grow)
                b = std::max<int32_t>(b, v[t]);
            else
                b = std::min<int32_t>(b, v[t]);
        }
        // v[k + 1] is the outer tap from before the decrement above. For a one-pixel line, v[0] is
        // weighed twice.
        if (weighed)
            b = weigh(b, v[k + 1]);
        out[i] = static_cast<V>(b);
    }
}

template <bool grow, class V>
void shrinkGrowRows(Image& matte, const Rect& r, float x, std::vector<V>& line)
{
    const int32_t len = r.width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* row = matte.rowAs<V>(y) + r.left;
        // The row is copied out first because the filter writes into it while still reading the
        // neighbours.
        std::copy(row, row + len, line.begin());
        shrinkGrowLine<grow>(line.data(), row, len, x);
    }
}

template <bool grow, class V>
void shrinkGrowColumns(Image& matte, const Rect& r, float x, std::vector<V>& line, std::vector<V>& out)
{
    const int32_t len = r.height();
    for (int32_t c = r.left; c < r.right; ++c) {
        for (int32_t y = 0; y < len; ++y)
            line[y] = matte.rowAs<V>(r.top + y)[c];
        // A column is gathered into line, filtered into out, then scattered back, because its
        // pixels are not contiguous.
        shrinkGrowLine<grow>(line.data(), out.data(), len, x);
        for (int32_t y = 0; y < len; ++y)
            matte.rowAs<V>(r.top + y)[c] = out[y];
    }
}

template <class V>
void shrinkGrow(Image& matte, const Rect& r, bool grow, float x, float y)
{
    // Sized to the longer side so that the row and column passes share the buffers.
    std::vector<V> line(static_cast<std::size_t>(std::max(r.width(), r.height())));
    std::vector<V> out(line.size());
    if (grow) {
        // A zero radius skips that direction entirely.
        if (y > 0)
            shrinkGrowColumns<true>(matte, r, y, line, out);
        if (x > 0)
            shrinkGrowRows<true>(matte, r, x, line);
    } else {
        if (x > 0)
            shrinkGrowRows<false>(matte, r, x, line);
        if (y > 0)
            shrinkGrowColumns<false>(matte, r, y, line, out);
    }
}

// |radius| limited for the line filter; NaN gives 0 (no pass).
float passRadius(double radius)
{
    // The sign only chooses shrink or grow, so the magnitude is taken. NaN fails x > 0 and gives
    // 0.
    const float x = static_cast<float>(std::fabs(radius));
    return x > 0 ? std::min(x, kMaxShrinkGrowRadius) : 0.0f;
}

} // namespace

void shrinkGrowMatte(Image& matte, const Rect& rect, double adjust, float scaleX, float scaleY)
{
    if (matte.channels != 1)
        throw std::invalid_argument("shrinkGrowMatte needs a one-channel image");
    // NaN passes adjust != 0, so it needs its own test.
    if (!matte.origin || !(adjust != 0) || std::isnan(adjust))
        return;
    const Rect r = fx::clipToImage(rect, matte);
    if (r.empty())
        return;
    // For example, adjust -3 at scale 0.5 gives a radius of 1.5 and a shrink.
    const float x = passRadius(scaleX * adjust);
    const float y = passRadius(adjust * scaleY);
    if (matte.sixteenBit())
        shrinkGrow<uint16_t>(matte, r, adjust > 0, x, y);
    else
        shrinkGrow<uint8_t>(matte, r, adjust > 0, x, y);
}

int32_t shrinkGrowReach(float radius)
{
    const float x = passRadius(radius);
    // For example, 1.5 gives 2, matching the r of shrinkGrowLine.
    return x > 0 ? static_cast<int32_t>(std::ceil(x)) : 0;
}

// ---- Selection ------------------------------------------------------------------------------

Selection::Selection()
{
    // Builds the spline from the default 0.5 / 0.5 so that the key has a curve before any table is
    // asked for.
    rebuildCurve();
}

void Selection::setPosition(float p)
{
    // Comparing by bits means NaN to NaN counts as unchanged.
    if (!sameKey(p, position_))
        discardKept();
    position_ = p;
    rebuildCurve();
}

void Selection::setRange(float r)
{
    if (!sameKey(r, range_))
        discardKept();
    range_ = r;
    rebuildCurve();
}

void Selection::setBlur(double b)
{
    if (!sameKey(b, blurX_) || !sameKey(b, blurY_))
        discardKept();
    // Sets both directions and leaves gang as it is.
    blurX_ = blurY_ = b;
    rebuildCurve();
}

void Selection::setExtractOn(int32_t index)
{
    if (index != extractOn_)
        discardKept();
    // The curve does not depend on the channel, so it is not rebuilt.
    extractOn_ = index;
}

void Selection::setAdjust(double pixels)
{
    // The kept copy holds only the raw extraction, and adjust and invert are applied after it on
    // every build, so they do not discard it.
    adjust_ = pixels;
}

void Selection::setInvert(bool on)
{
    invert_ = on;
}

void Selection::setReuse(bool reuse, bool fresh)
{
    reuse_ = reuse;
    fresh_ = fresh;
    // A fresh render, or reuse turned off, must not see an earlier extraction.
    if (fresh_ || !reuse_)
        discardKept();
}

bool Selection::update(const SelectionSettings& s)
{
    // Clamping before the comparison means 1.5 and 1 count as the same clip.
    const float black = clampUnit(s.clipBlack);
    const float white = clampUnit(s.clipWhite);
    const bool curveChanged = !sameKey(s.position, position_) || !sameKey(s.range, range_);
    const bool clipChanged = !sameKey(black, key.clipBlack()) || !sameKey(white, key.clipWhite());
    // Adjust, blur, gang and invert do not affect the extraction, yet a change in any of them
    // still discards the kept copy below.
    const bool otherChanged = s.extractOn != extractOn_ || !sameKey(s.adjust, adjust_) ||
                              !sameKey(s.blurX, blurX_) || !sameKey(s.blurY, blurY_) || s.gang != gang_ ||
                              s.invert != invert_;
    extractOn_ = s.extractOn;
    position_ = s.position;
    range_ = s.range;
    adjust_ = s.adjust;
    blurX_ = s.blurX;
    blurY_ = s.blurY;
    gang_ = s.gang;
    invert_ = s.invert;
    if (curveChanged)
        rebuildCurve();
    if (clipChanged)
        key.setClip(black, white);
    const bool changed = curveChanged || clipChanged || otherChanged;
    if (changed) {
        // Forces a rebuild on the next table() even when the table's own key is unchanged.
        key.markDirty();
        discardKept();
    }
    return changed;
}

fx::ImageRef Selection::buildMatte(const Image& source, const Rect& rect, const fx::RenderInfo& info)
{
    if (source.channels != 4)
        throw std::invalid_argument("buildMatte needs a four-channel source");
    fx::ImageRef matte = makeScratchImage(source.width, source.height, 1, source.bytesPerChannel);
    // Without storage the new matte is returned unfilled.
    if (!matte->origin || !source.origin)
        return matte;
    const Rect r = fx::clipToImage(rect, source);

    // 1. Extraction, or the kept copy while frames follow each other.
    const bool keep = !fresh_ && reuse_;
    // Frame 0 always extracts. The kept copy must also match the source's size and channel width.
    if (keep && info.frame != 0 && kept_ && kept_->width == source.width && kept_->height == source.height &&
        kept_->bytesPerChannel == source.bytesPerChannel) {
        matte->copyPixels(*kept_);
    } else {
        extractMatte(source, *matte, r, extractOn_, key);
        if (keep) {
            // A separate image is kept because the matte is changed in place by the later stages.
            fx::ImageRef copy = fx::makeImage(source.width, source.height, 1, source.bytesPerChannel);
            copy->copyPixels(*matte);
            kept_ = std::move(copy);
        }
    }
    // 2. Shrink / grow.
    if (adjust_ != 0)
        shrinkGrowMatte(*matte, r, adjust_, info.scaleX, info.scaleY);
    // 3. Blur.
    if (blurX_ > 0 || blurY_ > 0) {
        SeparableBlur blur;
        // With gang on, blurX is used for both directions.
        blur.setAmounts(info.unitsToPixelsX(static_cast<float>(blurX_)),
                        info.unitsToPixelsY(static_cast<float>(gang_ ? blurX_ : blurY_)));
        blur.setPasses(info.passes);
        blur.blurRect(*matte, r);
    }
    // 4. Invert.
    if (invert_)
        invertMatte(*matte, r);
    return matte;
}

MatteReach matteReach(const SelectionSettings& s, const fx::RenderInfo& info)
{
    MatteReach reach;
    if (s.adjust != 0) {
        // For example, adjust 2.5 at scale 1 gives a reach of 3 before the blur border is added.
        reach.x = shrinkGrowReach(static_cast<float>(info.scaleX * s.adjust));
        reach.y = shrinkGrowReach(static_cast<float>(s.adjust * info.scaleY));
    }
    const int32_t bx = blurBorder(info.unitsToPixelsX(static_cast<float>(s.blurX)), info.passes);
    const int32_t by = blurBorder(info.unitsToPixelsY(static_cast<float>(s.gang ? s.blurX : s.blurY)), info.passes);
    // Both terms are at most 2^28, so the sums stay in range.
    reach.x += bx;
    reach.y += by;
    return reach;
}

} // namespace imaging
