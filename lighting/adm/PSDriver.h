#pragma once

// The parameter controls of the lighting dialog: each binds one parameter record to a group of
// dialog items placed in a row rectangle (left L, top T, right R; the control sets the row's
// height), writes the record in place and then fires "controlChanged".

#include "framework/Parameter.h"
#include "lighting/adm/Adm.h"

#include <memory>
#include <string>
#include <vector>

namespace orvo::lighting::PSDriver {

struct Row {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
};

class Control : public ADM::CallbackObject {
public:
    Control(ADM::Dialog& dialog, fx::Parameter& parameter, int32_t index) : dialog_(dialog), parameter_(parameter), index_(index) {}

    fx::Parameter& parameter() { return parameter_; }
    int32_t index() const { return index_; }
    int32_t bottom() const { return bottom_; }
    bool shown() const { return shown_; }
    // Hidden for the whole run (a hidden record or one inside a hidden group): pages never show it.
    bool concealed = false;

    // Shows the record's value in the items.
    virtual void updateDisplay() {}
    void resetToDefault()
    {
        parameter_.resetToDefault();
        updateDisplay();
    }
    void setEnabled(bool on);
    void show(bool on);

protected:
    template <class T, class... Args> T* add(Args&&... args)
    {
        auto item = std::make_unique<T>(dialog_, dialog_.nextID(), std::forward<Args>(args)...);
        T* raw = dialog_.adopt(std::move(item));
        items_.push_back(raw);
        return raw;
    }
    void changed() { fire("controlChanged", nullptr); }

    ADM::Dialog& dialog_;
    fx::Parameter& parameter_;
    int32_t index_;
    int32_t bottom_ = 0;
    bool shown_ = true;
    std::vector<ADM::Item*> items_;
};

// Range: label, edit of at most 5 characters, slider under both.
class NumberControl final : public Control {
public:
    static constexpr int32_t Height = 27;
    NumberControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row row);
    void updateDisplay() override;
    // The edit's text ("%d" for integer-valued records, else "%lg").
    std::string valueText() const;
    ADM::Edit* edit() { return edit_; }
    ADM::Slider* slider() { return slider_; }

private:
    void fromSlider();
    void fromEdit();
    bool integer() const { return parameter_.flags & fx::ParamFlag::IntegerValued; }
    // Only whole values from the slider and the field (IntegerValued, or no decimals).
    bool whole() const { return fx::RangeMapping::wholeNumber(parameter_); }

    ADM::Edit* edit_;
    ADM::Slider* slider_;
};

// List: label and popup list of the record's items.
class ListControl final : public Control {
public:
    static constexpr int32_t Height = 18;
    ListControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row row);
    void updateDisplay() override;
    ADM::ComboBox* list() { return list_; }

private:
    ADM::ComboBox* list_;
};

// Boolean: a check box with the record's label.
class BooleanControl final : public Control {
public:
    static constexpr int32_t Height = 16;
    BooleanControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row row);
    void updateDisplay() override;
    ADM::Button* box() { return box_; }

private:
    ADM::Button* box_;
};

// Color: label and a swatch that opens the host's color picker.
class ColorControl final : public Control {
public:
    static constexpr int32_t Height = 16;
    ColorControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row row);
    void updateDisplay() override;
    ADM::ColorPot* pot() { return pot_; }

private:
    void pick();
    ADM::ColorPot* pot_;
};

// Point: label and an edit of the point in percent, "x, y".
class PointControl final : public Control {
public:
    static constexpr int32_t Height = 16;
    PointControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row row);
    void updateDisplay() override;
    // Parses "x, y" (also "x,y" and "x y") in percent and stores it; false (nothing stored) when the
    // text is not two finite numbers.
    bool applyText(const std::string& text);
    ADM::Edit* edit() { return edit_; }

private:
    ADM::Edit* edit_;
};

// Image file: label, the file name (or "None") and a "Browse..." button.
class ImageFileControl final : public Control {
public:
    static constexpr int32_t Height = 16;
    ImageFileControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row row);
    void updateDisplay() override;
    ADM::Label* name() { return name_; }
    ADM::Button* browse() { return browse_; }

private:
    void choose();
    ADM::Label* name_;
    ADM::Button* browse_;
};

// A box group's title line.
class GroupControl final : public Control {
public:
    static constexpr int32_t Height = 12;
    GroupControl(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, Row row);
};

// A page's radio button; the dialog shows the page's controls when it is selected.
class GroupButton final : public Control {
public:
    static constexpr int32_t Height = 16;
    GroupButton(ADM::Dialog& dialog, fx::Parameter& p, int32_t index, const FpADMRect& rect);
    ADM::Button* button() { return button_; }
    std::vector<Control*> members;

private:
    ADM::Button* button_;
};

// The file name of a chosen path: what follows its last path separator.
std::string fileNameOf(const std::string& path);

} // namespace orvo::lighting::PSDriver
