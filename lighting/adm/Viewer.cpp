/*
 * Shows the document rendered at zoom_ in a user item, lets the user pan it and drags
 * point-parameter handles over it. Each zoom or pan change updates zoom_ and origin_ (the scaled
 * image's top-left in view coordinates), calls place() to centre or clamp that origin, then
 * requestRender() marks the picture stale. The next draw() renders the visible part into a
 * view-sized buffer, fills grey bands around it, hands it to the host's displayPixels and frames
 * each handle. track() turns mouse actions into handle drags, panning, hover colour and cursor
 * choice.
 */
#include "lighting/adm/Viewer.h"

#include "host/PSRenderInfo.h"

#include <algorithm>
#include <cmath>

namespace orvo::lighting::ADM {

namespace {

// Every zoom change (setZoom, zoomToFit) is clamped to this range.
constexpr float kMinZoom = 0.01f;
constexpr float kMaxZoom = 1.0f;
// Shared by the drawn frames and by the hit test in handleAt, so a handle is grabbed where it is
// drawn.
constexpr int32_t kHandleHalf = 5;  // handles are 10 x 10

const FpADMRGBColor kBackground = kMidGrey;
const FpADMRGBColor kHandleDark = kBlack;
const FpADMRGBColor kHandleLight = kWhite;
const FpADMRGBColor kHandleHot{kFullComponent, 0xC000, 0};  // orange: full red, three quarters green

// Truncates toward zero: 1000 pixels at zoom 0.333 gives 333, and 50 pixels at 0.01 gives 0.
int32_t scaledSize(int32_t size, float zoom) { return static_cast<int32_t>(static_cast<float>(size) * zoom); }

} // namespace

// The image size is floored at 1 so the divisions in zoomOut, zoomToFit and moveHandleTo never
// divide by zero; place() then positions the image for the starting zoom of 1.
Viewer::Viewer(Dialog& dialog, int32_t id, const FpADMRect& rect, FilterRecord& record, host::PS_RenderDriver& preview)
    : User(dialog, id, rect), record_(record), preview_(preview), viewWidth_(rect.right - rect.left),
      viewHeight_(rect.bottom - rect.top), imageWidth_(std::max<int32_t>(record.imageSize.h, 1)),
      imageHeight_(std::max<int32_t>(record.imageSize.v, 1))
{
    place();
}

Viewer::~Viewer() = default;

void Viewer::place()
{
    // An axis that fits is centred (view 400, scaled 300 gives 50); a larger one is clamped to
    // view - scaled .. 0 so no gap shows at either edge (view 400, scaled 1000, origin -700 gives
    // -600).
    auto axis = [](int32_t origin, int32_t view, int32_t scaled) {
        if (scaled <= view)
            return (view - scaled) / 2;
        return std::clamp(origin, view - scaled, 0);
    };
    origin_.h = axis(origin_.h, viewWidth_, scaledSize(imageWidth_, zoom_));
    origin_.v = axis(origin_.v, viewHeight_, scaledSize(imageHeight_, zoom_));
}

void Viewer::setZoom(float zoom, float centreX, float centreY)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // The image point under the centre stays there.
    const float imageX = (centreX - static_cast<float>(origin_.h)) / zoom_;
    const float imageY = (centreY - static_cast<float>(origin_.v)) / zoom_;
    zoom_ = zoom;
    origin_.h = static_cast<int32_t>(std::floor(centreX - imageX * zoom_));
    origin_.v = static_cast<int32_t>(std::floor(centreY - imageY * zoom_));
    // place() may move the origin off the anchor when the image fits or would leave a gap.
    place();
    requestRender();
    if (zoomChanged)
        zoomChanged(zoom_);
}

void Viewer::zoomIn()
{
    setZoom(std::min(kMaxZoom, zoom_ * 1.25f), viewWidth_ / 2.0f, viewHeight_ / 2.0f);
}

void Viewer::zoomOut()
{
    // half is the zoom at which the tighter axis fills half the view. View 400 x 300 and image
    // 2000 x 1000 give half = min(0.1, 0.15) = 0.1, so 0.11 steps to 0.088 and is raised to 0.1.
    float z = std::max(kMinZoom, zoom_ * 0.8f);
    const float half = std::min(static_cast<float>(viewWidth_) / 2.0f / static_cast<float>(imageWidth_),
                                static_cast<float>(viewHeight_) / 2.0f / static_cast<float>(imageHeight_));
    if (z < half)
        z = std::min(half, zoom_);
    setZoom(z, viewWidth_ / 2.0f, viewHeight_ / 2.0f);
}

void Viewer::zoomToFit()
{
    // Example: view 410 x 310 and image 800 x 600 give min(0.5, 0.5) = 0.5. This sets zoom_
    // directly, so there is no anchor point and place() decides the origin.
    const float fit = std::min(static_cast<float>(viewWidth_ - 10) / static_cast<float>(imageWidth_),
                               static_cast<float>(viewHeight_ - 10) / static_cast<float>(imageHeight_));
    zoom_ = std::clamp(fit, kMinZoom, kMaxZoom);
    place();
    requestRender();
    if (zoomChanged)
        zoomChanged(zoom_);
}

void Viewer::zoom100()
{
    zoom_ = 1.0f;
    // The centred origin already lies within place()'s clamp range, so place() keeps it.
    origin_ = {(viewWidth_ - imageWidth_) / 2, (viewHeight_ - imageHeight_) / 2};
    place();
    requestRender();
    if (zoomChanged)
        zoomChanged(zoom_);
}

void Viewer::requestRender()
{
    // draw() checks this flag and re-renders only when it is set.
    stale_ = true;
    invalidate();
}

bool Viewer::renderVisible()
{
    // shown_ is the scaled image clipped to the view, in scaled-image coordinates (top, left,
    // bottom, right). Origin (-100, 50), view 400 x 300 and scaled 1000 x 200 give {0, 100, 200,
    // 500}.
    const int32_t sw = scaledSize(imageWidth_, zoom_), sh = scaledSize(imageHeight_, zoom_);
    shown_ = {std::max(0, -origin_.v), std::max(0, -origin_.h), std::min(sh, viewHeight_ - origin_.v),
              std::min(sw, viewWidth_ - origin_.h)};
    // Empty when the scaled size rounds to 0, as a 50-pixel width does at zoom 0.01.
    if (shown_.empty())
        return false;
    if (!buffer_) {
        // Allocated once at the full view size (4 one-byte channels) and reused; setRect below
        // narrows it to shown_ for each render.
        buffer_ = preview_.image().allocate({0, 0, viewHeight_, viewWidth_}, 4, 1, kFpModeRGB);
        if (!buffer_)
            return false;
    }
    host::HostImage::setRect(*buffer_, {0, 0, shown_.height(), shown_.width()});
    // A failed render leaves the buffer cleared: the preview shows black rather than stale pixels.
    preview_.renderPreview(shown_, zoom_, *buffer_, false);
    return true;
}

void Viewer::draw(FpADMDrawerRef drawer)
{
    const FpADMDrawerSuite3& d = *suites().drawer;
    // Without a new render, the last buffer is reused. stale_ is cleared even when renderVisible
    // fails, so the next try waits for the next requestRender.
    const bool have = stale_ ? renderVisible() : (buffer_ && !shown_.empty());
    stale_ = false;

    // The background around the image.
    d.setRGBColor(drawer, &kBackground);
    // With nothing rendered the zero rectangle leaves only the second band non-empty, and it
    // covers the whole view in grey.
    const FpADMRect image = have ? FpADMRect{origin_.h + shown_.left, origin_.v + shown_.top,
                                             origin_.h + shown_.right, origin_.v + shown_.bottom}
                                 : FpADMRect{0, 0, 0, 0};
    // Top, bottom, left and right strips around the image, as left, top, right, bottom; strips of
    // zero size are skipped.
    const FpADMRect bands[] = {{0, 0, viewWidth_, image.top},
                               {0, image.bottom, viewWidth_, viewHeight_},
                               {0, image.top, image.left, image.bottom},
                               {image.right, image.top, viewWidth_, image.bottom}};
    for (const FpADMRect& band : bands)
        if (band.right > band.left && band.bottom > band.top)
            d.fillRect(drawer, &band);

    // The map describes the buffer as interleaved RGB with 4 bytes per pixel, drawn with its
    // top-left at the image rectangle's corner.
    if (have && record_.displayPixels) {
        FpPixelMap map{};
        map.version = 1;
        map.bounds = {0, 0, buffer_->rect.height(), buffer_->rect.width()};
        map.imageMode = kFpModeRGB;
        map.rowBytes = buffer_->rowBytes;
        map.colBytes = 4;
        map.planeBytes = 1;
        map.baseAddr = buffer_->data;
        record_.displayPixels(&map, &map.bounds, image.top, image.left, d.getPortRef(drawer));
    }

    // Handles are drawn in the order they were added, so a later one lies on top; handleAt
    // searches in reverse to pick that one.
    for (PSDriver::PointControl* control : handles_) {
        if (!control->shown() || !control->parameter().enabled())
            continue;
        const FpADMPoint c = handleCentre(*control);
        // Three nested frames, each 1 pixel further in; the middle one turns orange while the
        // handle is hovered or dragged.
        const FpADMRect frames[] = {{c.h - kHandleHalf, c.v - kHandleHalf, c.h + kHandleHalf, c.v + kHandleHalf},
                                    {c.h - kHandleHalf + 1, c.v - kHandleHalf + 1, c.h + kHandleHalf - 1, c.v + kHandleHalf - 1},
                                    {c.h - kHandleHalf + 2, c.v - kHandleHalf + 2, c.h + kHandleHalf - 2, c.v + kHandleHalf - 2}};
        const FpADMRGBColor* colors[] = {&kHandleDark, control == hover_ || control == dragging_ ? &kHandleHot : &kHandleLight,
                                         &kHandleDark};
        for (int i = 0; i < 3; ++i) {
            d.setRGBColor(drawer, colors[i]);
            d.frameRect(drawer, &frames[i]);
        }
    }
}

FpADMPoint Viewer::handleCentre(const PSDriver::PointControl& control) const
{
    // A point is stored as a fraction of the image size centred on 0 (-0.5 is the left edge).
    // Value 0, width 800, zoom 0.5 and origin 10 give 10 + 400 x 0.5 = 210.
    const fx::Parameter& p = const_cast<PSDriver::PointControl&>(control).parameter();
    auto axis = [this](double value, int32_t size, int32_t origin) {
        const double v = origin + (value + 0.5) * size * static_cast<double>(zoom_);
        // Points far outside (or not numbers) sit at the view's edge.
        return static_cast<int32_t>(std::floor(std::clamp(std::isnan(v) ? 0.0 : v, -1e6, 1e6)));
    };
    return {axis(p.point.current[0], imageWidth_, origin_.h), axis(p.point.current[1], imageHeight_, origin_.v)};
}

void Viewer::moveHandleTo(PSDriver::PointControl& control, FpADMPoint at)
{
    // The image pixel under the mouse, kept inside the image.
    const auto pixel = [this](int32_t view, int32_t origin, int32_t size) {
        // Inverse of handleCentre: view 210, origin 10 and zoom 0.5 give pixel 400, and 400 / 800
        // - 0.5 = 0.
        const double x = std::floor((view - origin) / static_cast<double>(zoom_));
        return std::clamp(x, 0.0, static_cast<double>(size));
    };
    fx::Parameter& p = control.parameter();
    p.point.current[0] = pixel(at.h, origin_.h, imageWidth_) / imageWidth_ - 0.5;
    p.point.current[1] = pixel(at.v, origin_.v, imageHeight_) / imageHeight_ - 0.5;
    if (handleMoved)
        handleMoved(&control);
}

PSDriver::PointControl* Viewer::handleAt(FpADMPoint at) const
{
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) {
        PSDriver::PointControl* control = *it;
        if (!control->shown() || !control->parameter().enabled())
            continue;
        const FpADMPoint c = handleCentre(*control);
        if (std::abs(at.h - c.h) <= kHandleHalf && std::abs(at.v - c.v) <= kHandleHalf)
            return control;
    }
    return nullptr;
}

bool Viewer::track(FpADMTrackerRef tracker)
{
    const FpADMTrackerSuite1& t = *suites().tracker;
    FpADMPoint at{};
    t.getPoint(tracker, &at);
    switch (t.getAction(tracker)) {
    // A press on a handle grabs it; a press anywhere else starts panning. last_ is the anchor for
    // pan deltas.
    case kFpADMButtonDown:
        dragging_ = handleAt(at);
        panning_ = dragging_ == nullptr;
        last_ = at;
        invalidate();
        break;
    case kFpADMMouseDrag:
        if (dragging_) {
            moveHandleTo(*dragging_, at);
        } else if (panning_) {
            // The pan moves by the change since the last drag event; place() then stops the image
            // at the edges, and an image that fits stays centred.
            origin_.h += at.h - last_.h;
            origin_.v += at.v - last_.v;
            last_ = at;
            place();
            requestRender();
        }
        break;
    // The redraw drops the hot colour from the released handle.
    case kFpADMButtonUp:
        dragging_ = nullptr;
        panning_ = false;
        invalidate();
        break;
    default: {
        PSDriver::PointControl* over = handleAt(at);
        if (over != hover_) {
            hover_ = over;
            invalidate();
        }
        // The hand cursor shows that panning can move the image, which is only possible when it is
        // larger than the view on some axis.
        const bool larger = scaledSize(imageWidth_, zoom_) > viewWidth_ || scaledSize(imageHeight_, zoom_) > viewHeight_;
        suite().setCursorID(ref(), over ? kFpADMCrossCursor : larger ? kFpADMHandCursor : kFpADMArrowCursor);
        break;
    }
    }
    // Every tracker action is reported as handled.
    return true;
}

} // namespace orvo::lighting::ADM
