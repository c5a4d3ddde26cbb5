#pragma once

// The range control's thin slider and the box that lays out its label, slider and text field.

#include <QWidget>

class QLabel;
class QLineEdit;

// A slider 9 pixels high: a three-line groove and a small thumb. The user's presses and drags set
// the value and emit valueChanged; setValue from code does not emit.
class RangeWidget : public QWidget {
    Q_OBJECT

public:
    explicit RangeWidget(QWidget* parent = nullptr);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int value() const { return value_; }
    void setRange(int minimum, int maximum);
    // Bounded to the range; repaints at once.
    void setValue(int value);

    // Usable track length: width - 8.
    int trackLength() const { return width() - 8; }
    // Thumb position: (value - min) / (max - min) x track length, truncated.
    int thumbPosition() const;
    // The value under x: min + (x - 4) / track length x (max - min), truncated and bounded.
    int valueAt(int x) const;
    bool hovered() const { return hover_; }

    QSize sizeHint() const override;

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
    bool dragging_ = false;
    bool hover_ = false;
};

// Label at the top left, text field at the top right, the slider across the full width below them.
class RangeContainer : public QWidget {
    Q_OBJECT

public:
    explicit RangeContainer(QWidget* parent = nullptr);
    // The three widgets, created as children of this box.
    void setParts(QLabel* label, RangeWidget* slider, QLineEdit* edit);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QLabel* label_ = nullptr;
    RangeWidget* slider_ = nullptr;
    QLineEdit* edit_ = nullptr;
};
