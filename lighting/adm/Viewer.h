#pragma once

// The lighting dialog's preview: a user item that shows the document rendered at zoom z, lets the
// user pan it and drag the point parameters' handles.

#include "host/HostImage.h"
#include "lighting/adm/PSDriver.h"

#include <functional>
#include <vector>

namespace orvo::host { class PS_RenderDriver; }

namespace orvo::lighting::ADM {

class Viewer final : public User {
public:
    Viewer(Dialog& dialog, int32_t id, const FpADMRect& rect, FilterRecord& record, host::PS_RenderDriver& preview);
    ~Viewer() override;

    float zoom() const { return zoom_; }
    // The scaled image's top-left in view coordinates (negative when it is larger than the view).
    FpADMPoint origin() const { return origin_; }
    int32_t viewWidth() const { return viewWidth_; }
    int32_t viewHeight() const { return viewHeight_; }

    // z = min(1, z x 1.25) about the view centre.
    void zoomIn();
    // z = max(0.01, z x 0.8), never below the zoom at which the image fills half of the view (and
    // never up to it either: a zoom already below stays).
    void zoomOut();
    // The whole image with 5 pixels to spare on each side (at most 1:1).
    void zoomToFit();
    // 1:1, centred.
    void zoom100();
    // Renders again at the next draw.
    void requestRender();

    void addHandle(PSDriver::PointControl* control) { handles_.push_back(control); }
    // Called after a handle moved the point (the dialog redisplays the control and renders).
    std::function<void(PSDriver::PointControl*)> handleMoved;
    // Called after every zoom change.
    std::function<void(float)> zoomChanged;

    // The handle's centre in view coordinates.
    FpADMPoint handleCentre(const PSDriver::PointControl& control) const;
    // Moves the control's point to the view position (the press or drag of a handle).
    void moveHandleTo(PSDriver::PointControl& control, FpADMPoint at);

protected:
    void draw(FpADMDrawerRef drawer) override;
    bool track(FpADMTrackerRef tracker) override;

private:
    void setZoom(float zoom, float centreX, float centreY);
    void place();
    PSDriver::PointControl* handleAt(FpADMPoint at) const;
    bool renderVisible();

    FilterRecord& record_;
    host::PS_RenderDriver& preview_;
    int32_t viewWidth_;
    int32_t viewHeight_;
    int32_t imageWidth_;
    int32_t imageHeight_;
    float zoom_ = 1.0f;
    FpADMPoint origin_{0, 0};
    host::HostBufferPtr buffer_;
    bool stale_ = true;
    fx::Rect shown_;            // the part of the scaled image in the buffer
    std::vector<PSDriver::PointControl*> handles_;
    PSDriver::PointControl* dragging_ = nullptr;
    PSDriver::PointControl* hover_ = nullptr;
    bool panning_ = false;
    FpADMPoint last_{0, 0};
};

} // namespace orvo::lighting::ADM
