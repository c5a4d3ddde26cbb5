/*
 * Builds and caches the softened, transformed vignette shape and draws it into a matte. placed()
 * compares the picture pointer, the blur and render settings and the caller's transformChanged
 * flag with what it saw last, and rebuilds only when one of them differs. fill() clears the matte
 * rect and then warps whatever placed() returned over the full frame. The caller passes the result
 * of placed() to fill(), so placed() comes first in each frame.
 */
#include "imaging/blur/VignetteShape.h"

#include "framework/ChannelTraits.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/transform/WarpOntoQuad.h"

#include <cstddef>
#include <cstring>

namespace imaging {

namespace {

// Floats compare with sameKey, so an unchanged NaN still counts as equal and keeps the cache; of
// the render settings only quality, pixel aspect and field doubling are compared.
bool sameSettings(const VignetteShapeSettings& a, const VignetteShapeSettings& b)
{
    return fx::detail::sameKey(a.softnessX, b.softnessX) && fx::detail::sameKey(a.softnessY, b.softnessY) &&
           a.passes == b.passes && a.render.quality == b.render.quality &&
           fx::detail::sameKey(a.render.pixelAspect, b.render.pixelAspect) &&
           a.render.fieldDoubled == b.render.fieldDoubled;
}

} // namespace

const fx::Image* VignetteShape::placed(const fx::ImageRef& picture, const VignetteShapeSettings& settings,
                                       const Transform2D& transform, bool transformChanged)
{
    // The picture is matched by pointer identity, not by content, so new pixels written into the
    // same image object do not trigger a rebuild.
    if (valid_ && !transformChanged && picture.get() == source_.get() && sameSettings(settings, settings_))
        return placed_.get();
    source_ = picture;
    settings_ = settings;
    valid_ = true;
    // The old shape is dropped before the null check, so a null picture leaves no stale shape
    // behind; the null result is then cached like any other.
    placed_.reset();
    if (!picture)
        return nullptr;
    // When there is no transform and no softness (zero, negative or NaN), the picture itself is
    // shared without a copy.
    if (transform.isIdentity2D() && !(settings.softnessX > 0) && !(settings.softnessY > 0)) {
        placed_ = picture;
        return placed_.get();
    }
    // The blur runs on a one-channel copy of the same depth, so the caller's picture is not
    // touched; the transform then resamples that copy.
    fx::ImageRef copy = makeScratchImage(picture->width, picture->height, 1, picture->bytesPerChannel);
    copy->copyPixels(*picture);
    blur_.setAmounts(settings.softnessX, settings.softnessY);
    blur_.setPasses(settings.passes);
    blur_.blurRect(*copy, {0, 0, copy->height, copy->width});
    transform.transformImage(*copy, settings.render);
    placed_ = copy;
    return placed_.get();
}

void VignetteShape::fill(const fx::Image* placed, fx::Image& matte, const fx::Rect& rect, fx::Point origin,
                         int32_t imageWidth, int32_t imageHeight)
{
    const fx::Rect r = fx::clipToImage(rect, matte);
    if (r.empty())
        return;
    const auto w = static_cast<float>(imageWidth);
    const auto h = static_cast<float>(imageHeight);
    // Cleared first: a frame without area draws nothing.
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memset(matte.row(y) + static_cast<std::size_t>(r.left) * matte.bytesPerPixel, 0,
                    static_cast<std::size_t>(r.width()) * matte.bytesPerPixel);
    // The quad spans the frame in image coordinates, so the shape is stretched to imageWidth ×
    // imageHeight whatever its own pixel size.
    if (placed)
        warpOntoQuad(*placed, matte, r, origin, Quad{{{0, 0}, {w, 0}, {w, h}, {0, h}}}, 1.0f, 1.0f);
}

} // namespace imaging
