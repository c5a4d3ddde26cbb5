// The parameter controls: each writes the user's input into its record and emits changed(), shows
// the record's value, resets it, and carries the effect's display marks.

#include "DialogTestSupport.h"

#include "dialog/Controls.h"
#include "dialog/RangeWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace dialogtest;

// Labels for the list control; index 1, "Two", is the default used below.
const char* const kItems[] = {"One", "Two", "Three"};

// Builds a range parameter with the given bounds, starting value and decimals, then ORs in extra
// flags such as IntegerValued or the unit and colour marks.
fx::Parameter rangeRecord(double minimum, double maximum, double value, int decimals, uint32_t flags = 0)
{
    fx::Parameter p;
    p.initRange("amount", "Amount", minimum, maximum, value, decimals);
    p.orFlags(flags);
    return p;
}

// Members construct in declaration order, so app() runs and the application exists before the
// parent widget is built, as Qt requires for any widget.
struct ControlHost {
    QApplication* application = app();
    QWidget parent;
};

// With one decimal the slider maps 0..100 onto 0..10000, a factor of 100. Slider position 2550 is
// then 25.5, and the field shows that value.
TEST(RangeControl, SliderPositionsAreTheValueTimesTenToTheDecimalsPlusOne)
{
    ControlHost host;
    fx::Parameter p = rangeRecord(0, 100, 50, 1);
    RangeControl control(&p, &host.parent);
    EXPECT_EQ(control.slider()->minimum(), 0);
    EXPECT_EQ(control.slider()->maximum(), 10000);
    QSignalSpy changed(&control, &psControl::changed);
    emit control.slider()->valueChanged(2550);
    EXPECT_EQ(p.range.current, 25.5);
    EXPECT_EQ(control.edit()->text(), "25.5");
    EXPECT_EQ(changed.count(), 1);
}

TEST(RangeControl, APressOnTheSliderMapsTheTrackOntoTheRange)
{
    ControlHost host;
    fx::Parameter p = rangeRecord(0, 100, 0, 1);
    RangeControl control(&p, &host.parent);
    RangeWidget* slider = control.slider();
    slider->resize(208, 9);  // a track of 200 pixels from x = 4
    QSignalSpy changed(&control, &psControl::changed);
    // (55 - 4) / 200 of 0..10000.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(55, 4));
    EXPECT_EQ(slider->value(), 2550);
    EXPECT_EQ(p.range.current, 25.5);
    // Dragging past the end stops at the maximum; moving back within the same value emits nothing.
    moveMouse(slider, QPoint(400, 4));
    EXPECT_EQ(slider->value(), 10000);
    EXPECT_EQ(p.range.current, 100.0);
    const int before = changed.count();
    moveMouse(slider, QPoint(300, 4));
    EXPECT_EQ(changed.count(), before);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(300, 4));
    // At the maximum the thumb sits at the track's full 200 pixels.
    EXPECT_EQ(slider->thumbPosition(), 200);
}

// Each case types into a field that starts at 50. Values clamp to 0..100, whole-number cases round
// to the nearest, and text that is not a number becomes 0. With one decimal the slider scale is
// 100, so 12.25 lands on 1225; with none it is 1. Every stored value differs from 50, hence one
// changed() each.
TEST(RangeControl, TypedTextIsClampedToTheRangeAndShownAgain)
{
    ControlHost host;
    struct Case {
        uint32_t flags;
        int decimals;
        const char* typed;
        double stored;
        const char* shown;
        int slider;
    } cases[] = {
        {0, 1, "150", 100, "100", 10000},
        {0, 1, "-3", 0, "0", 0},
        {0, 1, "12.25", 12.25, "12.25", 1225},
        {fx::ParamFlag::IntegerValued, 0, "150", 100, "100", 100},
        {fx::ParamFlag::IntegerValued, 0, "3.7", 4, "4", 4},  // whole numbers take the nearest
        {0, 0, "52.7", 53, "53", 53},                        // no decimals: a whole number too
        {0, 1, "abc", 0, "0", 0},  // not a number: 0, clamped
        {0, 1, "nan", 0, "0", 0},
    };
    for (const Case& c : cases) {
        fx::Parameter p = rangeRecord(0, 100, 50, c.decimals, c.flags);
        RangeControl control(&p, &host.parent);
        control.updateDisplay();
        QSignalSpy changed(&control, &psControl::changed);
        control.edit()->selectAll();
        QTest::keyClicks(control.edit(), c.typed);
        QTest::keyClick(control.edit(), Qt::Key_Return);
        EXPECT_EQ(p.range.current, c.stored) << c.typed;
        EXPECT_EQ(control.edit()->text(), c.shown) << c.typed;
        EXPECT_EQ(control.slider()->value(), c.slider) << c.typed;
        EXPECT_EQ(changed.count(), 1) << c.typed;
    }
}

// A parameter without decimals takes whole values from its slider: one step a unit.
TEST(RangeControl, AWholeNumberSliderStepsByOne)
{
    ControlHost host;
    fx::Parameter p = rangeRecord(0, 1000, 20, 0);
    RangeControl control(&p, &host.parent);
    control.updateDisplay();
    EXPECT_EQ(control.slider()->maximum(), 1000);
    emit control.slider()->valueChanged(527);
    EXPECT_EQ(p.range.current, 527);
    EXPECT_EQ(control.edit()->text(), "527");
}

TEST(RangeControl, LeavingTheFieldWithoutTypingKeepsTheExactValue)
{
    ControlHost host;
    fx::Parameter p = rangeRecord(0, 100, 12.3456789, 1);
    RangeControl control(&p, &host.parent);
    control.updateDisplay();
    EXPECT_EQ(control.edit()->text(), "12.3457");
    QSignalSpy changed(&control, &psControl::changed);
    // The field shows six significant digits while the record keeps the full value. Only typing
    // replaces it, so leaving the field emits nothing and loses no precision.
    emit control.edit()->editingFinished();
    EXPECT_EQ(p.range.current, 12.3456789);
    EXPECT_EQ(changed.count(), 0);
}

TEST(RangeControl, WidgetsAreLaidOutAsLabelFieldAndSliderBelow)
{
    ControlHost host;
    fx::Parameter p = rangeRecord(-100, 100, -12.25, 2);
    RangeControl control(&p, &host.parent);
    control.updateDisplay();
    EXPECT_EQ(control.edit()->text(), "-12.25");  // longer than the five typed characters, not cut
    host.parent.show();
    QWidget* box = control.topWidget();
    box->show();
    EXPECT_STREQ(box->metaObject()->className(), "RangeContainer");
    const int editHeight = control.edit()->height();
    // The box is 200 wide by default and as tall as the field plus a 9-pixel slider and a 1-pixel
    // gap.
    EXPECT_EQ(box->sizeHint(), QSize(200, editHeight + 9 + 1));
    box->resize(300, box->sizeHint().height());
    EXPECT_EQ(control.label()->pos(), QPoint(0, 0));
    // The field is 60 wide and sits 3 pixels in from the right edge, at x = 237 in a 300-wide box.
    // The slider spans the full width below the field.
    EXPECT_EQ(control.edit()->geometry(), QRect(300 - 60 - 3, 0, 60, editHeight));
    EXPECT_EQ(control.slider()->geometry(), QRect(0, editHeight + 1, 300, 9));
    EXPECT_EQ(control.edit()->maxLength(), 6);
}

// With range 0..100 on a 108-pixel widget, the track is 100 pixels from x = 4. Value 50 puts the
// thumb at 50, so x = 54 is over it and x = 20 is not. A Leave event clears the hover.
TEST(RangeWidget, HoverLightsTheThumbAndLeavingClearsIt)
{
    ControlHost host;
    RangeWidget slider(&host.parent);
    slider.setRange(0, 100);
    slider.resize(108, 9);
    slider.setValue(50);
    EXPECT_EQ(slider.thumbPosition(), 50);
    moveMouse(&slider, QPoint(54, 4));
    EXPECT_TRUE(slider.hovered());
    moveMouse(&slider, QPoint(20, 4));
    EXPECT_FALSE(slider.hovered());
    moveMouse(&slider, QPoint(50, 7));
    EXPECT_TRUE(slider.hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&slider, &leave);
    EXPECT_FALSE(slider.hovered());
}

TEST(BooleanAndListControls, WriteTheValueAndEmit)
{
    ControlHost host;
    fx::Parameter b;
    b.initBoolean("on", "On", false);
    BooleanControl check(&b, &host.parent);
    check.updateDisplay();
    QSignalSpy checkChanged(&check, &psControl::changed);
    // Clicking the box sets the boolean to 1 and emits once; the box's text is the parameter's
    // label.
    check.box()->click();
    EXPECT_EQ(b.boolean.current, 1);
    EXPECT_EQ(checkChanged.count(), 1);
    EXPECT_EQ(check.box()->text(), "On");

    fx::Parameter l;
    l.initList("mode", "Mode", kItems, 3, 1);
    ListControl list(&l, &host.parent);
    list.updateDisplay();
    EXPECT_EQ(list.combo()->currentIndex(), 1);
    EXPECT_EQ(list.combo()->count(), 3);
    QSignalSpy listChanged(&list, &psControl::changed);
    emit list.combo()->activated(1);  // the same item: nothing
    EXPECT_EQ(listChanged.count(), 0);
    emit list.combo()->activated(2);
    EXPECT_EQ(l.list.current, 2);
    EXPECT_EQ(listChanged.count(), 1);
    // A stored index outside the items shows none.
    l.list.current = 7;
    list.updateDisplay();
    EXPECT_EQ(list.combo()->currentIndex(), -1);
    // Reset goes back to the default index given to initList, 1.
    list.resetToDefault();
    EXPECT_EQ(l.list.current, 1);
    EXPECT_EQ(list.combo()->currentIndex(), 1);
}

// The button shows each component times 255, truncated, so 0.5 shows as 127. A chosen colour is
// stored as its byte over 255, so 128 becomes 128/255.
TEST(ColorControl, ShowsTruncatedBytesAndStoresTheChosenColourOver255)
{
    ControlHost host;
    fx::Parameter c;
    const double rgb[3] = {0.5, 1.0, 0.0};
    c.initColor("tint", "Tint", rgb);
    ColorControl control(&c, &host.parent);
    control.updateDisplay();
    EXPECT_EQ(control.button()->color(), QColor(127, 255, 0));
    EXPECT_EQ(control.button()->objectName(), "color");
    EXPECT_EQ(control.button()->size(), control.button()->sizeHint());
    EXPECT_EQ(control.button()->sizeHint().width(), 2 * control.button()->sizeHint().height());
    QSignalSpy changed(&control, &psControl::changed);
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(128, 255, 0));
        dialog->accept();
    });
    control.button()->click();
    EXPECT_EQ(c.color.current[0], 128 / 255.0);
    EXPECT_EQ(c.color.current[1], 1.0);
    EXPECT_EQ(c.color.current[2], 0.0);
    EXPECT_EQ(changed.count(), 1);
    // The same colour chosen again changes nothing.
    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
    control.button()->click();
    EXPECT_EQ(changed.count(), 1);
}

// Point values are fractions of the image, shown as percentages with two decimals: 0.25 shows as
// 25.00. Typing -30 stores -0.3 and leaves y alone.
TEST(PointControl, ShowsPercentOfTheImageAndStoresTypedPercentages)
{
    ControlHost host;
    fx::Parameter p;
    const double xy[2] = {0.25, -0.1};
    p.initPoint("centre", "Centre", xy);
    PointControl control(&p, &host.parent);
    control.updateDisplay();
    EXPECT_EQ(control.xEdit()->text(), "25.00");
    EXPECT_EQ(control.yEdit()->text(), "-10.00");
    EXPECT_EQ(control.xEdit()->width(), 50);
    QSignalSpy changed(&control, &psControl::changed);
    // Leaving either field without editing keeps the value.
    emit control.xEdit()->editingFinished();
    emit control.yEdit()->editingFinished();
    EXPECT_EQ(p.point.current[0], 0.25);
    EXPECT_EQ(p.point.current[1], -0.1);
    EXPECT_EQ(changed.count(), 0);
    control.xEdit()->selectAll();
    QTest::keyClicks(control.xEdit(), "-30");
    QTest::keyClick(control.xEdit(), Qt::Key_Return);
    EXPECT_EQ(p.point.current[0], -0.3);
    EXPECT_EQ(p.point.current[1], -0.1);
    EXPECT_EQ(control.xEdit()->text(), "-30.00");
    EXPECT_EQ(changed.count(), 1);
    // Reset restores the initial point and refreshes the field.
    control.resetToDefault();
    EXPECT_EQ(p.point.current[0], 0.25);
    EXPECT_EQ(control.xEdit()->text(), "25.00");
}

TEST(ImageFileControl, StoresOnlyTheChosenFilesName)
{
    ControlHost host;
    orvo::test::TempFolder tmp;
    // The folder of the plug-in path is where the texture folder is looked for. The parameter
    // names it "textures" and the lookup finds "Textures".
    orvo::host::PS_Host::instance().setPluginPath((tmp.path / "Orvo.so").string());
    std::filesystem::create_directories(tmp.path / "Textures");
    std::filesystem::create_directories(tmp.path / "elsewhere");
    std::ofstream(tmp.path / "elsewhere" / "paper.png") << "x";
    fx::Parameter p;
    p.initImageFile("texture", "Texture", "QEV Orvo", "textures");
    ImageFileControl control(&p, &host.parent);
    control.updateDisplay();
    EXPECT_EQ(control.edit()->text(), "None");
    EXPECT_TRUE(control.edit()->isReadOnly());
    EXPECT_EQ(control.button()->text(), "Browse...");
    // The dialog lists the plug-in's texture folder (found without regard to case).
    EXPECT_EQ(control.startFolder().toStdString(), (tmp.path / "Textures").string() + "/");
    QSignalSpy changed(&control, &psControl::changed);
    const std::string chosen = (tmp.path / "elsewhere" / "paper.png").string();
    QString caption, filter, name, folder;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        name = dialog->objectName();
        filter = dialog->nameFilters().join(";;");
        folder = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(dialog)->accept();
    });
    control.button()->click();
    EXPECT_EQ(caption, "Choose Texture...");
    EXPECT_EQ(name, "load");
    EXPECT_EQ(filter, "Supported files (*.jpeg *.jpg *.png)");
    EXPECT_EQ(folder.toStdString(), (tmp.path / "Textures").string());
    ASSERT_NE(p.imagePath(), nullptr);
    EXPECT_STREQ(p.imagePath(), "paper.png");
    EXPECT_EQ(control.edit()->text(), "paper.png");
    EXPECT_EQ(changed.count(), 1);
    // Reset clears the path to null, and the field shows None again.
    control.resetToDefault();
    EXPECT_EQ(p.imagePath(), nullptr);
    EXPECT_EQ(control.edit()->text(), "None");
}

// Red and blue marks colour the label (160,0,0) and (0,0,190), while a plain parameter keeps the
// parent's text colour. Unit flags give the field a tooltip made of the label plus the unit;
// without one there is no tooltip.
TEST(Controls, ChannelMarksColourTheLabelAndUnitsNameTheField)
{
    ControlHost host;
    using namespace fx::ParamFlag;
    fx::Parameter red = rangeRecord(0, 100, 0, 0, RedMark | Percent);
    fx::Parameter blue = rangeRecord(0, 360, 0, 0, BlueMark | Degrees);
    fx::Parameter plain = rangeRecord(0, 100, 0, 0);
    RangeControl r(&red, &host.parent), b(&blue, &host.parent), n(&plain, &host.parent);
    EXPECT_EQ(r.label()->palette().color(QPalette::WindowText), QColor(160, 0, 0));
    EXPECT_EQ(b.label()->palette().color(QPalette::WindowText), QColor(0, 0, 190));
    EXPECT_EQ(n.label()->palette().color(QPalette::WindowText), host.parent.palette().color(QPalette::WindowText));
    EXPECT_EQ(r.edit()->toolTip(), "Amount, in percent");
    EXPECT_EQ(b.edit()->toolTip(), "Amount, in degrees");
    EXPECT_TRUE(n.edit()->toolTip().isEmpty());
}

// Show, hide, enable and sizeHint pass through to the control's top widget, here the check box.
TEST(Controls, ShowHideEnableAndSizeHintActOnTheTopWidget)
{
    ControlHost host;
    fx::Parameter b;
    b.initBoolean("on", "On", true);
    BooleanControl control(&b, &host.parent);
    control.setEnabled(false);
    EXPECT_FALSE(control.box()->isEnabled());
    control.hide();
    EXPECT_TRUE(control.box()->isHidden());
    control.show();
    EXPECT_FALSE(control.box()->isHidden());
    EXPECT_EQ(control.sizeHint(), control.box()->sizeHint());
    // makeControl builds a BooleanControl for a boolean and returns null for a group-begin
    // parameter.
    EXPECT_EQ(orvo::dialog::makeControl(&b, &host.parent)->metaObject()->className(), std::string("BooleanControl"));
    fx::Parameter group;
    group.initGroupBegin("g", "G", true);
    EXPECT_EQ(orvo::dialog::makeControl(&group, &host.parent), nullptr);
}

} // namespace
