/*
 * Runs an effect over a whole in-memory image band by band, the way the host's final render does.
 * renderImage starts a RenderDriver and gets a BandPlan from the input rectangle the effect wants
 * for the first band. One pair of BandBuffers, sized to the plan's padded band, is reused for
 * every band. For each band, the input rectangle's rows are copied in, the output starts as a copy
 * of them, and only the band's own pixels go to the destination. LoopRenderInfo serves the
 * effect's random source reads from a whole-image cache, filled one band of rows at a time.
 */
#include "framework/RenderLoop.h"

#include "framework/BandPlan.h"
#include "framework/Effect.h"
#include "framework/RenderInfo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace fx {

namespace {

// A 4-channel buffer allocated once for the padded band and moved onto each band's input rectangle,
// as the host's band buffers are.
struct BandBuffer {
    std::vector<uint8_t> bytes;
    PixelBuffer view;

    // Sized for the largest input rectangle the plan allows: a padded band of 300 by 260 pixels at
    // 2 bytes per channel gives 300*260*4*2 = 624,000 bytes.
    BandBuffer(Point padded, int32_t bytesPerChannel)
        : bytes(static_cast<std::size_t>(padded.x) * static_cast<std::size_t>(padded.y) * 4 *
                static_cast<std::size_t>(bytesPerChannel))
    {
        view.channels = 4;
        view.bytesPerChannel = bytesPerChannel;
        view.pixelBytes = 4 * bytesPerChannel;
        view.data = bytes.data();
    }
    // Rows are packed with no gap, so a narrower rectangle reuses the start of the same storage;
    // the check keeps width*height*pixelBytes within what the constructor allocated.
    void setRect(const Rect& rect)
    {
        if (static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()) *
                static_cast<std::size_t>(view.pixelBytes) > bytes.size())
            throw std::logic_error("band input larger than the padded band buffer");
        view.rect = rect;
        view.rowBytes = view.pixelBytes * rect.width();
    }
    std::size_t size() const
    {
        return static_cast<std::size_t>(view.rowBytes) * static_cast<std::size_t>(view.rect.height());
    }
    uint8_t* row(int32_t y) { return view.data + static_cast<std::size_t>(y) * view.rowBytes; }
};

// The render information of an in-memory run: the host's answers, and random access to the source
// as the host gives it: the band of bandHeight rows holding the point, copied into a cache of the
// filter rectangle's size (here the whole image).
class LoopRenderInfo : public HostRenderInfo {
public:
    LoopRenderInfo(const Image& source, int32_t bandHeight)
        : source_(source), bandHeight_(bandHeight > 0 ? bandHeight : 1)
    {
    }

    // Returns null for a point outside the image; otherwise returns the cache, with band set to
    // the rows that were just copied; other rows hold whatever earlier calls left there.
    Image* sourceAt(Point point, Rect* band) override
    {
        if (!Rect{0, 0, source_.height, source_.width}.contains(point.x, point.y))
            return nullptr;
        // The cache is made on the first call and refilled only when the point leaves the rows
        // last copied, so reads within one band cost no copy.
        if (!cache_ || point.y < rows_.top || point.y >= rows_.bottom) {
            if (!cache_)
                cache_ = makeImage(source_.width, source_.height, 4, source_.bytesPerChannel);
            // Rounds down to a band boundary: with bandHeight 256 and y 300, top is 256 and the
            // band ends at 512, or at the image height if that is smaller.
            const int32_t top = point.y / bandHeight_ * bandHeight_;
            rows_ = {top, 0, std::min(top + bandHeight_, source_.height), source_.width};
            for (int32_t y = rows_.top; y < rows_.bottom; ++y)
                std::memcpy(cache_->row(y), source_.row(y),
                            static_cast<std::size_t>(source_.width) * source_.bytesPerPixel);
        }
        if (band)
            *band = rows_;
        return cache_.get();
    }
    void releaseCaches() override { cache_.reset(); }

private:
    const Image& source_;
    int32_t bandHeight_;
    ImageRef cache_;
    Rect rows_;
};

} // namespace

bool renderImage(Effect& effect, const Image& source, Image& destination, const RenderLoopOptions& options)
{
    if (source.channels != 4 || destination.channels != 4 || source.width != destination.width ||
        source.height != destination.height || source.bytesPerChannel != destination.bytesPerChannel)
        throw std::invalid_argument("renderImage needs two 4-channel images of one size and channel width");
    const int32_t width = source.width;
    const int32_t height = source.height;
    // An empty image counts as success, and begin is never called.
    if (width <= 0 || height <= 0)
        return true;
    const int32_t bpc = source.bytesPerChannel;
    const int32_t pixelBytes = source.bytesPerPixel;

    LoopRenderInfo info(source, options.bandHeight);
    RenderDriver driver(effect, info);
    driver.zoomX = driver.zoomY = options.zoom;
    driver.begin(width, height, bpc == 2, options.preview);

    // The whole image is the filter rectangle, tiled from its top.
    const Rect filterRect{0, 0, height, width};
    const Point origin{0, 0};
    // Only the first band's input rectangle feeds the plan, so every band gets that band's
    // borders.
    const BandPlan plan = planBands(filterRect, origin, options.bandHeight, {width, height},
                                    driver.inputRectFor(firstBand(filterRect, origin, options.bandHeight)));
    BandBuffer input(plan.padded, bpc);
    BandBuffer output(plan.padded, bpc);

    bool allRendered = true;
    const int32_t count = plan.count();
    for (int32_t index = 0; index < count; ++index) {
        const Rect band = plan.band(index);
        const Rect in = plan.input(band);
        input.setRect(in);
        output.setRect(in);
        for (int32_t y = in.top; y < in.bottom; ++y)
            std::memcpy(input.row(y - in.top), source.row(y) + static_cast<std::size_t>(in.left) * pixelBytes,
                        static_cast<std::size_t>(input.view.rowBytes));
        // Because the output starts as the input, a band the driver skips keeps the source values,
        // and so do pixels the effect leaves unwritten.
        std::memcpy(output.view.data, input.view.data, input.size());

        // When isActive is false the copy is written back as it is; a failed band is zeroed, and
        // the loop still renders the remaining bands.
        if (driver.isActive() && !driver.renderOneTile(input.view, output.view, in, band, index, count)) {
            allRendered = false;
            std::memset(output.view.data, 0, output.size());
        }
        // The border in the buffer is skipped by starting band.left - in.left pixels into each
        // buffered row.
        for (int32_t y = band.top; y < band.bottom; ++y)
            std::memcpy(destination.row(y) + static_cast<std::size_t>(band.left) * pixelBytes,
                        output.row(y - in.top) + static_cast<std::size_t>(band.left - in.left) * pixelBytes,
                        static_cast<std::size_t>(band.width()) * pixelBytes);
    }
    driver.end();
    return allRendered;
}

} // namespace fx
