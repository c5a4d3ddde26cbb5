#pragma once

// The dialog's live preview: the effect applied to the visible part of the document at a zoom
// between 1% and 100%, panned with the mouse, with a handle for every enabled Point parameter.
// Every repaint that needs it renders through the preview path of the bridge (renderPreview);
// while the user drags or pans the effect's border request is skipped, and the release renders in
// full.

#include "host/HostImage.h"

#include <QCursor>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QWidget>

class PointControl;

namespace orvo::host {
class FilterCall;
class PS_RenderDriver;
} // namespace orvo::host

class Viewer : public QWidget {
    Q_OBJECT

public:
    Viewer(QWidget* parent, orvo::host::FilterCall& call, orvo::host::PS_RenderDriver& driver);
    ~Viewer() override;

    // Registers a Point control: its parameter gets a handle in the preview.
    void addPointControl(PointControl* control);
    // A parameter changed: render again at the next repaint.
    void requestRender();

    float zoom() const { return zoom_; }
    // Where the scaled image lies in widget coordinates (its visible part is the intersection with
    // the widget).
    QRect viewRect() const { return view_; }
    int imageWidth() const { return imageWidth_; }
    int imageHeight() const { return imageHeight_; }
    bool busy() const { return busy_; }
    bool needsRender() const { return needsRender_; }
    int selectedHandle() const { return selected_; }
    int handleCount() const { return static_cast<int>(handles_.size()); }
    int renderCount() const { return renders_; }
    bool lastRenderSkippedBorders() const { return lastNoBorder_; }

    // Zoom clamped to [0.01, 1.0]; anchorImage (image pixels) lands under anchorWidget, as far as
    // the canvas allows. Emits zoomChanged when the zoom changes.
    void setZoom(QPointF anchorImage, QPointF anchorWidget, float zoom, bool force);
    QPointF widgetToImage(QPointF widget) const;
    QPointF imageToWidget(QPointF image) const;
    // The widget position of the handle of registered control i.
    QPoint handlePosition(int i) const;

public slots:
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoom100();

signals:
    void pointChanged();
    void zoomChanged(float zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCentredZoom(float zoom);
    void ensureBuffer();
    void render();
    int handleAt(QPoint widget) const;
    bool handleEnabled(int i) const;
    QPointF widgetCentre() const { return {width() / 2.0, height() / 2.0}; }

    orvo::host::FilterCall& call_;
    orvo::host::PS_RenderDriver& driver_;
    orvo::host::HostBufferPtr buffer_;
    QSize bufferSize_;
    QList<PointControl*> handles_;
    int selected_ = -1;
    bool dragging_ = false;
    bool panning_ = false;
    bool busy_ = false;
    bool needsRender_ = true;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    float zoom_ = 0.0f;
    QRect view_;
    QPointF panAnchor_;
    int renders_ = 0;
    bool lastNoBorder_ = false;
    QCursor handCursor_{Qt::PointingHandCursor};
    QCursor panCursor_{Qt::SizeAllCursor};
    QCursor waitCursor_{Qt::WaitCursor};
};
