#pragma once

// The 2-D placement of textures, vignette shapes and light patterns: a crop, four corner pins, a
// position, a scale, a rotation, a shear and an anchor, composed into one projective matrix from
// destination pixels to normalised source coordinates (0..1 across the source), and the image
// resampled through it in place. 8-bit channels hold 0..255, 16-bit channels hold 0..32768.

#include "framework/Effect.h"  // fx::PointD
#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/transform/QuadMap.h"

#include <array>
#include <cstdint>
#include <optional>

namespace fx::Plugin { class RenderInfo; }

namespace imaging {

// What a placement is set to. Fractions and factors as the engine uses them: the crop edges as
// fractions of the height or width, position and anchor in units of the destination size (the
// position centred, -0.5..0.5), scale factors, angles in degrees, the pins centred on the image.
struct Transform2DSettings {
    float cropTop = 0;
    float cropBottom = 1;
    float cropLeft = 0;
    float cropRight = 1;
    double positionX = 0;
    double positionY = 0;
    double anchorX = 0;
    double anchorY = 0;
    float scaleX = 1;
    float scaleY = 1;
    float shearX = 0;
    float shearY = 0;
    float rotate = 0;
    // Upper-left, upper-right, lower-right, lower-left.
    std::array<fx::PointD, 4> cornerPins = {{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}};
};

// What a render contributes: the sampling quality (0 nearest pixel, otherwise bilinear), the pixel
// aspect and whether the vertical geometry is field-doubled.
struct TransformRender {
    int32_t quality = 1;
    float pixelAspect = 1.0f;
    bool fieldDoubled = false;
};

// The render's values: quality = the pass count, the pixel aspect, field-doubled when the field
// mode is 0.
TransformRender transformRender(const fx::RenderInfo& info);

class Transform2D {
public:
    // Takes all settings at once; returns whether any value changed (compared by their bits, so a
    // stored NaN counts as unchanged the next time).
    bool update(const Transform2DSettings& settings);
    const Transform2DSettings& settings() const { return settings_; }

    // Crop (0, 1, 0, 1), no rotation, position (0, 0), scale (1, 1), no shear, anchor (0, 0) and the
    // four pins at the image corners. Callers skip transformImage then.
    bool isIdentity2D() const;

    // The map from the destination pixel (column j, row i) of a width × height image to normalised
    // source coordinates: [j i 1] · M. The placement works in the image's own pixel frame (its
    // pixels from (0, 0)), whatever its bounds. None when the corner pins make no area or a scale is
    // 0 (the image is then left cleared).
    std::optional<Matrix3> sourceMap(int32_t width, int32_t height, const TransformRender& render) const;

    // Crops, then resamples the image in place through sourceMap: destination pixels whose source
    // position falls outside the source become 0. Bilinear sampling replaces a tap outside the
    // source by the nearest edge pixel, with alpha 0 in four-channel images, so edges fade out.
    void transformImage(fx::Image& image, const TransformRender& render) const;
    void transformImage(fx::Image& image, const fx::RenderInfo& info) const
    {
        transformImage(image, transformRender(info));
    }

private:
    Transform2DSettings settings_;
};

// The rows and columns a crop keeps: trunc(height × top) .. trunc(height × bottom) and
// trunc(width × left) .. trunc(width × right), each pair in ascending order and within the image.
fx::Rect cropRect(const Transform2DSettings& settings, int32_t width, int32_t height);

} // namespace imaging
