#pragma once

// The vignette's shape: a grey picture (white inside, black outside) softened by a blur, placed
// with a 2-D transform and stretched over the whole image frame. The softened and placed shape is
// kept until something it depends on changes. 8-bit channels hold 0..255, 16-bit channels hold
// 0..32768.

#include "framework/Image.h"
#include "framework/Rect.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/transform/Transform2D.h"

#include <cstdint>

namespace imaging {

struct VignetteShapeSettings {
    float softnessX = 0;   // blur amounts in pixels of the shape picture itself
    float softnessY = 0;
    int32_t passes = 0;    // extra blur passes
    TransformRender render;
};

class VignetteShape {
public:
    // The shape picture (a one-channel image, or null for none), softened and placed: when the
    // transform is not the identity or a softness is above 0, a copy blurred over its whole area
    // by the softness amounts and resampled through the transform; otherwise the picture itself.
    // Rebuilt only when the picture, the settings or the transform change (transformChanged).
    const fx::Image* placed(const fx::ImageRef& picture, const VignetteShapeSettings& settings,
                            const Transform2D& transform, bool transformChanged);

    // The placed shape stretched over the whole image frame (imageWidth × imageHeight) into rect of
    // the one-channel matte, whose pixel (j, i) lies at image position (origin.x + j, origin.y + i).
    // Without a shape (or a frame without area) the matte is 0 over rect.
    static void fill(const fx::Image* placed, fx::Image& matte, const fx::Rect& rect, fx::Point origin,
                     int32_t imageWidth, int32_t imageHeight);

private:
    fx::ImageRef source_;
    fx::ImageRef placed_;
    VignetteShapeSettings settings_;
    bool valid_ = false;
    SeparableBlur blur_;
};

} // namespace imaging
