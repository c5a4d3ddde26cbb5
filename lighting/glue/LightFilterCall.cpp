/*
 * Answers the host's selectors for the lighting module. About is answered first; every other
 * selector first passes a process-wide check for the ChannelPorts and Buffer suites kept in
 * gSuiteCheck. Parameters, Prepare, Continue and Finish load the parameters, with Parameters also
 * marking the instance data and Finish saving them. Start (startLight) may run the dialog, then
 * renders through renderLightDocument, which asks planLightTiles for bands based on firstLightTile
 * and the driver's input rectangle. It reads, renders and writes each band, reporting progress and
 * polling for abort.
 */
#include "lighting/glue/LightFilterCall.h"

#include "host/PSRenderInfo.h"
#include "lighting/adm/ParamDialog.h"

#include <algorithm>

namespace orvo::lighting {

namespace {

// Whether the host offers the Buffer and ChannelPorts suites is asked once per process.
enum class SuiteCheck { Untested, Passed, Failed };
// Once Failed, every later call returns right after findPluginPath; only the call that found the
// failure throws.
SuiteCheck gSuiteCheck = SuiteCheck::Untested;

// The suite is acquired and released at once, only to test for it; a null sp or a missing
// acquireSuite counts as not offered.
bool offers(FpSPBasicSuite* sp, const char* name, int32_t version)
{
    const void* table = nullptr;
    if (!sp || !sp->acquireSuite || sp->acquireSuite(name, version, &table) != kFpNoErr || !table)
        return false;
    if (sp->releaseSuite)
        sp->releaseSuite(name, version);
    return true;
}

// The sum is taken in 64 bits so a + b - 1 cannot overflow. 1000 and 256 give 4, and b <= 0 gives
// 0.
int32_t ceilDiv(int32_t a, int32_t b) { return b > 0 ? static_cast<int32_t>((int64_t{a} + b - 1) / b) : 0; }

int32_t clamp32(int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(std::clamp(v, low, high)); }

} // namespace

void resetSuiteCheck() { gSuiteCheck = SuiteCheck::Untested; }

void dispatchLight(host::FilterCall& call, int16_t selector)
{
    host::ScopedHostHandles scope(call.handles());
    FilterRecord& record = call.record();
    if (selector == kFpSelectorAbout) {
        ADM::showAbout(call);
        return;
    }
    host::PS_Host::instance().findPluginPath(record);
    if (gSuiteCheck == SuiteCheck::Failed)
        return;
    // The result is stored before throwing, so the error is raised once. The && stops early, so
    // Buffer is not asked for when ChannelPorts is missing.
    if (gSuiteCheck == SuiteCheck::Untested) {
        const bool both = offers(record.sSPBasic, kFpChannelPortsSuite, kFpChannelPortsSuiteVersion) &&
                          offers(record.sSPBasic, kFpBufferSuite, kFpBufferSuiteVersion);
        gSuiteCheck = both ? SuiteCheck::Passed : SuiteCheck::Failed;
        if (!both)
            throw host::HostResult{kFpHostCallFailedErr};
    }
    switch (selector) {
    case kFpSelectorParameters:
        if (call.loadParameters()) {
            // startLight shows the dialog only when it reads this flag back as 1.
            uint8_t flag = 1;
            call.withInstanceData(&flag, true, 1);
        }
        break;
    case kFpSelectorPrepare:
    case kFpSelectorContinue:
        call.loadParameters();
        break;
    case kFpSelectorStart:
        startLight(call);
        break;
    case kFpSelectorFinish:
        // Last-used values and scripting parameters are written only when the parameters loaded.
        if (call.loadParameters()) {
            call.storeLastUsed();
            call.writeScriptParameters();
        }
        break;
    default:
        break;
    }
}

void startLight(host::FilterCall& call)
{
    if (!call.loadParameters())
        return;
    const bool show = call.readScriptParameters();
    uint8_t flag = 0;
    // If the dialog is declined without an error of its own, that becomes a user cancel; if an
    // error was already set, the call returns and keeps it.
    if (call.withInstanceData(&flag, false, 0)) {
        bool accepted = true;
        if (flag == 1 && show)
            accepted = call.runDialog();
        call.withInstanceData(&flag, true, 0);
        if (!accepted) {
            // The request rectangles stay as they are.
            if (call.result() == kFpNoErr)
                throw host::HostResult{kFpUserCanceledErr};
            return;
        }
    }

    FilterRecord& record = call.record();
    // A depth of 16 gives 2 bytes per channel; any other depth gives 1.
    const int32_t bytesPerChannel = record.depth / 8 == 2 ? 2 : 1;
    host::PS_RenderDriver run(record, call.effect(), false);
    if (!run.image().suiteTransport())
        throw host::HostResult{kFpHostCallFailedErr};
    const bool completed = renderLightDocument(run, bytesPerChannel);
    // Parameters are replaced and the driver ended even after an abort, before the cancel is
    // thrown.
    call.replaceParameters();
    run.driver().end();
    if (!completed)
        throw host::HostResult{kFpUserCanceledErr};
}

fx::Rect firstLightTile(const host::FilterLayout& layout)
{
    // Sizes are floored at 1 and the sums are clamped to int32. Origin (0, 0) and a 256 x 256 tile
    // give {0, 0, 256, 256}.
    const int64_t top = layout.tileOrigin.y, left = layout.tileOrigin.x;
    return {layout.tileOrigin.y, layout.tileOrigin.x,
            clamp32(top + std::max(layout.tileHeight, 1), INT32_MIN, INT32_MAX),
            clamp32(left + std::max(layout.tileWidth, 1), INT32_MIN, INT32_MAX)};
}

fx::BandPlan planLightTiles(const host::FilterLayout& layout, fx::Point imageSize, const fx::Rect& firstInput)
{
    fx::BandPlan p;
    p.filterRect = layout.filterRect;
    const int32_t width = layout.filterRect.width(), height = layout.filterRect.height();
    // An empty filter rectangle or image returns a plan with only filterRect set.
    if (width <= 0 || height <= 0 || imageSize.x <= 0 || imageSize.y <= 0)
        return p;
    const fx::Rect first = firstLightTile(layout);
    if (firstInput == first) {
        // No border: the host's own tiles, across and down.
        p.tileWidth = std::max(layout.tileWidth, 1);
        p.tileHeight = std::max(layout.tileHeight, 1);
        // A 1000-pixel filter width with 256-pixel tiles gives 4 columns.
        p.columns = ceilDiv(width, p.tileWidth);
    } else {
        // An effect that answers a smaller rectangle still gets the whole tile.
        auto border = [](int64_t difference) { return clamp32(difference, 0, INT32_MAX); };
        // Each border is how far the input reaches past the first tile on that side, with
        // negatives taken as 0. Tile {0, 0, 256, 256} and input {-8, -8, 264, 264} give 8 on every
        // side.
        p.borders = {border(int64_t{first.top} - firstInput.top), border(int64_t{first.left} - firstInput.left),
                     border(int64_t{firstInput.bottom} - first.bottom), border(int64_t{firstInput.right} - first.right)};
        p.tileWidth = std::min(width, imageSize.x);
        p.tileHeight = std::min(std::max(layout.tileHeight, 1), imageSize.y);
        p.columns = 1;
    }
    p.rows = ceilDiv(height, p.tileHeight);
    // The padded size (tile plus borders, capped at the image) is what the buffers are allocated
    // with. A 256 tile with 8 + 8 borders gives 272.
    p.padded = {clamp32(int64_t{p.tileWidth} + p.borders.left + p.borders.right, 0, imageSize.x),
                clamp32(int64_t{p.tileHeight} + p.borders.top + p.borders.bottom, 0, imageSize.y)};
    return p;
}

bool renderLightDocument(host::PS_RenderDriver& run, int32_t bytesPerChannel)
{
    host::HostImage& image = run.image();
    FilterRecord& record = image.record();
    fx::RenderDriver& driver = run.driver();
    const fx::Point imageSize{record.imageSize.h, record.imageSize.v};
    driver.begin(imageSize.x, imageSize.y, bytesPerChannel == 2, false);

    const host::FilterLayout& layout = run.info().layout();
    const fx::BandPlan plan = planLightTiles(layout, imageSize, driver.inputRectFor(firstLightTile(layout)));
    const int32_t total = plan.count();
    // With no tiles nothing is allocated.
    if (total <= 0)
        return true;
    const fx::Rect padded{0, 0, plan.padded.y, plan.padded.x};
    // Both buffers are allocated once at the padded size; setRect narrows them to each band's
    // input.
    host::HostBufferPtr input = image.allocateRequired(padded, 4, bytesPerChannel, record.imageMode);
    host::HostBufferPtr output = image.allocateRequired(padded, 4, bytesPerChannel, record.imageMode);
    for (int32_t index = 0; index < total; ++index) {
        const fx::Rect band = plan.band(index);
        const fx::Rect in = plan.input(band);
        host::HostImage::setRect(*input, in);
        host::HostImage::setRect(*output, in);
        image.readRect(*input, in);
        // The output starts as a copy of the input, so an inactive driver leaves the pixels as
        // they were; a failed tile is cleared instead.
        host::HostImage::copy(*output, *input);
        if (driver.isActive() && !driver.renderOneTile(*input, *output, in, band, index, total))
            host::HostImage::clear(*output);
        // Only the band is written; the offset locates it inside the padded input.
        image.writeRect(*output, band, {band.left - in.left, band.top - in.top});
        if (record.progressProc)
            record.progressProc(index + 1, total);
        // Abort is checked after the tile is written, so a stopped run never leaves a tile half
        // done.
        if (record.abortProc && record.abortProc())
            return false;
    }
    return true;
}

} // namespace orvo::lighting
