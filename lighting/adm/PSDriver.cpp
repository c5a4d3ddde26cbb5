/*
 * Builds each parameter control's dialog items and keeps them in step with its parameter record in
 * both directions. Each constructor adds its items through Control::add, sets bottom_ to the row's
 * top plus the class's Height, wires item callbacks and ends with updateDisplay, so the items show
 * the stored value from the start. Item callbacks write the record in place and then call
 * changed(), which fires "controlChanged"; updateDisplay only reads the record. The helpers in the
 * anonymous namespace turn stored doubles into values the items accept, so NaN or out-of-range
 * values still display.
 */
#include "lighting/adm/PSDriver.h"

#include "framework/Host.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace fx::ParamFlag;

namespace orvo::lighting::PSDriver {

namespace {

FpADMRect rectOf(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {left, top, right, bottom}; }

// A null label pointer becomes an empty string, so no std::string is ever built from null.
std::string label(const fx::Parameter& p) { return p.label ? p.label : ""; }

// Stored values the dialog cannot produce (NaN, huge) show as the nearest value the items hold.
int32_t toInt(double v)
{
    // The isnan test comes first because std::clamp passes NaN through and casting NaN to int32_t
    // is undefined; clamping before the cast keeps e.g. 3e9 at 2147483647 instead of an undefined
    // conversion.
    return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
float toFloat(double v)
{
    // Clamping to FLT_MAX keeps a huge double such as 1e300 finite instead of turning into
    // infinity in the float slider.
    return std::isnan(v) ? 0.0f
                         : static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// A color component 0..1 as a 16-bit picker component, rounded; anything outside (or NaN) clamps.
uint16_t toPicker(double c)
{
    // The negated comparison also catches NaN, which fails every comparison, so NaN, zero and
    // negatives all give 0.
    if (!(c > 0.0))
        return 0;
    if (c >= 1.0)
        return 65535;
    // Adding 0.5 rounds to nearest: 0.5 gives 32767.5 + 0.5 = 32768.
    return static_cast<uint16_t>(c * 65535.0 + 0.5);
}

} // namespace

std::string fileNameOf(const std::string& path)
{
    // Either slash counts as a separator: "C:\tex\a.png" gives "a.png"; a path with none comes
    // back whole, and one ending in a separator gives an empty name.
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Control::setEnabled(bool on)
{
    // Every item of the control is switched, labels included, so a disabled control greys out as a
    // whole.
    for (ADM::Item* item : items_)
        item->enable(on);
}

void Control::show(bool on)
{
    // shown_ is kept separately from the concealed flag; the page logic combines the two when it
    // calls show.
    shown_ = on;
    for (ADM::Item* item : items_)
        item->show(on);
}

// ---- NumberControl ----

NumberControl::NumberControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row r) : Control(dialog, p, index)
{
    // The label takes roughly the left half, the edit is a 45-pixel field at the right edge, and
    // the slider spans the full row beneath both.
    const int32_t L = r.left, T = r.top, R = r.right;
    add<ADM::Label>(rectOf(L + 4, T + 4, L + (R - L) / 2 + 4, T + 16), label(p));
    edit_ = add<ADM::Edit>(rectOf(R - 49, T, R - 4, T + 16));
    slider_ = add<ADM::Slider>(rectOf(L, T + 17, R, T + 27));
    bottom_ = T + Height;

    const FpADMItemSuite5& s = edit_->suite();
    // Five characters bounds what the user can type, not what valueText writes.
    s.setMaxTextLength(edit_->ref(), 5);
    int32_t units = kFpADMNoUnits;
    // Integer-valued records get no units; otherwise Percent is checked before Degrees, so a
    // record with both flags shows percent.
    if (!integer())
        units = (p.flags & Percent) ? kFpADMPercentUnits : (p.flags & Degrees) ? kFpADMDegreeUnits : kFpADMNoUnits;
    s.setUnits(edit_->ref(), units);
    // whole() rather than integer() picks the slider's mode, so a record with no decimals gets an
    // integer slider even without IntegerValued.
    if (whole()) {
        s.setMinIntValue(slider_->ref(), toInt(p.range.minimum));
        s.setMaxIntValue(slider_->ref(), toInt(p.range.maximum));
    } else {
        s.setMinFloatValue(slider_->ref(), toFloat(p.range.minimum));
        s.setMaxFloatValue(slider_->ref(), toFloat(p.range.maximum));
    }
    // Both dragging ("track") and release ("changed") write the record, so the preview can follow
    // a drag.
    slider_->on("track", [this](ADM::Item*) { fromSlider(); });
    slider_->on("changed", [this](ADM::Item*) { fromSlider(); });
    edit_->on("changed", [this](ADM::Item*) { fromEdit(); });
    updateDisplay();
}

std::string NumberControl::valueText() const
{
    const double v = parameter_.range.current;
    char text[64];
    // Integer records go through toInt so NaN shows "0"; others use %lg, e.g. 0.25 shows "0.25"
    // and 1000000 shows "1e+06".
    if (integer())
        std::snprintf(text, sizeof text, "%d", static_cast<int>(toInt(v)));
    else
        std::snprintf(text, sizeof text, "%lg", v);
    return text;
}

void NumberControl::updateDisplay()
{
    edit_->setText(valueText());
    const FpADMItemSuite5& s = slider_->suite();
    const double v = parameter_.range.current;
    if (whole())
        s.setIntValue(slider_->ref(), toInt(v));
    else
        s.setFloatValue(slider_->ref(), toFloat(v));
}

void NumberControl::fromSlider()
{
    const FpADMItemSuite5& s = slider_->suite();
    // The slider's own min and max bound this value, so no clamp is applied here.
    parameter_.range.current = whole() ? static_cast<double>(s.getIntValue(slider_->ref()))
                                         : static_cast<double>(s.getFloatValue(slider_->ref()));
    // The slider already shows the value, so only the edit is rewritten.
    edit_->setText(valueText());
    changed();
}

void NumberControl::fromEdit()
{
    const std::string text = edit_->text();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "12abc" is taken as 12.
    const double typed = std::strtod(text.c_str(), &end);
    // end equal to the start means no number was read at all.
    if (end == text.c_str() || std::isnan(typed)) {
        // Not a number: the value stays and the edit shows it again.
        edit_->setText(valueText());
        return;
    }
    // Rounding comes before clamping: with range 0..2, a typed 2.6 rounds to 3 and then clamps to
    // 2. std::clamp requires minimum <= maximum.
    parameter_.range.current =
        std::clamp(whole() ? std::round(typed) : typed, parameter_.range.minimum, parameter_.range.maximum);
    // Both items are rewritten, so out-of-range text is replaced by the clamped value.
    updateDisplay();
    changed();
}

// ---- ListControl ----

ListControl::ListControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row r) : Control(dialog, p, index)
{
    add<ADM::Label>(rectOf(r.left, r.top, r.left + 100, r.top + 18), label(p));
    list_ = add<ADM::ComboBox>(rectOf(r.right - 150, r.top, r.right, r.top + 18));
    bottom_ = r.top + Height;
    // One entry per item in order keeps each entry's position equal to the record's index; a null
    // items array or null entry adds a blank entry so positions still line up.
    for (int32_t i = 0; i < p.list.count; ++i)
        list_->addEntry(p.list.items && p.list.items[i] ? p.list.items[i] : "");
    list_->on("select", [this](ADM::Item*) {
        const int32_t chosen = list_->selected();
        // A negative selection means nothing is selected; the record is left alone.
        if (chosen < 0)
            return;
        parameter_.list.current = chosen;
        changed();
    });
    updateDisplay();
}

void ListControl::updateDisplay()
{
    // A stored index outside the items shows the first one.
    const int32_t i = parameter_.list.current;
    list_->select(i >= 0 && i < parameter_.list.count ? i : 0);
}

// ---- BooleanControl ----

BooleanControl::BooleanControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row r) : Control(dialog, p, index)
{
    box_ = add<ADM::Button>(rectOf(r.left, r.top, r.right, r.top + 16), label(p), ADM::Button::CheckBox);
    bottom_ = r.top + Height;
    box_->on("select", [this](ADM::Item*) {
        // The record stores 1 or 0, while updateDisplay treats any nonzero value as checked.
        parameter_.boolean.current = box_->checked() ? 1 : 0;
        changed();
    });
    updateDisplay();
}

void BooleanControl::updateDisplay() { box_->setChecked(parameter_.boolean.current != 0); }

// ---- ColorControl ----

ColorControl::ColorControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row r) : Control(dialog, p, index)
{
    add<ADM::Label>(rectOf(r.left, r.top, r.right - 152, r.top + 16), label(p));
    pot_ = add<ADM::ColorPot>(rectOf(r.right - 150, r.top, r.right - 100, r.top + 16));
    bottom_ = r.top + Height;
    pot_->on("changed", [this](ADM::Item*) { pick(); });
    updateDisplay();
}

void ColorControl::updateDisplay()
{
    const double* c = parameter_.color.current;
    // Each 0..1 component becomes a 16-bit picker value; e.g. 0.5 shows as 32768.
    pot_->setColor({toPicker(c[0]), toPicker(c[1]), toPicker(c[2])});
}

void ColorControl::pick()
{
    FpADMRGBColor color = pot_->color();
    // A cancelled picker returns false and leaves the record untouched.
    if (!dialog_.suites().basic->chooseColor(label(parameter_).c_str(), &color))
        return;
    // Dividing by 65535 maps back to 0..1, so 65535 gives exactly 1.0 and 32768 gives about
    // 0.50001.
    parameter_.color.current[0] = color.red / 65535.0;
    parameter_.color.current[1] = color.green / 65535.0;
    parameter_.color.current[2] = color.blue / 65535.0;
    updateDisplay();
    changed();
}

// ---- PointControl ----

PointControl::PointControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row r) : Control(dialog, p, index)
{
    add<ADM::Label>(rectOf(r.left, r.top, r.left + 100, r.top + 16), label(p));
    edit_ = add<ADM::Edit>(rectOf(r.right - 150, r.top, r.right - 50, r.top + 16));
    bottom_ = r.top + Height;
    edit_->on("changed", [this](ADM::Item*) {
        // When parsing fails, nothing is stored or fired and the edit keeps the text as typed.
        if (applyText(edit_->text()))
            changed();
    });
    updateDisplay();
}

void PointControl::updateDisplay()
{
    char text[96];
    // The fraction is shown as a percent with two significant digits, padded to five characters:
    // 0.333 shows "   33". At 100 percent or more the exponent form appears, e.g. 1.5 shows
    // "1.5e+02", which applyText reads back as 150.
    std::snprintf(text, sizeof text, "%5.2lg, %5.2lg", parameter_.point.current[0] * 100.0,
                  parameter_.point.current[1] * 100.0);
    edit_->setText(text);
}

bool PointControl::applyText(const std::string& text)
{
    double x = 0.0, y = 0.0;
    const char* s = text.c_str();
    // The formats are tried in order until one reads two numbers; a lone "12" reads only one and
    // fails all three.
    const bool parsed = std::sscanf(s, "%lg, %lg", &x, &y) == 2 || std::sscanf(s, "%lg,%lg", &x, &y) == 2 ||
                        std::sscanf(s, "%lg %lg", &x, &y) == 2;
    if (!parsed || !std::isfinite(x) || !std::isfinite(y))
        return false;
    // Percent becomes a fraction: 50 stores 0.5. No range limit is applied.
    parameter_.point.current[0] = x / 100.0;
    parameter_.point.current[1] = y / 100.0;
    return true;
}

// ---- ImageFileControl ----

ImageFileControl::ImageFileControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row r)
    : Control(dialog, p, index)
{
    add<ADM::Label>(rectOf(r.left, r.top, r.left + 100, r.top + 16), label(p));
    name_ = add<ADM::Label>(rectOf(r.right - 200, r.top, r.right - 54, r.top + 16), "None");
    browse_ = add<ADM::Button>(rectOf(r.right - 50, r.top, r.right, r.top + 16), "Browse...");
    bottom_ = r.top + Height;
    browse_->on("select", [this](ADM::Item*) { choose(); });
    updateDisplay();
}

void ImageFileControl::updateDisplay()
{
    const char* path = parameter_.imagePath();
    // A null or empty path shows "None".
    name_->setText(path && *path ? path : "None");
}

void ImageFileControl::choose()
{
    // The count of 3 passed to the chooser must match the entries in this array.
    static const FpADMFileFilter filters[] = {{"Supported Image Files", "*.jpeg;*.jpg;*.png"},
                                              {"JPEG files (*.jpeg)", "*.jpeg;*.jpg"},
                                              {"PNG files (*.png)", "*.png"}};
    // Without a host, an empty folder string is passed to the chooser.
    const std::string folder =
        fx::host() ? fx::host()->resolvePath(parameter_.file.productFolder, parameter_.file.folder, nullptr) : "";
    // The buffer starts zero-filled, and the last byte is forced to zero afterwards, in case the
    // chooser filled it completely.
    char chosen[kFpPluginPathCapacity] = {};
    if (!dialog_.suites().basic->standardGetFileDialog("Choose Texture...", filters, 3, folder.c_str(), chosen,
                                                       static_cast<int32_t>(sizeof chosen)))
        return;
    chosen[sizeof chosen - 1] = 0;
    // Only the final path component is stored in the record; the folder part of the choice is
    // dropped.
    parameter_.setImagePath(fileNameOf(chosen).c_str());
    updateDisplay();
    changed();
}

// ---- GroupControl, GroupButton ----

GroupControl::GroupControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row r) : Control(dialog, p, index)
{
    // A title is a label only: it wires no callbacks and keeps the base class's empty
    // updateDisplay.
    add<ADM::Label>(rectOf(r.left, r.top, r.right, r.top + 12), label(p));
    bottom_ = r.top + Height;
}

GroupButton::GroupButton(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, const FpADMRect& rect)
    : Control(dialog, p, index)
{
    // The caller supplies the rectangle, since page buttons sit two per row rather than in a
    // control row; selecting one is wired by the dialog that creates it.
    button_ = add<ADM::Button>(rect, label(p), ADM::Button::Radio);
    bottom_ = rect.bottom;
}

} // namespace orvo::lighting::PSDriver
