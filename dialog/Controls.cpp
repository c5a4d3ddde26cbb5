/*
 * Builds the widgets for each editable parameter record and keeps the record and its display in
 * step. makeControl picks a control class by the record's kind. Each constructor builds a widget
 * group parented to the given widget, applies the record's colour and unit marks, and connects
 * widget signals to slots. Those slots write the new value straight into the record and only then
 * emit changed(). updateDisplay goes the other way, from record to widgets, and is also how a
 * typed value is shown back, reformatted, after it is stored.
 */
#include "dialog/Controls.h"

#include "dialog/FileChooser.h"
#include "dialog/RangeWidget.h"
#include "framework/Host.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace {

using namespace fx::ParamFlag;

QString labelOf(const fx::Parameter* p)
{
    return QString::fromLatin1(p->label ? p->label : "");
}

// The display marks an effect puts on its records: a red, green or blue control has its label in
// that colour; a percentage or an angle says so in the tooltip of its field.
void showMarks(const fx::Parameter* p, QWidget* label, QWidget* field)
{
    if (p->kind == fx::ParamKind::GroupBegin)
        return;  // on a group the green mark's bit means BoxGroup
    // The colour stays invalid unless a mark sets it. Red is checked first, then green, then blue,
    // so a record with several marks is coloured by the first one.
    QColor channel;
    if (p->flags & RedMark)
        channel = QColor(160, 0, 0);
    else if (p->flags & GreenMark)
        channel = QColor(0, 120, 0);
    else if (p->flags & BlueMark)
        channel = QColor(0, 0, 190);
    if (label && channel.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, channel);
        palette.setColor(QPalette::ButtonText, channel);
        label->setPalette(palette);
    }
    // Unit tooltips go only on range fields; the other kinds pass no field.
    if (field && p->kind == fx::ParamKind::Range) {
        if (p->flags & Percent)
            field->setToolTip(QStringLiteral("%1, in percent").arg(labelOf(p)));
        else if (p->flags & Degrees)
            field->setToolTip(QStringLiteral("%1, in degrees").arg(labelOf(p)));
    }
}

QHBoxLayout* rowLayout(QWidget* box, int spacing)
{
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A text field of the range and point controls: FieldCharacters typed characters, but never a
// displayed value cut short.
void setFieldText(QLineEdit* edit, const QString& text)
{
    // The limit widens to the text's length so a longer shown value is not cut. For example,
    // "12345.67" has 8 characters, so the limit becomes 8. Once the field is cleared and retyped,
    // only 5 characters fit.
    edit->setMaxLength(std::max<int>(orvo::dialog::FieldCharacters, static_cast<int>(text.size())));
    edit->setText(text);
}

// Typed text as a number; text that is not a finite number reads as 0.
double numberOf(const QLineEdit* edit)
{
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int channelByte(double v)
{
    const double scaled = v * 255.0;
    // Written as !(scaled > 0) so that NaN, like zero and negative values, gives 0.
    if (!(scaled > 0.0))
        return 0;
    // Truncates rather than rounds. For example, 0.5 gives 127.5, which becomes 127; anything at
    // or above 1.0 gives 255.
    return scaled >= 255.0 ? 255 : static_cast<int>(scaled);
}

} // namespace

// ---- psControl ----

psControl::psControl(fx::Parameter* parameter, QObject* parent) : QObject(parent), parameter_(parameter) {}

void psControl::resetToDefault()
{
    parameter_->resetToDefault();
    updateDisplay();
}

QSize psControl::sizeHint() const
{
    QWidget* top = topWidget();
    return top ? top->sizeHint() : QSize(0, 0);
}

void psControl::show()
{
    if (QWidget* top = topWidget())
        top->show();
}

void psControl::hide()
{
    if (QWidget* top = topWidget())
        top->hide();
}

void psControl::setEnabled(bool on)
{
    if (QWidget* top = topWidget())
        top->setEnabled(on);
}

// ---- RangeControl ----

RangeControl::RangeControl(fx::Parameter* parameter, QWidget* parent) : psControl(parameter, parent)
{
    // The box and its parts are parented to the dialog's widget, not to the control. The control
    // is only their QObject owner through its QObject parent.
    box_ = new RangeContainer(parent);
    label_ = new QLabel(labelOf(parameter), box_);
    // The label is fixed at its text's width so the slider takes the stretch.
    label_->setFixedWidth(label_->sizeHint().width());
    slider_ = new RangeWidget(box_);
    slider_->setRange(fx::RangeMapping::sliderMinimum(*parameter), fx::RangeMapping::sliderMaximum(*parameter));
    edit_ = new QLineEdit(box_);
    edit_->setMaxLength(orvo::dialog::FieldCharacters);
    edit_->setFixedWidth(60);
    edit_->setFixedHeight(edit_->sizeHint().height());
    box_->setParts(label_, slider_, edit_);
    showMarks(parameter, label_, edit_);
    // A slider move writes the record at once. The text field writes only when editing finishes
    // (Return or focus leaving).
    connect(slider_, &RangeWidget::valueChanged, this, &RangeControl::valueChanged);
    connect(edit_, &QLineEdit::editingFinished, this, &RangeControl::textChanged);
}

QWidget* RangeControl::topWidget() const
{
    return box_;
}

void RangeControl::showText()
{
    setFieldText(edit_, QString::fromStdString(fx::RangeMapping::displayText(*parameter_, parameter_->range.current)));
}

void RangeControl::updateDisplay()
{
    slider_->setValue(fx::RangeMapping::sliderFromValue(*parameter_, parameter_->range.current));
    showText();
}

void RangeControl::valueChanged(int position)
{
    // The slider position is mapped back to a value in the record's units. The text is then
    // redrawn from the stored value, not from the position.
    parameter_->range.current = fx::RangeMapping::valueFromSlider(*parameter_, position);
    showText();
    emit changed();
}

void RangeControl::textChanged()
{
    // Leaving the field without typing keeps the value (the text may show it rounded).
    if (!edit_->isModified())
        return;
    double value = 0;
    if (!fx::RangeMapping::parseText(*parameter_, edit_->text().toUtf8().constData(), &value))
        value = std::clamp(0.0, parameter_->range.minimum, std::max(parameter_->range.minimum, parameter_->range.maximum));
    parameter_->range.current = value;
    // Moves the slider to the new value and rewrites the field in its display format.
    updateDisplay();
    emit changed();
}

// ---- BooleanControl ----

BooleanControl::BooleanControl(fx::Parameter* parameter, QWidget* parent) : psControl(parameter, parent)
{
    box_ = new QCheckBox(labelOf(parameter), parent);
    showMarks(parameter, box_, nullptr);
    connect(box_, &QCheckBox::clicked, this, &BooleanControl::buttonChanged);
}

QWidget* BooleanControl::topWidget() const
{
    return box_;
}

void BooleanControl::updateDisplay()
{
    box_->setChecked(parameter_->boolean.current != 0);
}

void BooleanControl::buttonChanged()
{
    // Reads the box's state after the click instead of toggling the record, so the two cannot
    // drift apart.
    parameter_->boolean.current = box_->isChecked() ? 1 : 0;
    emit changed();
}

// ---- ListControl ----

ListControl::ListControl(fx::Parameter* parameter, QWidget* parent) : psControl(parameter, parent)
{
    box_ = new QWidget(parent);
    QHBoxLayout* layout = rowLayout(box_, 4);
    auto* label = new QLabel(labelOf(parameter), box_);
    combo_ = new QComboBox(box_);
    // There are exactly list.count items. A null item array or a null entry becomes an empty item,
    // so the combo's indices still match the record's.
    for (int32_t i = 0; i < parameter->list.count; ++i)
        combo_->addItem(QString::fromLatin1(parameter->list.items && parameter->list.items[i] ? parameter->list.items[i] : ""));
    combo_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    layout->addWidget(label);
    layout->addWidget(combo_);
    showMarks(parameter, label, nullptr);
    // activated fires only on a user's choice, not on setCurrentIndex, so updateDisplay emits
    // nothing.
    connect(combo_, &QComboBox::activated, this, &ListControl::activated);
}

QWidget* ListControl::topWidget() const
{
    return box_;
}

void ListControl::updateDisplay()
{
    const int32_t index = parameter_->list.current;
    // A stored index outside the items shows no item.
    combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : -1);
}

void ListControl::activated(int index)
{
    // Choosing the item already stored changes nothing and emits nothing.
    if (index == parameter_->list.current)
        return;
    parameter_->list.current = index;
    emit changed();
}

// ---- ColorButton ----

ColorButton::ColorButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(false);
    connect(this, &QAbstractButton::clicked, this, &ColorButton::onClicked);
}

void ColorButton::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize ColorButton::sizeHint() const
{
    const int h = style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, this);
    // Twice as wide as it is high, sized from the style's toolbar icon size.
    return {2 * h, h};
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // The colour fills the inside of the bevel, inset by the style's frame width on each side.
    p.fillRect(rect().adjusted(frame, frame, -frame, -frame), color_);
}

void ColorButton::onClicked()
{
    const QColor chosen = QColorDialog::getColor(color_, this);
    // A cancelled dialog returns an invalid colour. That, or picking the same colour, leaves the
    // button and the record alone.
    if (!chosen.isValid() || chosen == color_)
        return;
    setColor(chosen);
    emit colorChanged();
}

// ---- ColorControl ----

ColorControl::ColorControl(fx::Parameter* parameter, QWidget* parent) : psControl(parameter, parent)
{
    box_ = new QWidget(parent);
    QHBoxLayout* layout = rowLayout(box_, 4);
    auto* label = new QLabel(labelOf(parameter), box_);
    button_ = new ColorButton(box_);
    button_->setObjectName(QStringLiteral("color"));
    button_->setFixedSize(button_->sizeHint());
    layout->addWidget(label);
    layout->addWidget(button_);
    showMarks(parameter, label, nullptr);
    connect(button_, &ColorButton::colorChanged, this, &ColorControl::onColorChanged);
}

QWidget* ColorControl::topWidget() const
{
    return box_;
}

void ColorControl::updateDisplay()
{
    const double* c = parameter_->color.current;
    // Record channels are 0..1 and the button takes bytes, so 0.5 shows as 127.
    button_->setColor(QColor(channelByte(c[0]), channelByte(c[1]), channelByte(c[2])));
}

void ColorControl::onColorChanged()
{
    const QColor c = button_->color();
    // Bytes go back as fractions, so 127 is stored as about 0.498. A colour that round-trips
    // through the dialog can shift slightly.
    parameter_->color.current[0] = c.red() / 255.0;
    parameter_->color.current[1] = c.green() / 255.0;
    parameter_->color.current[2] = c.blue() / 255.0;
    emit changed();
}

// ---- PointControl ----

PointControl::PointControl(fx::Parameter* parameter, QWidget* parent) : psControl(parameter, parent)
{
    box_ = new QWidget(parent);
    QHBoxLayout* layout = rowLayout(box_, 0);
    auto* label = new QLabel(labelOf(parameter), box_);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* fields = new QWidget(box_);
    QHBoxLayout* inner = rowLayout(fields, 4);
    auto field = [&](const char* name) {
        inner->addWidget(new QLabel(QString::fromLatin1(name), fields));
        auto* edit = new QLineEdit(fields);
        edit->setMaxLength(orvo::dialog::FieldCharacters);
        edit->setFixedWidth(50);
        edit->setFixedHeight(edit->sizeHint().height());
        inner->addWidget(edit);
        connect(edit, &QLineEdit::editingFinished, this, &PointControl::textChanged);
        return edit;
    };
    x_ = field("X:");
    y_ = field("Y:");
    fields->setFixedWidth(fields->sizeHint().width());
    layout->addWidget(label);
    layout->addWidget(fields);
    showMarks(parameter, label, nullptr);
}

QWidget* PointControl::topWidget() const
{
    return box_;
}

void PointControl::updateDisplay()
{
    // Stored -0.5..0.5 is shown in percent to two decimals. For example, 0.25 shows as "25.00".
    setFieldText(x_, QString::asprintf("%.2f", parameter_->point.current[0] * 100.0));
    setFieldText(y_, QString::asprintf("%.2f", parameter_->point.current[1] * 100.0));
}

void PointControl::textChanged()
{
    // Leaving a field without typing keeps the value (the text shows it to two decimals).
    if (!x_->isModified() && !y_->isModified())
        return;
    // Only a field the user typed into is written. The other keeps its full-precision value rather
    // than its rounded text.
    if (x_->isModified())
        parameter_->point.current[0] = numberOf(x_) / 100.0;
    if (y_->isModified())
        parameter_->point.current[1] = numberOf(y_) / 100.0;
    updateDisplay();
    emit changed();
}

// ---- ImageFileControl ----

ImageFileControl::ImageFileControl(fx::Parameter* parameter, QWidget* parent) : psControl(parameter, parent)
{
    box_ = new QWidget(parent);
    QHBoxLayout* layout = rowLayout(box_, 4);
    auto* label = new QLabel(labelOf(parameter), box_);
    label->setFixedWidth(label->sizeHint().width());
    edit_ = new QLineEdit(box_);
    edit_->setReadOnly(true);
    edit_->setFixedHeight(edit_->sizeHint().height());
    button_ = new QPushButton(QStringLiteral("Browse..."), box_);
    button_->setFixedSize(button_->sizeHint().width(), edit_->height());
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(button_);
    showMarks(parameter, label, nullptr);
    connect(button_, &QPushButton::clicked, this, &ImageFileControl::onButton);
}

QWidget* ImageFileControl::topWidget() const
{
    return box_;
}

void ImageFileControl::updateDisplay()
{
    const char* path = parameter_->imagePath();
    // With no file chosen, the field shows "None".
    edit_->setText(path ? QString::fromUtf8(path) : QStringLiteral("None"));
}

QString ImageFileControl::startFolder() const
{
    fx::Host* host = fx::host();
    // Without a host the start folder is an empty string.
    if (!host)
        return {};
    return QString::fromStdString(host->resolvePath(parameter_->file.productFolder, parameter_->file.folder, nullptr));
}

void ImageFileControl::onButton()
{
    const QString chosen = orvo::dialog::chooseFile(box_, orvo::dialog::FileChoice::Open, "load",
                                                    QString::fromLatin1(orvo::dialog::TextureCaption), startFolder(),
                                                    QString::fromLatin1(orvo::dialog::TextureFileFilter));
    // An empty result means the dialog was cancelled; the record is left unchanged.
    if (chosen.isEmpty())
        return;
    // Only the name: the texture loader looks for it in the plug-in's folder.
    parameter_->setImagePath(QFileInfo(chosen).fileName().toUtf8().constData());
    updateDisplay();
    emit changed();
}

// ---- GroupButton ----

GroupButton::GroupButton(fx::Parameter* group, QWidget* parent) : QRadioButton(labelOf(group), parent), group_(group)
{
    // Every page's group starts with its state set to false when its button is made.
    group_->setGroupState(false);
}

// ---- makeControl ----

namespace orvo::dialog {

psControl* makeControl(fx::Parameter* parameter, QWidget* parent)
{
    // Group records and any other kind get no control, so callers must check for null.
    switch (parameter->kind) {
    case fx::ParamKind::Range: return new RangeControl(parameter, parent);
    case fx::ParamKind::Boolean: return new BooleanControl(parameter, parent);
    case fx::ParamKind::List: return new ListControl(parameter, parent);
    case fx::ParamKind::Color: return new ColorControl(parameter, parent);
    case fx::ParamKind::Point: return new PointControl(parameter, parent);
    case fx::ParamKind::ImageFile: return new ImageFileControl(parameter, parent);
    default: return nullptr;
    }
}

} // namespace orvo::dialog
