#pragma once

// One control per visible parameter. A control owns a small group of widgets, writes the user's
// input straight into its parameter record, emits changed(), and can show the record's value again,
// reset it to the default, and show, hide, enable or disable itself. Labels are the records' labels.

#include "framework/Parameter.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QObject>
#include <QRadioButton>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RangeContainer;
class RangeWidget;

class psControl : public QObject {
    Q_OBJECT

public:
    explicit psControl(fx::Parameter* parameter, QObject* parent = nullptr);

    fx::Parameter* parameter() const { return parameter_; }

    // current := default (an image file: none), then the display.
    virtual void resetToDefault();
    // Shows the record's current value without emitting changed().
    virtual void updateDisplay() = 0;
    // The top widget's size hint, (0, 0) without one.
    virtual QSize sizeHint() const;
    // The widget that stands for the control in layouts.
    virtual QWidget* topWidget() const = 0;
    virtual void show();
    virtual void hide();
    void setEnabled(bool on);

signals:
    void changed();

protected:
    fx::Parameter* parameter_;
};

// A slider over the range (scaled as fx::RangeMapping says) and a text field.
class RangeControl : public psControl {
    Q_OBJECT

public:
    RangeControl(fx::Parameter* parameter, QWidget* parent);
    void updateDisplay() override;
    QWidget* topWidget() const override;

    RangeWidget* slider() const { return slider_; }
    QLineEdit* edit() const { return edit_; }
    QLabel* label() const { return label_; }

private slots:
    void valueChanged(int position);
    void textChanged();

private:
    void showText();
    RangeContainer* box_;
    QLabel* label_;
    RangeWidget* slider_;
    QLineEdit* edit_;
};

class BooleanControl : public psControl {
    Q_OBJECT

public:
    BooleanControl(fx::Parameter* parameter, QWidget* parent);
    void updateDisplay() override;
    QWidget* topWidget() const override;
    QCheckBox* box() const { return box_; }

private slots:
    void buttonChanged();

private:
    QCheckBox* box_;
};

class ListControl : public psControl {
    Q_OBJECT

public:
    ListControl(fx::Parameter* parameter, QWidget* parent);
    void updateDisplay() override;
    QWidget* topWidget() const override;
    QComboBox* combo() const { return combo_; }

private slots:
    void activated(int index);

private:
    QWidget* box_;
    QComboBox* combo_;
};

// A button filled with its colour; a click opens the colour dialog.
class ColorButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorButton(QWidget* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;

signals:
    void colorChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onClicked();

private:
    QColor color_ = Qt::white;
};

class ColorControl : public psControl {
    Q_OBJECT

public:
    ColorControl(fx::Parameter* parameter, QWidget* parent);
    void updateDisplay() override;
    QWidget* topWidget() const override;
    ColorButton* button() const { return button_; }

private slots:
    void onColorChanged();

private:
    QWidget* box_;
    ColorButton* button_;
};

// X and Y in percent of the image, centred on it (the stored -0.5..0.5 shows as -50.00..50.00).
class PointControl : public psControl {
    Q_OBJECT

public:
    PointControl(fx::Parameter* parameter, QWidget* parent);
    void updateDisplay() override;
    QWidget* topWidget() const override;
    QLineEdit* xEdit() const { return x_; }
    QLineEdit* yEdit() const { return y_; }

private slots:
    void textChanged();

private:
    QWidget* box_;
    QLineEdit* x_;
    QLineEdit* y_;
};

// The name of a texture image in the plug-in's folder for the parameter (its folder beside the
// plug-in file), chosen with the file dialog.
class ImageFileControl : public psControl {
    Q_OBJECT

public:
    ImageFileControl(fx::Parameter* parameter, QWidget* parent);
    void updateDisplay() override;
    QWidget* topWidget() const override;
    QLineEdit* edit() const { return edit_; }
    QPushButton* button() const { return button_; }
    // The folder the file dialog starts in.
    QString startFolder() const;

private slots:
    void onButton();

private:
    QWidget* box_;
    QLineEdit* edit_;
    QPushButton* button_;
};

// The radio button of one page of a paged dialog; it keeps the controls placed on its page.
class GroupButton : public QRadioButton {
    Q_OBJECT

public:
    GroupButton(fx::Parameter* group, QWidget* parent);
    fx::Parameter* group() const { return group_; }
    void addControl(psControl* control) { controls_.append(control); }
    const QList<psControl*>& controls() const { return controls_; }

private:
    fx::Parameter* group_;
    QList<psControl*> controls_;
};

namespace orvo::dialog {

// The control for a record of kind Range, Boolean, List, Color, Point or ImageFile; null for the
// other kinds.
psControl* makeControl(fx::Parameter* parameter, QWidget* parent);

// At most this many characters are typed into a range or point field.
inline constexpr int FieldCharacters = 5;

// The file dialogs' filters and captions.
inline constexpr const char* TextureFileFilter = "Supported files (*.jpeg;*.jpg;*.png)";
inline constexpr const char* TextureCaption = "Choose Texture...";

} // namespace orvo::dialog
