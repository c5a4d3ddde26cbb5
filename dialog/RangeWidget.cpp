/*
 * Provides a thin hand-painted horizontal slider and a container that places a label, the slider
 * and an edit. RangeWidget keeps its value clamped to its range and maps between values and x
 * positions along a track whose origin is 4 pixels in; a mouse press sets the value and starts a
 * drag, and moves during the drag emit valueChanged. Without a drag, moves only track whether the
 * pointer is over the thumb, which changes its fill. RangeContainer lays out its parts by hand on
 * every resize and does nothing until setParts has supplied all three.
 */
#include "dialog/RangeWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

// ---- RangeWidget ----

RangeWidget::RangeWidget(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(9);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RangeWidget::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    // The maximum is never below the minimum, and the current value is re-clamped into the new
    // range.
    maximum_ = std::max(minimum, maximum);
    setValue(value_);
    update();
}

void RangeWidget::setValue(int value)
{
    // Setting the value from code emits nothing; only the mouse handlers emit valueChanged. An
    // unchanged value skips the repaint.
    const int bounded = std::clamp(value, minimum_, maximum_);
    if (bounded == value_)
        return;
    value_ = bounded;
    repaint();
}

int RangeWidget::thumbPosition() const
{
    // Equal bounds put the thumb at the start and avoid dividing by zero.
    if (maximum_ == minimum_)
        return 0;
    // Range 0..100, value 25 and a track length of 200 give 0.25 * 200 = 50.
    return static_cast<int>(static_cast<double>(value_ - minimum_) / (maximum_ - minimum_) * trackLength());
}

int RangeWidget::valueAt(int x) const
{
    const int length = trackLength();
    if (length <= 0)
        return minimum_;
    // x is taken relative to 4, the thumb's tip offset. With range 0..100 and a length of 200, x =
    // 104 gives 50; the result is clamped, then truncated.
    const double v = minimum_ + static_cast<double>(x - 4) / length * (static_cast<double>(maximum_) - minimum_);
    return static_cast<int>(std::clamp(v, static_cast<double>(minimum_), static_cast<double>(maximum_)));
}

QSize RangeWidget::sizeHint() const
{
    return {200, 9};
}

void RangeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const int w = width();
    // The groove.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(3, 2, 3, 0);
    p.drawLine(3, 0, w - 5, 0);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(4, 2, w - 4, 2);
    p.drawLine(w - 4, 2, w - 4, 0);
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(4, 1, w - 5, 1);
    // The thumb.
    const int t = thumbPosition();
    // The thumb is 8 pixels wide with its tip at t + 4, y = 2, and its base at y = 7.
    const QPolygon thumb({QPoint(t + 4, 2), QPoint(t + 8, 6), QPoint(t + 8, 7), QPoint(t, 7), QPoint(t, 6)});
    const QColor fill = !isEnabled() ? pal.color(QPalette::Window)
                        : hover_     ? pal.color(QPalette::Light)
                                     : pal.color(QPalette::Midlight);
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(fill);
    p.drawPolygon(thumb);
    if (isEnabled()) {
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(t + 4, 3, t + 1, 6);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(t + 5, 4, t + 7, 6);
    }
}

void RangeWidget::mousePressEvent(QMouseEvent* event)
{
    const int v = valueAt(event->position().toPoint().x());
    setValue(v);
    // A press emits even when the value has not changed; a drag emits only on a change.
    emit valueChanged(value_);
    dragging_ = true;
}

void RangeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        const int v = valueAt(at.x());
        if (v != value_) {
            setValue(v);
            emit valueChanged(value_);
        }
        return;
    }
    const int t = thumbPosition();
    // The hover area is the thumb's bounding box: x from t to t + 8, y from 2 to 7.
    const bool over = at.x() >= t && at.x() <= t + 8 && at.y() >= 2 && at.y() <= 7;
    if (over != hover_) {
        hover_ = over;
        update();
    }
}

void RangeWidget::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

void RangeWidget::leaveEvent(QEvent*)
{
    hover_ = false;
    update();
}

// ---- RangeContainer ----

RangeContainer::RangeContainer(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RangeContainer::setParts(QLabel* label, RangeWidget* slider, QLineEdit* edit)
{
    label_ = label;
    slider_ = slider;
    edit_ = edit;
    setMinimumHeight(sizeHint().height());
    place();
}

QSize RangeContainer::sizeHint() const
{
    if (!slider_ || !edit_)
        return QWidget::sizeHint();
    // Two rows: the edit's height, then the slider's height, with a 1-pixel gap between them.
    return {slider_->sizeHint().width(), edit_->height() + slider_->height() + 1};
}

void RangeContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void RangeContainer::place()
{
    if (!label_ || !slider_ || !edit_)
        return;
    label_->setGeometry(QRect(QPoint(0, 0), label_->sizeHint()));
    // The label sits at the top left and the edit at the top right, 3 pixels in from the edge; the
    // slider spans the full width below the edit.
    edit_->move(width() - edit_->width() - 3, 0);
    slider_->setGeometry(0, edit_->height() + 1, width(), slider_->height());
}
