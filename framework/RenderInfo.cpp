/*
 * Drives one render run of an effect. begin fills the shared HostRenderInfo and calls beginRender.
 * Each renderOneTile wraps the two pixel buffers as images, publishes them through the info's
 * output field and the effect's first parameter, then calls renderTile. end frees the host caches.
 * The driver keeps references to the effect and the info, so both must outlive it. releaseImages
 * clears the published pointers before dropping the descriptors, at each new tile, at end and in
 * the destructor.
 */
#include "framework/RenderInfo.h"

#include "framework/Effect.h"

#include <exception>
#include <new>

namespace fx {

RenderDriver::RenderDriver(Effect& effect, HostRenderInfo& info)
    : effect_(effect), ops_(effect.ops), info_(info)
{
}

RenderDriver::~RenderDriver()
{
    // Runs even when end was never called, so neither parameter 0 nor the output field keeps a
    // pointer to a released descriptor.
    releaseImages();
}

void RenderDriver::begin(int32_t imageWidth, int32_t imageHeight, bool sixteenBit, bool preview)
{
    info_.imageWidth = imageWidth;
    info_.imageHeight = imageHeight;
    info_.scaleX = zoomX;
    info_.scaleY = zoomY;
    info_.frame = 0.0f;
    info_.timeScale = 1.0f;
    info_.pixelAspect = 1.0f;
    info_.passes = 1;
    info_.fieldMode = 2;
    info_.tileIndex = -1;
    info_.sixteenBit = sixteenBit ? 1 : 0;
    info_.preview = preview ? 1 : 0;
    // fetchLayout runs before beginRender, so a derived info's filter rectangle and tile layout
    // are in place when the effect is first called.
    info_.fetchLayout();
    ops_->beginRender(effect_, &info_);
}

Rect RenderDriver::inputRectFor(const Rect& rect)
{
    Rect grown = rect;
    // The effect widens grown in place. It starts as rect, so an effect that leaves it alone asks
    // for no border.
    ops_->inputRect(effect_, &info_, &grown);
    return grown;
}

bool RenderDriver::isActive() const
{
    return ops_->isActive(effect_);
}

bool RenderDriver::renderOneTile(PixelBuffer& input, PixelBuffer& output, const Rect& inputRect,
                                 const Rect& tileRect, int32_t tileIndex, int32_t tileCount)
{
    try {
        releaseImages();
        input_ = ImageRef(Image::wrap(input));
        output_ = ImageRef(Image::wrap(output));
        info_.output = output_.get();
        // Read from each tile's input buffer and overriding what begin stored: 2 bytes per channel
        // means 16-bit.
        info_.sixteenBit = input.bytesPerChannel == 2 ? 1 : 0;
        // renderRect is in buffer coordinates from the origin. An input rect of rows 100..300 and
        // columns 0..512 gives {0, 0, 200, 512}.
        info_.renderRect = Rect{0, 0, inputRect.height(), inputRect.width()};
        info_.tileRect = tileRect;
        info_.tileIndex = tileIndex;
        info_.tileCount = tileCount;
        // Only a first parameter of kind Input receives the image.
        if (effect_.paramCount > 0 && effect_.params[0].kind == ParamKind::Input)
            effect_.params[0].input.image = input_.get();
        ops_->renderTile(effect_, &info_);
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // The host hook decides. With the default answer, false is returned and the tile counts as
        // failed.
        if (info_.failedTileEndsRender(tileIndex, tileCount, e.what()))
            throw;
        return false;
    } catch (...) {
        if (info_.failedTileEndsRender(tileIndex, tileCount, "Unknown Error"))
            throw;
        return false;
    }
}

void RenderDriver::end()
{
    info_.releaseCaches();
    releaseImages();
}

void RenderDriver::releaseImages()
{
    if (effect_.paramCount > 0 && effect_.params[0].kind == ParamKind::Input)
        effect_.params[0].input.image = nullptr;
    info_.output = nullptr;
    input_.reset();
    output_.reset();
}

} // namespace fx
