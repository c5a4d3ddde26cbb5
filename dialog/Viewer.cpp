/*
 * Renders the effect into a host buffer the size of the widget and paints it, with point handles,
 * over the window background. The zoom and pan live in zoom_ and view_, the scaled image's
 * rectangle in widget coordinates; setZoom is the one place both change, and the zoom slots and
 * panning all go through it. A paint first matches the buffer to the widget size, renders only
 * when needsRender_ is set, and then copies the visible part into a QImage. A press either selects
 * and drags a handle, which writes its point parameter and requests a render, or starts a pan;
 * busy_ holds during both, and the release clears it and requests a render.
 */
#include "dialog/Viewer.h"

#include "dialog/Controls.h"
#include "framework/Parameter.h"
#include "host/FilterCall.h"
#include "host/PSRenderInfo.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

using orvo::host::HostPixelBuffer;

Viewer::Viewer(QWidget* parent, orvo::host::FilterCall& call, orvo::host::PS_RenderDriver& driver)
    : QWidget(parent), call_(call), driver_(driver)
{
    setObjectName(QStringLiteral("viewer"));
    // Both attributes rely on paintEvent covering every pixel itself: the background around the
    // image and the image inside it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Move events then arrive without a button held, which the hover highlight and the cursor
    // changes need.
    setMouseTracking(true);
    const fx::Rect bounds = driver_.image().imageBounds();
    imageWidth_ = bounds.width();
    imageHeight_ = bounds.height();
}

Viewer::~Viewer() = default;

void Viewer::addPointControl(PointControl* control)
{
    handles_.append(control);
}

void Viewer::requestRender()
{
    needsRender_ = true;
    update();
}

QPointF Viewer::widgetToImage(QPointF widget) const
{
    // zoom_ stays 0 until the first setZoom, so this guards the division and yields the origin.
    if (!(zoom_ > 0.0f))
        return {};
    return {(widget.x() - view_.left()) / zoom_, (widget.y() - view_.top()) / zoom_};
}

QPointF Viewer::imageToWidget(QPointF image) const
{
    return {view_.left() + image.x() * zoom_, view_.top() + image.y() * zoom_};
}

void Viewer::setZoom(QPointF anchorImage, QPointF anchorWidget, float zoom, bool force)
{
    // Example: image 2000 x 1000, widget 800 x 600, zoom 0.5 gives scaled 1000 x 500 and canvas
    // 1000 x 600. With the image centre (1000, 500) anchored at the widget centre (400, 300), x
    // gives offset 0, scroll clamp(0 - (400 - 500), 0, 200) = 100, left -100; y gives offset 50,
    // scroll range 0..0, top 50.
    zoom = std::clamp(zoom, 0.01f, 1.0f);
    const float scaledW = static_cast<float>(imageWidth_) * zoom;
    const float scaledH = static_cast<float>(imageHeight_) * zoom;
    const int canvasW = std::max(static_cast<int>(scaledW), width());
    const int canvasH = std::max(static_cast<int>(scaledH), height());
    // Per axis: the canvas centres the scaled image; the scroll brings the anchor under the widget
    // anchor, within the canvas.
    auto origin = [zoom](float scaled, int canvas, int widget, double anchorW, double anchorI) {
        const double offset = (canvas - scaled) * 0.5;
        const double scroll = std::clamp(offset - (anchorW - anchorI * zoom), 0.0, static_cast<double>(canvas - widget));
        return static_cast<int>(std::lround(offset - scroll));
    };
    const QRect view(origin(scaledW, canvasW, width(), anchorWidget.x(), anchorImage.x()),
                     origin(scaledH, canvasH, height(), anchorWidget.y(), anchorImage.y()),
                     static_cast<int>(scaledW), static_cast<int>(scaledH));
    // Compared before zoom_ is overwritten so that zoomChanged is emitted only on a real change.
    const bool zoomChangedNow = zoom != zoom_;
    // force renders again even when neither the zoom nor the view moved.
    if (view == view_ && !force && !zoomChangedNow)
        return;
    view_ = view;
    zoom_ = zoom;
    if (zoomChangedNow)
        emit zoomChanged(zoom_);
    needsRender_ = true;
    update();
}

void Viewer::setCentredZoom(float zoom)
{
    // The clamped request is compared, so asking for a zoom beyond the limits while already at
    // that limit does nothing.
    if (std::clamp(zoom, 0.01f, 1.0f) == zoom_)
        return;
    setZoom(QPointF(imageWidth_ / 2.0, imageHeight_ / 2.0), widgetCentre(), zoom, false);
}

void Viewer::zoomIn()
{
    const float zoom = std::clamp(zoom_ * 1.25f, 0.01f, 1.0f);
    if (zoom == zoom_)
        return;
    const QPointF centre = widgetCentre();
    setZoom(widgetToImage(centre), centre, zoom, false);
}

void Viewer::zoomOut()
{
    if (imageWidth_ <= 0 || imageHeight_ <= 0)
        return;
    // Example: widget 800 x 600, image 4000 x 3000, zoom 0.1 becomes 0.08, and 320 < 400 wide, so
    // zoom = min(300 / 3000, 400 / 4000) = 0.1 and the call returns unchanged.
    float zoom = std::max(zoom_ * 0.8f, 0.01f);
    // Never smaller than half the view in either direction.
    const float halfW = static_cast<float>(width()) / 2.0f;
    const float halfH = static_cast<float>(height()) / 2.0f;
    if (static_cast<float>(imageWidth_) * zoom < halfW || static_cast<float>(imageHeight_) * zoom < halfH)
        zoom = std::min(halfH / static_cast<float>(imageHeight_), halfW / static_cast<float>(imageWidth_));
    zoom = std::clamp(zoom, 0.01f, 1.0f);
    if (zoom == zoom_)
        return;
    const QPointF centre = widgetCentre();
    setZoom(widgetToImage(centre), centre, zoom, false);
}

void Viewer::zoomToFit()
{
    if (imageWidth_ <= 0 || imageHeight_ <= 0)
        return;
    // Leaves 10 pixels of margin in each direction around the fitted image.
    setCentredZoom(std::min(static_cast<float>(width() - 10) / static_cast<float>(imageWidth_),
                            static_cast<float>(height() - 10) / static_cast<float>(imageHeight_)));
}

void Viewer::zoom100()
{
    setCentredZoom(1.0f);
}

bool Viewer::handleEnabled(int i) const
{
    return handles_[i]->parameter()->enabled();
}

QPoint Viewer::handlePosition(int i) const
{
    const fx::Parameter* p = handles_[i]->parameter();
    // A point's coordinates are centred fractions: -0.5 and 0.5 are the image edges, 0 its centre.
    const QPointF at = imageToWidget(QPointF((p->point.current[0] + 0.5) * imageWidth_,
                                             (p->point.current[1] + 0.5) * imageHeight_));
    return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
}

int Viewer::handleAt(QPoint widget) const
{
    for (int i = 0; i < handles_.size(); ++i) {
        if (!handleEnabled(i))
            continue;
        const QPoint h = handlePosition(i);
        // The hit box is the 11 x 11 square drawn in paintEvent; the first registered handle that
        // matches wins.
        if (std::abs(widget.x() - h.x()) <= 5 && std::abs(widget.y() - h.y()) <= 5)
            return i;
    }
    return -1;
}

void Viewer::ensureBuffer()
{
    // A new buffer is allocated only when the widget size changed or the previous allocation
    // failed.
    if (buffer_ && bufferSize_ == size())
        return;
    buffer_.reset();
    bufferSize_ = size();
    if (width() <= 0 || height() <= 0)
        return;
    orvo::host::HostImage& image = driver_.image();
    // The preview is 8-bit: a 16-bit document's mode becomes plain RGB.
    const int16_t mode = call_.record().imageMode == kFpModeRGB48 ? static_cast<int16_t>(kFpModeRGB) : call_.record().imageMode;
    try {
        // The buffer covers the whole widget, one plane per channel and 1 byte per channel, in the
        // mode chosen above.
        buffer_ = image.allocate(fx::Rect{0, 0, height(), width()}, image.channelCount(), 1, mode);
    } catch (...) {
        buffer_.reset();  // no buffer: nothing is drawn
    }
}

void Viewer::render()
{
    const QRect visible = view_ & rect();
    if (!buffer_ || visible.isEmpty() || !(zoom_ > 0.0f))
        return;
    // The visible part in scaled-image coordinates; renderPreview receives it with exclusive
    // bottom and right edges, hence the + 1.
    const QRect scaled = visible.translated(-view_.topLeft());
    // The wait cursor is shown only for renders outside a drag or a pan.
    const bool showWait = !busy_;
    if (showWait)
        QApplication::setOverrideCursor(waitCursor_);
    driver_.renderPreview(fx::Rect{scaled.top(), scaled.left(), scaled.bottom() + 1, scaled.right() + 1}, zoom_,
                          *buffer_, busy_);
    if (showWait)
        QApplication::restoreOverrideCursor();
    ++renders_;
    lastNoBorder_ = busy_;
}

void Viewer::paintEvent(QPaintEvent*)
{
    ensureBuffer();
    if (needsRender_) {
        render();
        // Cleared even when render returned early with no buffer, no visible part or zoom 0.
        needsRender_ = false;
    }
    QPainter painter(this);
    const QRect visible = view_ & rect();
    // Around the image: the background.
    const QRegion around = QRegion(rect()).subtracted(QRegion(visible));
    for (const QRect& r : around)
        painter.fillRect(r, palette().color(QPalette::Window));
    if (!buffer_ || visible.isEmpty())
        return;
    // The buffer's pixels are R, G, B and a fourth byte that is not image data.
    QImage picture(visible.size(), QImage::Format_RGB32);
    // Row y of the buffer is painted as row y of the visible rectangle.
    for (int y = 0; y < visible.height(); ++y) {
        const uint8_t* src = buffer_->row(y);
        auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < visible.width(); ++x, src += buffer_->pixelBytes)
            dst[x] = qRgb(src[0], src[1], src[2]);
    }
    painter.drawImage(visible.topLeft(), picture);
    // Point handles: black, then white (red when selected), then black, 11 x 11 pixels.
    for (int i = 0; i < handles_.size(); ++i) {
        if (!handleEnabled(i))
            continue;
        const QPoint h = handlePosition(i);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        painter.drawRect(h.x() - 5, h.y() - 5, 10, 10);
        // selected_ also follows the hovered handle, so the handle under the mouse is drawn red
        // too.
        painter.setPen(i == selected_ ? Qt::red : Qt::white);
        painter.drawRect(h.x() - 4, h.y() - 4, 8, 8);
        painter.setPen(Qt::black);
        painter.drawRect(h.x() - 3, h.y() - 3, 6, 6);
    }
}

void Viewer::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int hit = handleAt(at);
    if (hit >= 0) {
        selected_ = hit;
        // A shift-click selects the handle without starting a drag.
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            dragging_ = true;
            busy_ = true;
        }
        update();
        return;
    }
    selected_ = -1;
    // The image point under the press; each move calls setZoom to keep it under the cursor.
    panAnchor_ = widgetToImage(at);
    panning_ = true;
    busy_ = true;
}

void Viewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (dragging_ && selected_ >= 0) {
        PointControl* control = handles_[selected_];
        const QPointF image = widgetToImage(at);
        // The inverse of handlePosition: widget position to a centred fraction of the image size.
        control->parameter()->point.current[0] = image.x() / imageWidth_ - 0.5;
        control->parameter()->point.current[1] = image.y() / imageHeight_ - 0.5;
        control->updateDisplay();
        requestRender();
        return;
    }
    if (panning_) {
        setZoom(panAnchor_, at, zoom_, false);
        return;
    }
    const int hit = handleAt(at);
    if (hit != selected_) {
        selected_ = hit;
        update();
    }
    // The pan cursor appears only when the scaled image is larger than the widget in some
    // direction.
    if (hit >= 0)
        setCursor(handCursor_);
    else if (view_.width() > width() || view_.height() > height())
        setCursor(panCursor_);
    else
        unsetCursor();
}

void Viewer::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    panning_ = false;
    busy_ = false;
    // With busy_ now false the render that follows is a full one, borders included.
    requestRender();
}

void Viewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the buffer follows the new size here; view_ is not recomputed.
    ensureBuffer();
}
