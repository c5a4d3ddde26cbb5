/*
 * Moves, crops, corner-pins, rotates, shears and scales an image in place from stored settings.
 * update stores the settings and reports whether any of them changed bit for bit. sourceMap turns
 * the settings into one matrix from destination pixels to normalised source units, built step by
 * step with the row-vector product. transformImage zeroes the area outside the crop, copies the
 * image as its source and resamples every destination pixel from that copy, by nearest pixel or
 * bilinearly, with the element type and channel count fixed per call by templates.
 */
#include "imaging/transform/Transform2D.h"

#include "framework/ChannelTraits.h"
#include "framework/RenderInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging {

namespace {

// Degrees to radians as the placement has always converted them.
constexpr double kRadiansPerDegree = 0.017453292;

// trunc(v) limited to 0..limit; NaN counts as 0.
int32_t truncWithin(float v, int32_t limit)
{
    // The negated test sends NaN, zero and negative values to 0.
    if (!(v > 0))
        return 0;
    if (v >= static_cast<float>(limit))
        return limit;
    return static_cast<int32_t>(v);
}

// Zeroes the bytes of columns leftColumn .. rightColumn - 1 in rows from .. to - 1; an empty row
// span or column span clears nothing.
void clearRows(fx::Image& image, int32_t from, int32_t to, int32_t leftColumn, int32_t rightColumn)
{
    if (rightColumn <= leftColumn)
        return;
    const std::size_t offset = static_cast<std::size_t>(leftColumn) * image.bytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(rightColumn - leftColumn) * image.bytesPerPixel;
    for (int32_t y = from; y < to; ++y)
        std::memset(image.row(y) + offset, 0, bytes);
}

// Everything of the image outside keep becomes 0.
void clearOutside(fx::Image& image, const fx::Rect& keep)
{
    // Four strips: above keep, below it, and left and right of it within its rows; a strip of zero
    // size clears nothing.
    clearRows(image, 0, keep.top, 0, image.width);
    clearRows(image, keep.bottom, image.height, 0, image.width);
    clearRows(image, keep.top, keep.bottom, 0, keep.left);
    clearRows(image, keep.top, keep.bottom, keep.right, image.width);
}

// The four channels of a four-channel pixel side by side; arithmetic on them is the same single
// precision arithmetic per channel.
using Lanes = float __attribute__((vector_size(16)));
using IntLanes = int32_t __attribute__((vector_size(16)));

// floor(v) for -1 <= v <= 32768.
int32_t floorOf(float v)
{
    // Truncation rounds toward zero, so a negative non-integer needs one less: -0.5 gives t = 0
    // and then -1, while 2.7 gives 2.
    const auto t = static_cast<int32_t>(v);
    return v < static_cast<float>(t) ? t - 1 : t;
}

// Destination rows from the source through the map: pixel j of row y samples the source at
// [j y 1] · M. The source positions of a row are computed first, all at once.
template <class Traits, int Channels>
class RowSampler {
public:
    using V = typename Traits::value_type;

    // src_ and map_ are held by reference and must outlive the sampler. xs_ and ys_ are sized once
    // and reused for every row.
    RowSampler(const fx::Image& src, const Matrix3& map, int32_t width)
        : src_(src), map_(map), xs_(static_cast<std::size_t>(width)), ys_(static_cast<std::size_t>(width))
    {
    }

    // Pixels first .. first + width - 1 of row y into out, one of the two ways.
    // Nearest pixel: the source pixel (floor(u × W), floor(v × H)) for 0 <= u, v < 1.
    void nearest(V* out, int32_t first, int32_t width, float y)
    {
        // Scale 1 and offset 0 leave the positions in normalised units, where 0..1 covers the
        // source.
        map_.mapRow(first, y, width, 1, 1, 0, xs_.data(), ys_.data());
        const float w = static_cast<float>(src_.width), h = static_cast<float>(src_.height);
        const int32_t n = count();
        for (int32_t j = 0; j < width; ++j, out += n) {
            const float u = xs_[j], v = ys_[j];
            // NaN fails every comparison and gives a black pixel.
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) {
                std::fill(out, out + n, V{0});
                continue;
            }
            // The min catches a product u × W that rounds up to W in float for u just below 1.
            const V* p = at(std::min(static_cast<int32_t>(u * w), src_.width - 1),
                            std::min(static_cast<int32_t>(v * h), src_.height - 1));
            for (int32_t c = 0; c < n; ++c)
                out[c] = static_cast<V>(fx::storedLevel<Traits>(p[c]));
        }
    }

    // Bilinear: the four pixels around (u × W - 0.5, v × H - 0.5) for positions from -1 to W and H;
    // a tap outside the source takes the nearest edge pixel (alpha 0 in four-channel images). The mix
    // is top = a + fx (b - a), bottom = c + fx (d - c), top + fy (bottom - top), truncated.
    void bilinear(V* out, int32_t first, int32_t width, float y)
    {
        const float w = static_cast<float>(src_.width), h = static_cast<float>(src_.height);
        // Scaling by the size and subtracting 0.5 puts pixel centres at whole numbers: with W =
        // 100, u = 0.005 gives sx = 0, exactly pixel 0.
        map_.mapRow(first, y, width, w, h, 0.5f, xs_.data(), ys_.data());
        const int32_t lastX = src_.width - 1, lastY = src_.height - 1;
        const int32_t n = count();
        for (int32_t j = 0; j < width; ++j, out += n) {
            const float sx = xs_[j], sy = ys_[j];
            // From -1 to W at least one tap of the four lies inside the source; beyond that, the
            // pixel is black.
            if (!(sx >= -1.0f && sy >= -1.0f && sx <= w && sy <= h)) {
                std::fill(out, out + n, V{0});
                continue;
            }
            const int32_t ix = floorOf(sx), iy = floorOf(sy);
            const float fx = sx - static_cast<float>(ix), fy = sy - static_cast<float>(iy);
            // Clamping reuses the edge pixel for taps outside. With sx = -0.5, ix = -1 and fx =
            // 0.5, so x0 and x1 are both 0 and only one of the two mixes keeps alpha.
            const int32_t x0 = std::clamp(ix, 0, lastX), x1 = std::clamp(ix + 1, 0, lastX);
            const int32_t y0 = std::clamp(iy, 0, lastY), y1 = std::clamp(iy + 1, 0, lastY);
            const V* p00 = at(x0, y0);
            const V* p10 = at(x1, y0);
            const V* p01 = at(x0, y1);
            const V* p11 = at(x1, y1);
            if constexpr (Channels == 4) {
                Lanes a = load(p00), b = load(p10), c = load(p01), d = load(p11);
                // Taps outside the source keep the edge's colour but no alpha.
                const bool in0x = ix >= 0 && ix <= lastX, in1x = ix + 1 <= lastX;
                const bool in0y = iy >= 0 && iy <= lastY, in1y = iy + 1 <= lastY;
                if (!(in0x && in0y))
                    a[3] = 0;
                if (!(in1x && in0y))
                    b[3] = 0;
                if (!(in0x && in1y))
                    c[3] = 0;
                if (!(in1x && in1y))
                    d[3] = 0;
                const Lanes top = a + fx * (b - a);
                const Lanes bottom = c + fx * (d - c);
                // The conversion to integers truncates toward zero in each lane.
                const IntLanes r = __builtin_convertvector(top + fy * (bottom - top), IntLanes);
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<V>(r[k]);
            } else {
                for (int32_t k = 0; k < n; ++k) {
                    const float a = level(p00[k]), b = level(p10[k]), c = level(p01[k]), d = level(p11[k]);
                    const float top = a + fx * (b - a);
                    const float bottom = c + fx * (d - c);
                    // The cast truncates the mixed level.
                    out[k] = static_cast<V>(top + fy * (bottom - top));
                }
            }
        }
    }

private:
    // Channels 0 means the count is read from the image at run time.
    int32_t count() const { return Channels ? Channels : src_.channels; }
    const V* at(int32_t x, int32_t y) const { return src_.rowAs<V>(y) + static_cast<std::ptrdiff_t>(x) * count(); }
    static float level(V v) { return static_cast<float>(fx::storedLevel<Traits>(v)); }
    static Lanes load(const V* p) { return Lanes{level(p[0]), level(p[1]), level(p[2]), level(p[3])}; }

    const fx::Image& src_;
    const Matrix3& map_;
    std::vector<float> xs_, ys_;
};

// Destination row i is mapped at y = i with columns from 0; quality 0 picks the nearest pixel, and
// any other value picks bilinear.
template <class Traits, int Channels>
void resample(const fx::Image& src, fx::Image& dst, const Matrix3& map, int32_t quality)
{
    using V = typename Traits::value_type;
    RowSampler<Traits, Channels> sampler(src, map, dst.width);
    for (int32_t i = 0; i < dst.height; ++i) {
        const float y = static_cast<float>(i);
        if (quality == 0)
            sampler.nearest(dst.rowAs<V>(i), 0, dst.width, y);
        else
            sampler.bilinear(dst.rowAs<V>(i), 0, dst.width, y);
    }
}

// One and four channels get loops with fixed counts; any other count uses the run-time count.
template <class Traits>
void resampleChannels(const fx::Image& src, fx::Image& dst, const Matrix3& map, int32_t quality)
{
    switch (src.channels) {
    case 1:
        resample<Traits, 1>(src, dst, map, quality);
        break;
    case 4:
        resample<Traits, 4>(src, dst, map, quality);
        break;
    default:
        resample<Traits, 0>(src, dst, map, quality);
        break;
    }
}

template <class T>
bool sameBits(const T& a, const T& b)
{
    return fx::detail::sameKey(a, b);
}

} // namespace

// The render's passes become the resample quality, and fieldMode 0 counts as field-doubled.
TransformRender transformRender(const fx::RenderInfo& info)
{
    return {.quality = info.passes, .pixelAspect = info.pixelAspect, .fieldDoubled = info.fieldMode == 0};
}

// Every field is compared, and the new settings are stored whether or not they changed; the result
// is true when any field differs.
bool Transform2D::update(const Transform2DSettings& s)
{
    const Transform2DSettings& o = settings_;
    bool same = sameBits(s.cropTop, o.cropTop) && sameBits(s.cropBottom, o.cropBottom) &&
                sameBits(s.cropLeft, o.cropLeft) && sameBits(s.cropRight, o.cropRight) &&
                sameBits(s.positionX, o.positionX) && sameBits(s.positionY, o.positionY) &&
                sameBits(s.anchorX, o.anchorX) && sameBits(s.anchorY, o.anchorY) && sameBits(s.scaleX, o.scaleX) &&
                sameBits(s.scaleY, o.scaleY) && sameBits(s.shearX, o.shearX) && sameBits(s.shearY, o.shearY) &&
                sameBits(s.rotate, o.rotate);
    for (std::size_t k = 0; k < s.cornerPins.size(); ++k)
        same = same && sameBits(s.cornerPins[k].x, o.cornerPins[k].x) && sameBits(s.cornerPins[k].y, o.cornerPins[k].y);
    settings_ = s;
    return !same;
}

// The pins are compared with a default-constructed settings value and the other fields with fixed
// values, all exactly and not within a tolerance.
bool Transform2D::isIdentity2D() const
{
    const Transform2DSettings& s = settings_;
    const Transform2DSettings identity;
    for (std::size_t k = 0; k < s.cornerPins.size(); ++k)
        if (s.cornerPins[k].x != identity.cornerPins[k].x || s.cornerPins[k].y != identity.cornerPins[k].y)
            return false;
    return s.cropTop == 0 && s.cropBottom == 1 && s.cropLeft == 0 && s.cropRight == 1 && s.rotate == 0 &&
           s.positionX == 0 && s.positionY == 0 && s.scaleX == 1 && s.scaleY == 1 && s.shearX == 0 &&
           s.shearY == 0 && s.anchorX == 0 && s.anchorY == 0;
}

// The crop fractions are scaled by the size and truncated into 0..size, and then ordered. With
// height 100, cropTop 0.255 and cropBottom 0.9, this gives top 25 and bottom 90.
fx::Rect cropRect(const Transform2DSettings& s, int32_t width, int32_t height)
{
    const float h = static_cast<float>(height);
    const float w = static_cast<float>(width);
    int32_t top = truncWithin(h * s.cropTop, height);
    int32_t bottom = truncWithin(h * s.cropBottom, height);
    int32_t left = truncWithin(w * s.cropLeft, width);
    int32_t right = truncWithin(w * s.cropRight, width);
    if (top > bottom)
        std::swap(top, bottom);
    if (left > right)
        std::swap(left, right);
    return {top, left, bottom, right};
}

// Steps are multiplied on the right, so each one acts on the result of the ones before it. The
// result is none for an empty size, pins with no area or a zero scale.
std::optional<Matrix3> Transform2D::sourceMap(int32_t width, int32_t height, const TransformRender& render) const
{
    const Transform2DSettings& s = settings_;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // The destination's bounds (left, top, right, bottom), in the image's own frame.
    const fx::Rect bounds{0, 0, height, width};
    const double left = bounds.left, top = bounds.top, right = bounds.right, bottom = bounds.bottom;
    const float ws = static_cast<float>(width), hs = static_cast<float>(height);

    // Corner pins: the pins in destination pixels onto the destination rectangle in normalised units.
    Quad pins;
    // Pin coordinates centred on the image become pixels: x = -0.5 gives column 0, and x = 0.5
    // gives the width.
    for (std::size_t k = 0; k < pins.size(); ++k)
        pins[k] = {static_cast<float>((s.cornerPins[k].x + 0.5) * (right - left) + left),
                   static_cast<float>((s.cornerPins[k].y + 0.5) * (bottom - top) + top)};
    // The bounds start at 0, so the target rectangle is (0, 0)-(1, 1), and pinned takes
    // destination pixels to normalised units.
    const std::optional<Matrix3> pinned =
        quadToRect(pins, static_cast<float>(bounds.left) / ws, static_cast<float>(bounds.top) / hs,
                   static_cast<float>(bounds.right) / ws, static_cast<float>(bounds.bottom) / hs);
    if (!pinned)
        return std::nullopt;

    // Position: the offset of the position point from the centre, in source units.
    const double cx = (right + left) * 0.5, cy = (bottom + top) * 0.5;
    const double px = left + (s.positionX + 0.5) * (right - left);
    const double py = top + (s.positionY + 0.5) * (bottom - top);
    // The shift is in normalised units: with width 200 and positionX 0.1, px = 120 against cx =
    // 100, a shift of -0.1.
    Matrix3 m = *pinned * Matrix3::translation(static_cast<float>(-(px - cx) / width),
                                               static_cast<float>(-(py - cy) / height));

    if (s.scaleX == 0 || s.scaleY == 0)
        return std::nullopt;

    const bool turned = s.rotate != 0 || s.shearX != 0 || s.shearY != 0;
    const bool scaled = s.scaleX != 1 || s.scaleY != 1;
    if (turned || scaled) {
        // Moving the centre to the origin makes rotation, shear and scale act about the image
        // centre; the translation at the end of this block moves it back.
        m = m * Matrix3::translation(-0.5f, -0.5f);
        if (turned) {
            // Rotation and shear act on square units: x in units of the height (times the pixel
            // aspect), and y doubled for field-doubled geometry.
            const float aspect = ws / hs * render.pixelAspect;
            if (render.fieldDoubled)
                m = m * Matrix3::scaling(1, 2);
            if (aspect != 1)
                m = m * Matrix3::scaling(aspect, 1);
            if (s.rotate != 0) {
                const float c = static_cast<float>(std::cos(s.rotate * kRadiansPerDegree));
                const float n = static_cast<float>(std::sin(s.rotate * kRadiansPerDegree));
                m = m * Matrix3{{{c, -n, 0}, {n, c, 0}, {0, 0, 1}}};
            }
            if (s.shearX != 0 || s.shearY != 0) {
                const float ty = static_cast<float>(std::tan(s.shearY * kRadiansPerDegree));
                const float tx = static_cast<float>(std::tan(s.shearX * kRadiansPerDegree));
                m = m * Matrix3{{{1, ty, 0}, {tx, 1, 0}, {0, 0, 1}}};
            }
            if (aspect != 1)
                m = m * Matrix3::scaling(1 / aspect, 1);
            if (render.fieldDoubled)
                m = m * Matrix3::scaling(1, 0.5f);
        }
        if (scaled)
            m = m * Matrix3::scaling(1 / s.scaleX, 1 / s.scaleY);
        m = m * Matrix3::translation(0.5f, 0.5f);
    }

    // (right - left) / width is 1 here, so the anchor moves the sampling point by its own value in
    // normalised units.
    if (s.anchorX != 0 || s.anchorY != 0)
        m = m * Matrix3::translation(static_cast<float>((right - left) / width * s.anchorX),
                                     static_cast<float>((bottom - top) / height * s.anchorY));
    return m;
}

void Transform2D::transformImage(fx::Image& image, const TransformRender& render) const
{
    // An empty image, or one without pixels, is left untouched.
    if (image.width <= 0 || image.height <= 0 || !image.origin)
        return;
    const std::optional<Matrix3> map = sourceMap(image.width, image.height, render);
    if (!map) {
        clearOutside(image, fx::Rect{});
        return;
    }
    const Transform2DSettings& s = settings_;
    // The crop is cleared before the copy is taken, so the cropped area samples as 0, alpha
    // included.
    if (s.cropTop != 0 || s.cropBottom != 1 || s.cropLeft != 0 || s.cropRight != 1)
        clearOutside(image, cropRect(s, image.width, image.height));

    // The resample writes into image while reading, so it reads from this copy; without it, later
    // pixels would sample ones that were already warped.
    const fx::ImageRef source = fx::makeImage(image.width, image.height, image.channels, image.bytesPerChannel);
    source->copyPixels(image);
    // The element type is chosen once, and the channel count then inside resampleChannels.
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        resampleChannels<decltype(traits)>(*source, image, *map, render.quality);
    });
}

} // namespace imaging
