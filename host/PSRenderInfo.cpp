/*
 * Implements the effect-facing render info over the host document and the driver that runs the
 * final band loop and preview repaints. PS_RenderDriver builds image_, then info_ (which keeps a
 * reference to image_), then driver_ (which is given info_), in declaration order. PS_RenderInfo
 * answers the effect's questions: the layout, random access to the unfiltered source through a
 * one-band cache, and whether a failed tile ends the run. It also holds the preview's whole-view
 * buffers so they survive across repaints. releaseCaches drops all of these, and the destructor
 * calls it.
 */
#include "host/PSRenderInfo.h"

#include "framework/BandPlan.h"
#include "framework/Effect.h"
#include "platform/Extension.h"

#include <algorithm>
#include <new>

namespace orvo::host {

// ---- PS_RenderInfo ----

PS_RenderInfo::~PS_RenderInfo()
{
    releaseCaches();
}

void PS_RenderInfo::releaseCaches()
{
    sourceImage_.reset();
    sourceCache_.reset();
    // An empty row range makes the next sourceAt refill the cache even if the buffer were kept.
    cachedRows_ = {};
    previewSource.reset();
    previewOutput.reset();
    previewDestinationSize = {-1, -1};
}

fx::Image* PS_RenderInfo::sourceAt(fx::Point point, fx::Rect* band)
{
    const fx::Rect& fr = layout_.filterRect;
    if (!fr.contains(point.x, point.y))
        return nullptr;
    // The cache is refilled when none exists yet or when the point lies outside the band of rows
    // it holds.
    if (!sourceCache_ || point.y < cachedRows_.top || point.y >= cachedRows_.bottom) {
        if (!sourceCache_) {
            // Allocated once, covering the whole filter rectangle with four channels at the run's
            // channel width; later refills reuse it.
            sourceCache_ = image_.allocateRequired(fr, 4, sixteenBit ? 2 : 1, image_.record().imageMode);
            sourceImage_ = fx::ImageRef(fx::Image::wrap(*sourceCache_));
        }
        // Clamping to 1 keeps the division below from dividing by zero. Example: fr.top 10,
        // tileHeight 64, point.y 150 gives (140/64)*64 = 128, so the band starts at row 138 and
        // ends at row 202 or fr.bottom.
        const int32_t tileHeight = std::max(layout_.tileHeight, 1);
        const int32_t top = fr.top + (point.y - fr.top) / tileHeight * tileHeight;
        const fx::Rect rows{top, fr.left, std::min(top + tileHeight, fr.bottom), fr.right};
        // Cleared before reading, so if request or readRect throws, the cache does not claim rows
        // it never received.
        cachedRows_ = {};
        // A view of the cache's rows of that band.
        HostPixelBuffer view = *sourceCache_;
        view.data = sourceCache_->row(top - fr.top);
        view.rect = rows;
        view.capacity = static_cast<std::size_t>(view.rowBytes) * static_cast<std::size_t>(rows.height());
        view.owner = nullptr;
        view.suiteBlock = nullptr;
        view.bufferId = nullptr;
        image_.request(rows, {});
        image_.readRect(view, rows);
        cachedRows_ = rows;
    }
    if (band)
        *band = {cachedRows_.top - fr.top, 0, cachedRows_.bottom - fr.top, fr.width()};
    return sourceImage_.get();
}

bool PS_RenderInfo::failedTileEndsRender(int32_t tileIndex, int32_t tileCount, const char* what)
{
    // A preview shows its own failure; a run asks the host, when it offers to be asked.
    FpSPBasicSuite* sp = image_.record().sSPBasic;
    const void* table = nullptr;
    // Returns false, so the run goes on, for a preview, when there is no basic suite, or when the
    // suite cannot be acquired.
    if (preview || !sp || !sp->acquireSuite ||
        sp->acquireSuite(kOrvoTileFailureSuite, kOrvoTileFailureSuiteVersion, &table) != kFpNoErr || !table)
        return false;
    const auto* suite = static_cast<const OrvoTileFailureSuite1*>(table);
    // A missing callback, or any answer other than no-error, ends the run.
    const bool ends = !suite->tileFailed || suite->tileFailed(tileIndex, tileCount, what) != kFpNoErr;
    // Reached only after a successful acquire, so each release matches one acquire.
    if (sp->releaseSuite)
        sp->releaseSuite(kOrvoTileFailureSuite, kOrvoTileFailureSuiteVersion);
    return ends;
}

// ---- PS_RenderDriver ----

PS_RenderDriver::PS_RenderDriver(FilterRecord& record, fx::Effect& effect, bool preview)
    : image_(record), info_(image_), driver_(effect, info_), preview_(preview)
{
}

bool PS_RenderDriver::renderDocument(int32_t bytesPerChannel)
{
    FilterRecord& record = image_.record();
    const fx::Point imageSize{record.imageSize.h, record.imageSize.v};
    driver_.begin(imageSize.x, imageSize.y, bytesPerChannel == 2, preview_);

    const FilterLayout& layout = info_.layout();
    const fx::Rect& fr = layout.filterRect;
    // planBands receives the first band's input rectangle as the effect grows it; the plan's
    // padded size then sizes both buffers.
    const fx::BandPlan plan =
        fx::planBands(fr, layout.tileOrigin, layout.tileHeight, imageSize,
                      driver_.inputRectFor(fx::firstBand(fr, layout.tileOrigin, layout.tileHeight)));

    bool aborted = false;
    record.inputRate = 0x10000;
    if (plan.count() > 0) {
        const fx::Rect padded{0, 0, plan.padded.y, plan.padded.x};
        // The output buffer comes with the first band that renders: an inactive band is written
        // back from the input itself (the output would be its copy), so a run that renders nothing
        // needs only the input. Without memory for either, the run fails as out of memory.
        HostBufferPtr input = image_.allocateRequired(padded, 4, bytesPerChannel, record.imageMode);
        HostBufferPtr output;
        const int32_t total = plan.count();
        fx::Effect& effect = driver_.effect();
        for (int32_t index = 0; index < total; ++index) {
            const fx::Rect band = plan.band(index);
            const fx::Rect in = plan.input(band);
            // The same buffer is reused for every band; only its rectangle changes.
            HostImage::setRect(*input, in);
            image_.request(in, band);
            image_.readRect(*input, in);
            // Where the band sits inside the input buffer. A band starting at row 64 with input
            // from row 56 gives y offset 8.
            const fx::Point offset{band.left - in.left, band.top - in.top};
            HostPixelBuffer* result = input.get();
            if (driver_.isActive()) {
                if (!output)
                    output = image_.allocateRequired(padded, 4, bytesPerChannel, record.imageMode);
                HostImage::setRect(*output, in);
                // The output starts as a copy of the input, so pixels the effect does not write
                // pass through unchanged.
                HostImage::copy(*output, *input);
                // When renderOneTile returns false, the band is written back cleared.
                if (!driver_.renderOneTile(*input, *output, in, band, index, total))
                    HostImage::clear(*output);
                result = output.get();
            }
            // Effects flagged RerequestTiles get the region requested again before the write-back.
            if (effect.flags & fx::EffectFlag::RerequestTiles)
                image_.request(in, band);
            image_.writeRect(*result, band, offset);
            if (record.progressProc)
                record.progressProc(index + 1, total);
            // Abort is polled after the band is written and progress is reported, so the aborted
            // band is already in the document.
            if (record.abortProc && record.abortProc()) {
                aborted = true;
                break;
            }
        }
    }
    // An empty request clears the host's tile request once the loop is done.
    image_.request({}, {});
    return !aborted;
}

bool PS_RenderDriver::renderWholeView(const fx::Rect& view, fx::Point scaled, HostPixelBuffer& destination)
{
    const fx::Point destinationSize{destination.rect.width(), destination.rect.height()};
    const fx::Rect viewSize{0, 0, view.height(), view.width()};
    // The cached source is valid only for the same destination size and view size; any change
    // forces a re-read.
    if (info_.previewSource && (info_.previewDestinationSize != destinationSize ||
                                info_.previewSource->rect != viewSize)) {
        info_.previewSource.reset();
        info_.previewOutput.reset();
    }
    if (!info_.previewSource) {
        info_.previewDestinationSize = destinationSize;
        // Whole-view buffers always use one byte per channel, whatever the destination's width.
        info_.previewSource = image_.allocate(viewSize, 4, 1, destination.imageMode);
        info_.previewOutput = image_.allocate(viewSize, 4, 1, destination.imageMode);
        if (!info_.previewSource || !info_.previewOutput) {
            info_.previewSource.reset();
            info_.previewOutput.reset();
            HostImage::clear(destination);
            return false;
        }
        // The whole image is scaled into the view size only on a refill; previewSourceReads counts
        // these refills.
        image_.readScaled(*info_.previewSource, image_.imageBounds(), viewSize);
        ++info_.previewSourceReads;
    }
    driver_.begin(scaled.x, scaled.y, false, preview_);
    HostPixelBuffer& source = *info_.previewSource;
    HostPixelBuffer& output = *info_.previewOutput;
    // Output is reset from the source on every repaint, because an earlier render wrote into it.
    HostImage::copy(output, source);
    bool rendered = true;
    // An inactive effect shows the plain source copy.
    if (driver_.isActive() && !driver_.renderOneTile(source, output, view, view, 0, 1)) {
        rendered = false;
        HostImage::clear(destination);
    } else {
        HostImage::copyWithOffset(destination, output, viewSize, {0, 0});
    }
    return rendered;
}

bool PS_RenderDriver::renderPreview(const fx::Rect& viewRect, float zoom, HostPixelBuffer& destination, bool noBorder)
{
    try {
        // The negated test also rejects NaN.
        if (!(zoom > 0.0f))
            throw std::invalid_argument("preview zoom must be positive");
        driver_.zoomX = driver_.zoomY = zoom;
        const fx::Rect bounds = image_.imageBounds();
        // Truncates: a width of 1000 at zoom 0.25 gives 250.
        const fx::Point scaled{static_cast<int32_t>(static_cast<float>(bounds.width()) * zoom),
                               static_cast<int32_t>(static_cast<float>(bounds.height()) * zoom)};
        // The view is clipped to the scaled image and then to the destination's size. View 0..500
        // with a 300-pixel-wide destination keeps columns 0..300.
        fx::Rect view{std::max(viewRect.top, 0), std::max(viewRect.left, 0), std::min(viewRect.bottom, scaled.y),
                      std::min(viewRect.right, scaled.x)};
        view.bottom = std::min(view.bottom, view.top + destination.rect.height());
        view.right = std::min(view.right, view.left + destination.rect.width());
        if (view.empty()) {
            HostImage::clear(destination);
            return true;
        }
        // A view covering the entire scaled image goes to the cached whole-view path.
        if (view == fx::Rect{0, 0, scaled.y, scaled.x})
            return renderWholeView(view, scaled, destination);

        // Zoomed in or panned: read the view and the effect's borders at the zoom.
        driver_.begin(scaled.x, scaled.y, false, preview_);
        fx::Rect in = view;
        if (!noBorder) {
            const fx::Rect grown = driver_.inputRectFor(view);
            in = {std::max(0, std::min(grown.top, view.top)), std::max(0, std::min(grown.left, view.left)),
                  std::min(scaled.y, std::max(grown.bottom, view.bottom)),
                  std::min(scaled.x, std::max(grown.right, view.right))};
        }
        HostBufferPtr source = image_.allocate(in, 4, destination.bytesPerChannel, destination.imageMode);
        // Output is allocated only when source was allocated.
        HostBufferPtr output = source ? image_.allocate(in, 4, destination.bytesPerChannel, destination.imageMode)
                                      : nullptr;
        if (!source || !output) {
            HostImage::clear(destination);
            return false;
        }
        const double inverse = 1.0 / static_cast<double>(zoom);
        // Maps back to image coordinates: columns 0..200 at zoom 2 become 0..100.
        fx::Rect sourceRect{static_cast<int32_t>(in.top * inverse), static_cast<int32_t>(in.left * inverse),
                            static_cast<int32_t>(in.bottom * inverse), static_cast<int32_t>(in.right * inverse)};
        // The clamps keep at least one row and one column inside the image bounds.
        sourceRect = {std::clamp(sourceRect.top, 0, bounds.bottom - 1), std::clamp(sourceRect.left, 0, bounds.right - 1),
                      std::clamp(sourceRect.bottom, 1, bounds.bottom), std::clamp(sourceRect.right, 1, bounds.right)};
        sourceRect.bottom = std::max(sourceRect.bottom, sourceRect.top + 1);
        sourceRect.right = std::max(sourceRect.right, sourceRect.left + 1);
        image_.readScaled(*source, sourceRect, {0, 0, in.height(), in.width()});
        HostImage::copy(*output, *source);
        const fx::Point offset{view.left - in.left, view.top - in.top};
        const fx::Rect viewSize{0, 0, view.height(), view.width()};
        // With noBorder, or when the effect is inactive, the source is shown unrendered.
        if (noBorder || !driver_.isActive()) {
            HostImage::copyWithOffset(destination, *source, viewSize, offset);
            return true;
        }
        if (!driver_.renderOneTile(*source, *output, in, view, 0, 1)) {
            HostImage::clear(destination);
            return false;
        }
        HostImage::copyWithOffset(destination, *output, viewSize, offset);
        return true;
    } catch (...) {
        HostImage::clear(destination);
        return false;
    }
}

} // namespace orvo::host
