#pragma once

// The star matte the slow way, for the tests of the star matte and of the Star effect: the matte
// turned by 45 degrees with three literal shears through whole canvases, the whole turned canvas
// blurred along its rows and its columns, turned back the same way and cut to the matte's frame.
// It costs the turned canvas (about the square of the matte's diagonal), so it is kept to small
// mattes; the engine must give the same pixels however thin the matte is.

#include "framework/Image.h"
#include "imaging/PixelTestImages.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/glow/StarMatte.h"
#include "imaging/pixel/Blend.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace startest {

// A plain grey canvas for the slow reference.
struct Canvas {
    int w = 0, h = 0;
    std::vector<int32_t> v;
    int32_t& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    int32_t at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

inline Canvas canvasOf(const fx::Image& image)
{
    Canvas c{image.width, image.height, std::vector<int32_t>(static_cast<std::size_t>(image.width) * image.height)};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            c.at(x, y) = pixeltest::get(image, x, y, 0);
    return c;
}

// One whole-pixel shear, literally: onto a zeroed canvas enlarged by trunc(|f| × extent + 0.999999),
// line i moved by trunc(|f| × i) for f > 0 and by trunc(|f| × (extent - i)) for f < 0.
inline Canvas shear(const Canvas& c, float f, bool rows)
{
    const float a = std::fabs(f);
    const int extent = rows ? c.h : c.w;
    const int grow = static_cast<int>(a * static_cast<float>(extent) + 0.999999f);
    Canvas o{c.w + (rows ? grow : 0), c.h + (rows ? 0 : grow), {}};
    o.v.assign(static_cast<std::size_t>(o.w) * o.h, 0);
    for (int i = 0; i < extent; ++i) {
        const int by = static_cast<int>(a * static_cast<float>(f > 0 ? i : extent - i));
        if (rows)
            for (int x = 0; x < c.w; ++x)
                o.at(x + by, i) = c.at(x, i);
        else
            for (int y = 0; y < c.h; ++y)
                o.at(i, y + by) = c.at(i, y);
    }
    return o;
}

// The rotation as written: the angle wrapped step by step, the factors in single precision, three
// shears through whole canvases.
inline Canvas slowRotate(const Canvas& c, float degrees)
{
    float s = -degrees;
    while (s < -45.0f)
        s += 360.0f;
    while (s > 45.0f)
        s -= 90.0f;
    const float t = -std::tan(s * 0.008726646f);
    const float sigma = std::sin(s * 0.017453292f);
    if (t == 0.0f || sigma == 0.0f)
        return c;
    return shear(shear(shear(c, t, true), sigma, false), t, true);
}

// The star matte step by step through the public pieces and the slow rotation: every blur runs
// over a whole image (the matte or the whole turned canvas).
inline fx::ImageRef slowStar(const fx::Image& matte, float h, float v, int passes)
{
    if (!(h > 0) && !(v > 0))
        return pixeltest::copyOf(matte);
    auto blurred = [&](const fx::Image& grey, float bh, float bv) {
        fx::ImageRef copy = pixeltest::copyOf(grey);
        imaging::SeparableBlur blur;
        blur.setAmounts(bh, bv);
        blur.setPasses(passes);
        blur.blurRect(*copy, {0, 0, copy->height, copy->width});
        return copy;
    };
    auto imageOf = [&](const Canvas& c) {
        fx::ImageRef image = fx::makeImage(c.w, c.h, 1, matte.bytesPerChannel);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                pixeltest::set(*image, x, y, 0, c.at(x, y));
        return image;
    };
    constexpr int32_t screen = static_cast<int32_t>(imaging::BlendMode::Screen);
    fx::ImageRef a = blurred(matte, h, 0);
    imaging::combineImages(screen, *blurred(matte, 0, v), *a);
    const fx::ImageRef r = imageOf(slowRotate(canvasOf(matte), 45.0f));
    fx::ImageRef c = blurred(*r, h, 0);
    imaging::combineImages(screen, *blurred(*r, 0, v), *c);
    const fx::ImageRef back = imageOf(slowRotate(canvasOf(*c), -45.0f));
    fx::ImageRef frame = pixeltest::constant(matte.width, matte.height, 1, matte.bytesPerChannel, 0);
    imaging::centerCopy(*frame, *back);
    imaging::combineImages(screen, *frame, *a);
    return a;
}

} // namespace startest
