#include "imaging/transform/Transform2D.h"

#include "framework/ChannelTraits.h"
#include "framework/RenderInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

// Degrees to radians as the placement has always converted them.
constexpr double kRadiansPerDegree = 0.017453292;

// trunc(v) limited to 0..limit; NaN counts as 0.
int32_t truncWithin(float v, int32_t limit)
{
    if (!(v > 0))
        return 0;
    if (v >= static_cast<float>(limit))
        return limit;
    return static_cast<int32_t>(v);
}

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
    clearRows(image, 0, keep.top, 0, image.width);
    clearRows(image, keep.bottom, image.height, 0, image.width);
    clearRows(image, keep.top, keep.bottom, 0, keep.left);
    clearRows(image, keep.top, keep.bottom, keep.right, image.width);
}

// One destination row: pixel j of row y samples the source at [j y 1] · M.
template <class Traits, int Channels>
struct RowSampler {
    using V = typename Traits::value_type;

    const fx::Image& src;
    const Matrix3& map;
    int32_t channels;  // Channels, or the image's count when Channels is 0

    int32_t count() const { return Channels ? Channels : channels; }

    const V* at(int32_t x, int32_t y) const { return src.rowAs<V>(y) + static_cast<std::ptrdiff_t>(x) * count(); }

    // Nearest pixel: the source pixel (floor(u × W), floor(v × H)) for 0 <= u, v < 1.
    void nearest(V* out, int32_t width, float y) const
    {
        const float w = static_cast<float>(src.width);
        const float h = static_cast<float>(src.height);
        const float uRow = y * map.m[1][0], vRow = y * map.m[1][1], wRow = y * map.m[1][2];
        const int32_t n = count();
        for (int32_t j = 0; j < width; ++j, out += n) {
            const float x = static_cast<float>(j);
            const float d = (x * map.m[0][2] + wRow) + map.m[2][2];
            const float u = ((x * map.m[0][0] + uRow) + map.m[2][0]) / d;
            const float v = ((x * map.m[0][1] + vRow) + map.m[2][1]) / d;
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) {
                std::fill(out, out + n, V{0});
                continue;
            }
            const int32_t sx = std::min(static_cast<int32_t>(u * w), src.width - 1);
            const int32_t sy = std::min(static_cast<int32_t>(v * h), src.height - 1);
            const V* p = at(sx, sy);
            for (int32_t c = 0; c < n; ++c)
                out[c] = static_cast<V>(fx::storedLevel<Traits>(p[c]));
        }
    }

    // Bilinear: the four pixels around (u × W - 0.5, v × H - 0.5) for positions from -1 to W and H;
    // a tap outside the source takes the nearest edge pixel (alpha 0 in four-channel images). The mix
    // is truncated.
    void bilinear(V* out, int32_t width, float y) const
    {
        const float w = static_cast<float>(src.width);
        const float h = static_cast<float>(src.height);
        const int32_t lastX = src.width - 1, lastY = src.height - 1;
        const float uRow = y * map.m[1][0], vRow = y * map.m[1][1], wRow = y * map.m[1][2];
        const int32_t n = count();
        for (int32_t j = 0; j < width; ++j, out += n) {
            const float x = static_cast<float>(j);
            const float d = (x * map.m[0][2] + wRow) + map.m[2][2];
            const float sx = ((x * map.m[0][0] + uRow) + map.m[2][0]) / d * w - 0.5f;
            const float sy = ((x * map.m[0][1] + vRow) + map.m[2][1]) / d * h - 0.5f;
            if (!(sx >= -1.0f && sy >= -1.0f && sx <= w && sy <= h)) {
                std::fill(out, out + n, V{0});
                continue;
            }
            const float flx = std::floor(sx), fly = std::floor(sy);
            const float fx = sx - flx, fy = sy - fly;
            const int32_t ix = static_cast<int32_t>(flx), iy = static_cast<int32_t>(fly);
            const bool in0x = ix >= 0 && ix <= lastX, in1x = ix + 1 >= 0 && ix + 1 <= lastX;
            const bool in0y = iy >= 0 && iy <= lastY, in1y = iy + 1 >= 0 && iy + 1 <= lastY;
            const int32_t x0 = std::clamp(ix, 0, lastX), x1 = std::clamp(ix + 1, 0, lastX);
            const int32_t y0 = std::clamp(iy, 0, lastY), y1 = std::clamp(iy + 1, 0, lastY);
            const V* p00 = at(x0, y0);
            const V* p10 = at(x1, y0);
            const V* p01 = at(x0, y1);
            const V* p11 = at(x1, y1);
            for (int32_t c = 0; c < n; ++c) {
                float a = static_cast<float>(fx::storedLevel<Traits>(p00[c]));
                float b = static_cast<float>(fx::storedLevel<Traits>(p10[c]));
                float e = static_cast<float>(fx::storedLevel<Traits>(p01[c]));
                float f = static_cast<float>(fx::storedLevel<Traits>(p11[c]));
                if (n == 4 && c == 3) {
                    a = in0x && in0y ? a : 0.0f;
                    b = in1x && in0y ? b : 0.0f;
                    e = in0x && in1y ? e : 0.0f;
                    f = in1x && in1y ? f : 0.0f;
                }
                const float top = a + fx * (b - a);
                const float bottom = e + fx * (f - e);
                out[c] = static_cast<V>(top + fy * (bottom - top));
            }
        }
    }
};

template <class Traits, int Channels>
void resample(const fx::Image& src, fx::Image& dst, const Matrix3& map, int32_t quality)
{
    using V = typename Traits::value_type;
    const RowSampler<Traits, Channels> sampler{src, map, src.channels};
    for (int32_t i = 0; i < dst.height; ++i) {
        const float y = static_cast<float>(i);
        if (quality == 0)
            sampler.nearest(dst.rowAs<V>(i), dst.width, y);
        else
            sampler.bilinear(dst.rowAs<V>(i), dst.width, y);
    }
}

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

TransformRender transformRender(const fx::RenderInfo& info)
{
    return {.quality = info.passes, .pixelAspect = info.pixelAspect, .fieldDoubled = info.fieldMode == 0};
}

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
    for (std::size_t k = 0; k < pins.size(); ++k)
        pins[k] = {static_cast<float>((s.cornerPins[k].x + 0.5) * (right - left) + left),
                   static_cast<float>((s.cornerPins[k].y + 0.5) * (bottom - top) + top)};
    const std::optional<Matrix3> pinned =
        quadToRect(pins, static_cast<float>(bounds.left) / ws, static_cast<float>(bounds.top) / hs,
                   static_cast<float>(bounds.right) / ws, static_cast<float>(bounds.bottom) / hs);
    if (!pinned)
        return std::nullopt;

    // Position: the offset of the position point from the centre, in source units.
    const double cx = (right + left) * 0.5, cy = (bottom + top) * 0.5;
    const double px = left + (s.positionX + 0.5) * (right - left);
    const double py = top + (s.positionY + 0.5) * (bottom - top);
    Matrix3 m = *pinned * Matrix3::translation(static_cast<float>(-(px - cx) / width),
                                               static_cast<float>(-(py - cy) / height));

    if (s.scaleX == 0 || s.scaleY == 0)
        return std::nullopt;

    const bool turned = s.rotate != 0 || s.shearX != 0 || s.shearY != 0;
    const bool scaled = s.scaleX != 1 || s.scaleY != 1;
    if (turned || scaled) {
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

    if (s.anchorX != 0 || s.anchorY != 0)
        m = m * Matrix3::translation(static_cast<float>((right - left) / width * s.anchorX),
                                     static_cast<float>((bottom - top) / height * s.anchorY));
    return m;
}

void Transform2D::transformImage(fx::Image& image, const TransformRender& render) const
{
    if (image.width <= 0 || image.height <= 0 || !image.origin)
        return;
    const std::optional<Matrix3> map = sourceMap(image.width, image.height, render);
    if (!map) {
        clearOutside(image, fx::Rect{});
        return;
    }
    const Transform2DSettings& s = settings_;
    if (s.cropTop != 0 || s.cropBottom != 1 || s.cropLeft != 0 || s.cropRight != 1)
        clearOutside(image, cropRect(s, image.width, image.height));

    const fx::ImageRef source = fx::makeImage(image.width, image.height, image.channels, image.bytesPerChannel);
    source->copyPixels(image);
    fx::withChannelTraits(image.sixteenBit(), [&](auto traits) {
        resampleChannels<decltype(traits)>(*source, image, *map, render.quality);
    });
}

} // namespace imaging
