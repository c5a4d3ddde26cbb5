// The main dialog built from parameter tables: boxes, pages and hidden regions, the refresh after
// an edit, Reset, Load and Save, and its fixed layout.

#include "DialogTestSupport.h"

#include "dialog/Controls.h"
#include "dialog/MainDialog.h"
#include "dialog/RangeWidget.h"
#include "dialog/Viewer.h"
#include "framework/Preset.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QErrorMessage>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace dialogtest;
using fx::ParamFlag::BoxGroup;
using fx::ParamFlag::Hidden;

// These are the entry labels of the list rows in the tables below.
const char* const kViews[] = {"Output", "Original"};
const char* const kModes[] = {"Soft", "Hard"};

EffectPtr tableEffect(std::span<const fx::ParamRow> rows)
{
    return EffectPtr(new TableEffect(rows));
}

// The cast holds only because every Harness in this file is built with tableEffect.
TableEffect& tableOf(Harness& h)
{
    return static_cast<TableEffect&>(*h.effect);
}

// The titled box a control sits in, or null.
QGroupBox* boxOf(psControl* control)
{
    // A control inside a group box has that box as the parent of its top widget. Any other parent
    // yields null.
    return qobject_cast<QGroupBox*>(control->topWidget()->parentWidget());
}

TEST(MainDialog, OneTopLevelGroupIsATitledBoxNotAPage)
{
    // Indices: 0 input, 1 view, 2 group, 3 amount, 4 on, 5 group end, 6 after.
    const fx::ParamRow rows[] = {
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        fx::group("settings", "Settings"),
        fx::range("amount", "Amount", 0, 100, 10),
        fx::boolean("on", "On", true),
        fx::groupEnd(),
        fx::range("after", "After", 0, 100, 10),
    };
    Harness h(chartDocument(64, 48), tableEffect(rows));
    MainDialog dialog(nullptr, h.call, h.driver);
    EXPECT_EQ(dialog.pageGroup(), nullptr);
    EXPECT_EQ(dialog.pageStack(), nullptr);
    EXPECT_TRUE(dialog.pageButtons().isEmpty());
    // The input and the group markers get no controls, leaving four.
    ASSERT_EQ(dialog.controls().size(), 4);  // view, amount, on, after
    QGroupBox* box = boxOf(dialog.controlFor(3));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "Settings");
    EXPECT_EQ(boxOf(dialog.controlFor(4)), box);
    EXPECT_EQ(boxOf(dialog.controlFor(1)), nullptr);
    // The box ends with its group: the record after it sits below the box.
    EXPECT_EQ(boxOf(dialog.controlFor(6)), nullptr);
}

TEST(MainDialog, TopLevelGroupsThatAreAllBoxesShowNoRadioButtons)
{
    // Indices: 0 input, 1 Shadows, 2 s, 3 end, 4 Highlights, 5 h, 6 end. Because both groups carry
    // BoxGroup, neither becomes a page.
    const fx::ParamRow rows[] = {
        fx::input("input", "Input"),
        fx::group("shadows", "Shadows").with(BoxGroup), fx::range("s", "S", 0, 100, 0), fx::groupEnd().with(BoxGroup),
        fx::group("highlights", "Highlights").with(BoxGroup), fx::range("h", "H", 0, 100, 0), fx::groupEnd().with(BoxGroup),
    };
    Harness h(chartDocument(64, 48), tableEffect(rows));
    MainDialog dialog(nullptr, h.call, h.driver);
    EXPECT_EQ(dialog.pageGroup(), nullptr);
    EXPECT_TRUE(dialog.findChildren<QRadioButton*>().isEmpty());
    ASSERT_NE(boxOf(dialog.controlFor(2)), nullptr);
    EXPECT_EQ(boxOf(dialog.controlFor(2))->title(), "Shadows");
    EXPECT_EQ(boxOf(dialog.controlFor(5))->title(), "Highlights");
}

TEST(MainDialog, TwoOrMoreTopLevelGroupsArePagesWithRadioButtons)
{
    // Indices: 2 First, 3 x, 4 Inner, 5 y, 8 Second, 9 p, 10 mode, 12 Secret (Hidden), 13 s, 14
    // Deeper, 15 d, 18 quiet. Only First and Second are visible top-level groups.
    const fx::ParamRow rows[] = {
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        fx::group("first", "First"),
        fx::range("x", "X", 0, 100, 0),
        fx::group("inner", "Inner"), fx::range("y", "Y", 0, 100, 0), fx::groupEnd(),
        fx::groupEnd(),
        fx::group("second", "Second"),
        fx::point("p", "Position", 0, 0),
        fx::list("mode", "Mode", kModes),
        fx::groupEnd(),
        fx::group("secret", "Secret").with(Hidden),
        fx::range("s", "S", 0, 100, 0),
        fx::group("deeper", "Deeper"), fx::range("d", "D", 0, 100, 0), fx::groupEnd(),
        fx::groupEnd(),
        fx::range("quiet", "Quiet", 0, 100, 0).hidden(),
    };
    Harness h(chartDocument(64, 48), tableEffect(rows));
    MainDialog dialog(nullptr, h.call, h.driver);
    // The Hidden "Secret" group makes no page, which leaves two.
    ASSERT_EQ(dialog.pageButtons().size(), 2);
    EXPECT_EQ(dialog.pageButtons()[0]->text(), "First");
    EXPECT_EQ(dialog.pageButtons()[1]->text(), "Second");
    EXPECT_TRUE(dialog.pageButtons()[0]->isChecked());
    ASSERT_NE(dialog.pageStack(), nullptr);
    EXPECT_EQ(dialog.pageStack()->count(), 2);
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 0);
    // Radio buttons in two columns, spacing 2, margin 4.
    auto* grid = dialog.pageButtonBox()->layout();
    EXPECT_EQ(grid->spacing(), 2);
    EXPECT_EQ(grid->contentsMargins(), QMargins(4, 4, 4, 4));
    // Page buttons clear their group's state bit and keep their page's controls.
    EXPECT_FALSE(h.effect->parameterAt(2)->flags & fx::ParamFlag::GroupState);
    // A page's controls include those of boxes nested in it, so y (5) in Inner belongs to First's
    // page.
    EXPECT_EQ(dialog.pageButtons()[0]->controls(), (QList<psControl*>{dialog.controlFor(3), dialog.controlFor(5)}));
    EXPECT_EQ(dialog.pageButtons()[1]->controls(), (QList<psControl*>{dialog.controlFor(9), dialog.controlFor(10)}));
    // A group inside a page is a box on that page.
    QGroupBox* inner = boxOf(dialog.controlFor(5));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->title(), "Inner");
    EXPECT_EQ(inner->parentWidget(), dialog.pageStack()->widget(0));
    EXPECT_EQ(dialog.controlFor(9)->topWidget()->parentWidget(), dialog.pageStack()->widget(1));
    // Selecting the second button raises its page.
    dialog.pageButtons()[1]->click();
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 1);
    // Hidden groups and rows: hidden controls, the records marked Hidden, and no box for a group
    // inside a hidden one.
    for (int i : {13, 15, 18}) {
        ASSERT_NE(dialog.controlFor(i), nullptr) << i;
        EXPECT_TRUE(dialog.controlFor(i)->topWidget()->isHidden()) << i;
        EXPECT_TRUE(h.effect->parameterAt(i)->flags & Hidden) << i;
    }
    EXPECT_EQ(boxOf(dialog.controlFor(15)), nullptr);
    EXPECT_FALSE(dialog.controlFor(3)->topWidget()->isHidden());
    EXPECT_FALSE(h.effect->parameterAt(3)->flags & Hidden);
}

// A notifying leader whose value its follower copies, and a notifying gate that enables a row.
struct NotifyTable {
    // The enumerators are the row indices, 0 to 4, with Count as the table's length.
    enum { Input, Leader, Follower, Gate, Gated, Count };
    static constexpr fx::ParamRow rows[Count] = {
        fx::input("input", "Input"),
        fx::range("lead", "Lead", 0, 100, 10).notify(),
        fx::range("follow", "Follow", 0, 100, 10),
        fx::boolean("gate", "Gate", true).notify(),
        fx::range("gated", "Gated", 0, 100, 10),
    };
    // The leader's rule copies its value into the follower. The gate's rule enables or disables
    // the Gated row.
    static void rule(TableEffect& e, int index)
    {
        if (index == Leader)
            e.parameterAt(Follower)->range.current = e.valueAsDouble(Leader);
        if (index == Gate)
            e.parameterAt(Gated)->setEnabled(e.valueAsBool(Gate) != 0);
    }
};

TEST(MainDialog, NotifyingParametersAreAnnouncedOnceWhenTheDialogIsBuilt)
{
    Harness h(chartDocument(64, 48), tableEffect(NotifyTable::rows));
    tableOf(h).rule = NotifyTable::rule;
    MainDialog dialog(nullptr, h.call, h.driver);
    // Building the dialog calls parameterChanged once for each notifying parameter, so the initial
    // enabled states follow the rules.
    EXPECT_EQ(tableOf(h).changedCalls, (std::map<int, int>{{NotifyTable::Leader, 1}, {NotifyTable::Gate, 1}}));
}

TEST(MainDialog, ResetCallsParameterChangedTwicePerNotifyingParameter)
{
    Harness h(chartDocument(64, 48), tableEffect(NotifyTable::rows));
    tableOf(h).rule = NotifyTable::rule;
    MainDialog dialog(nullptr, h.call, h.driver);
    // The values are moved away from their defaults (10, 10 and true), so Reset must restore them.
    h.effect->parameterAt(NotifyTable::Leader)->range.current = 70;
    h.effect->parameterAt(NotifyTable::Gated)->range.current = 30;
    h.effect->parameterAt(NotifyTable::Gate)->boolean.current = 0;
    // The counts from building the dialog are cleared, so only Reset's calls are measured.
    tableOf(h).changedCalls.clear();
    const int renders = dialog.viewer()->renderCount();
    // invokeMethod reaches the slot by name, the same way the button would.
    QMetaObject::invokeMethod(&dialog, "onReset");
    EXPECT_EQ(tableOf(h).changedCalls, (std::map<int, int>{{NotifyTable::Leader, 2}, {NotifyTable::Gate, 2}}));
    EXPECT_EQ(h.effect->valueAsDouble(NotifyTable::Leader), 10);
    EXPECT_EQ(h.effect->valueAsDouble(NotifyTable::Gated), 10);
    EXPECT_EQ(h.effect->valueAsBool(NotifyTable::Gate), 1);
    auto* gated = static_cast<RangeControl*>(dialog.controlFor(NotifyTable::Gated));
    EXPECT_EQ(gated->edit()->text(), "10");
    EXPECT_TRUE(gated->topWidget()->isEnabled());
    EXPECT_TRUE(dialog.viewer()->needsRender());
    // Reset only marks the preview for rendering; the render count is unchanged until the next
    // repaint.
    EXPECT_EQ(dialog.viewer()->renderCount(), renders);  // rendered at the next repaint
}

// A rule's moves show at once, in the collection's and the film lab's dialog alike: a control always
// shows the value that will render.
TEST(MainDialog, AnEditOfANotifyingParameterRefreshesValuesAndEnabledStates)
{
    // The same checks run under both preset flavours.
    for (fx::PresetFlavour presets : {fx::PresetFlavour::Collection, fx::PresetFlavour::FilmLab}) {
        Harness h(chartDocument(64, 48), tableEffect(NotifyTable::rows));
        tableOf(h).rule = NotifyTable::rule;
        MainDialog dialog(nullptr, h.call, h.driver, {.presets = presets});
        auto* lead = static_cast<RangeControl*>(dialog.controlFor(NotifyTable::Leader));
        auto* follow = static_cast<RangeControl*>(dialog.controlFor(NotifyTable::Follower));
        auto* gate = static_cast<BooleanControl*>(dialog.controlFor(NotifyTable::Gate));
        tableOf(h).changedCalls.clear();
        // Emitting the signal directly gives 42 without moving the slider.
        emit lead->slider()->valueChanged(42);  // no decimals: whole numbers, one slider step a unit
        EXPECT_EQ(h.effect->valueAsDouble(NotifyTable::Leader), 42);
        EXPECT_EQ(h.effect->valueAsDouble(NotifyTable::Follower), 42);
        EXPECT_EQ(follow->edit()->text(), "42");
        // The click turns the gate from true to false, so its rule disables Gated.
        gate->box()->click();
        EXPECT_FALSE(dialog.controlFor(NotifyTable::Gated)->topWidget()->isEnabled());
        // Disabling by the rule does not mark Gated as Dirty.
        EXPECT_FALSE(h.effect->parameterAt(NotifyTable::Gated)->flags & fx::ParamFlag::Dirty);
        EXPECT_EQ(tableOf(h).changedCalls, (std::map<int, int>{{NotifyTable::Leader, 1}, {NotifyTable::Gate, 1}}));
        EXPECT_TRUE(dialog.viewer()->needsRender());
        // An edit of a parameter without NotifyOnChange calls no rule.
        emit follow->slider()->valueChanged(50);
        // Still two entries, so no call was made for the follower.
        EXPECT_EQ(tableOf(h).changedCalls.size(), 2u);
    }
}

TEST(MainDialog, SavedPresetsGetTheQevExtensionUnlessTheyHaveIt)
{
    // Only an exact ".qev" or ".QEV" ending is kept. ".Qev" and ".zor" gain ".qev", and a dot in a
    // folder name does not count.
    struct Case {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/p/look", "/p/look.qev"},       {"/p/look.qev", "/p/look.qev"},   {"/p/look.QEV", "/p/look.QEV"},
        {"/p/look.Qev", "/p/look.Qev.qev"}, {"/p/look.zor", "/p/look.zor.qev"}, {"/p.v2/look", "/p.v2/look.qev"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainDialog::presetPath(c.chosen).toStdString(), c.saved) << c.chosen;
}

TEST(MainDialog, SaveAndLoadGoThroughTheFileDialogs)
{
    Harness h(chartDocument(64, 48), tableEffect(NotifyTable::rows));
    tableOf(h).rule = NotifyTable::rule;
    MainDialog dialog(nullptr, h.call, h.driver);
    const std::filesystem::path folder = h.folder.path;
    // An empty string means no preset folder was declared.
    EXPECT_EQ(dialog.presetsFolder(), "");  // no preset folder declared: the toolkit's default
    h.effect->parameterAt(NotifyTable::Leader)->range.current = 33;
    h.effect->parameterAt(NotifyTable::Follower)->range.current = 44;
    // "look" gains the extension, and "Upper.QEV" is saved under its own name.
    for (const char* name : {"look", "Upper.QEV"}) {
        QString caption, filter, objectName;
        whenModal([&](QWidget* modal) {
            auto* files = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(files, nullptr);
            caption = files->windowTitle();
            filter = files->nameFilters().join(";;");
            objectName = files->objectName();
            files->selectFile(QString::fromStdString((folder / name).string()));
            static_cast<QDialog*>(files)->accept();
        });
        QMetaObject::invokeMethod(&dialog, "onSave");
        EXPECT_EQ(caption, "Save Preset");
        EXPECT_EQ(objectName, "save");
        EXPECT_EQ(filter, "QEV Preset files (*.qev *.zor)");
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "look.qev"));
    EXPECT_FALSE(std::filesystem::exists(folder / "look"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Upper.QEV"));

    // Load: the values, the rules, the display.
    h.effect->parameterAt(NotifyTable::Leader)->range.current = 1;
    h.effect->parameterAt(NotifyTable::Follower)->range.current = 2;
    tableOf(h).changedCalls.clear();
    QString caption;
    whenModal([&](QWidget* modal) {
        auto* files = static_cast<QFileDialog*>(modal);
        caption = files->windowTitle();
        files->selectFile(QString::fromStdString((folder / "look.qev").string()));
        static_cast<QDialog*>(files)->accept();
    });
    QMetaObject::invokeMethod(&dialog, "onLoad");
    EXPECT_EQ(caption, "Load Preset");
    EXPECT_EQ(h.effect->valueAsDouble(NotifyTable::Leader), 33);
    // The saved follower value 44 is overwritten because the leader's rule ran after the values
    // were loaded.
    EXPECT_EQ(h.effect->valueAsDouble(NotifyTable::Follower), 33);  // the leader's rule ran after loading
    EXPECT_EQ(static_cast<RangeControl*>(dialog.controlFor(NotifyTable::Leader))->edit()->text(), "33");
    // Loading runs each notifying rule once.
    EXPECT_EQ(tableOf(h).changedCalls, (std::map<int, int>{{NotifyTable::Leader, 1}, {NotifyTable::Gate, 1}}));
}

TEST(MainDialog, APresetOfAnotherFilterIsRefusedWithAnErrorBox)
{
    // A preset saved by another filter.
    const fx::ParamRow other[] = {fx::input("input", "Input"), fx::range("lead", "Lead", 0, 100, 77)};
    // Static storage keeps these ops alive for as long as the stranger effect points at them. Only
    // the title differs from TableEffect's.
    static const fx::EffectOps otherOps = [] {
        fx::EffectOps o = TableEffect::kOps;
        o.title = [](fx::Effect*) { return "Orvo Another Filter"; };
        return o;
    }();
    Harness h(chartDocument(64, 48), tableEffect(NotifyTable::rows));
    TableEffect stranger(other);
    stranger.ops = &otherOps;
    const std::string path = (h.folder.path / "other.qev").string();
    // The preset is written from the stranger effect, whose title and table are not this dialog's.
    ASSERT_TRUE(fx::savePreset(stranger, path.c_str()));

    MainDialog dialog(nullptr, h.call, h.driver);
    whenModal([&](QWidget* modal) {
        auto* files = static_cast<QFileDialog*>(modal);
        files->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(files)->accept();
        // This second poll is queued from inside the file dialog's callback, so it looks for the
        // error box only after the file has been chosen.
        whenModal([](QWidget* box) {
            auto* error = qobject_cast<QErrorMessage*>(box);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->windowTitle(), "Orvo v5 PS");
            const auto* text = error->findChild<QTextEdit*>();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->toPlainText(), "Could not open file or preset is not for this filter.");
            error->accept();
        });
    });
    QMetaObject::invokeMethod(&dialog, "onLoad");
    // The leader keeps its default of 10 because the load was refused.
    EXPECT_EQ(h.effect->valueAsDouble(NotifyTable::Leader), 10);  // unchanged
}

TEST(MainDialog, APresetFolderRecordStartsLoadAndSaveInThePluginsPresetsFolder)
{
    const fx::ParamRow rows[] = {fx::input("input", "Input"), fx::presetFolder("presets", "Presets"),
                                 fx::range("a", "A", 0, 1, 0)};
    Harness h(chartDocument(64, 48), tableEffect(rows));
    // The Harness points the plugin path at Orvo.so in its folder, so "presets" is looked for
    // beside it.
    std::filesystem::create_directories(h.folder.path / "presets");
    MainDialog dialog(nullptr, h.call, h.driver);
    EXPECT_EQ(dialog.presetsFolder().toStdString(), (h.folder.path / "presets").string() + "/");
    // Only Range "a" becomes a control, since the preset-folder row is a marker.
    EXPECT_EQ(dialog.controls().size(), 1);  // a marker, not a control
}

TEST(MainDialog, LayoutSizesAndTheZoomBar)
{
    const fx::ParamRow rows[] = {fx::input("input", "Input"), fx::range("a", "A", 0, 100, 0)};
    Harness h(chartDocument(1000, 800), tableEffect(rows));
    MainDialog dialog(nullptr, h.call, h.driver);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(dialog.isSizeGripEnabled());
    EXPECT_EQ(dialog.viewer()->size(), QSize(480, 350));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.controlFor(1)->topWidget()->parentWidget()->width(), 310);
    // Fit: min(470 / 1000, 340 / 800) = 0.425, shown truncated.
    EXPECT_EQ(dialog.viewer()->zoom(), 0.425f);
    // 0.425 shows as 42%, the fractional half being dropped.
    EXPECT_EQ(dialog.zoomLabel()->text(), "42%");
    ASSERT_EQ(dialog.zoomButtons().size(), 4);
    QStringList texts;
    for (QToolButton* b : dialog.zoomButtons()) {
        texts << b->text();
        EXPECT_EQ(b->width(), dialog.zoomButtons()[0]->width());
        EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_EQ(texts, (QStringList{"Fit", "-", "+", "1:1"}));
    dialog.zoomButtons()[2]->click();  // +
    // "+" multiplies the zoom by 1.25, giving 0.53125, shown as 53%.
    EXPECT_EQ(dialog.viewer()->zoom(), 0.425f * 1.25f);
    EXPECT_EQ(dialog.zoomLabel()->text(), QString::asprintf("%d%%", static_cast<int>(0.425f * 1.25f * 100)));
    dialog.zoomButtons()[3]->click();  // 1:1
    EXPECT_EQ(dialog.zoomLabel()->text(), "100%");

    // An effect that re-requests its tiles has no zoom.
    h.effect->flags |= fx::EffectFlag::RerequestTiles;
    MainDialog fixed(nullptr, h.call, h.driver);
    for (QToolButton* b : fixed.zoomButtons())
        EXPECT_FALSE(b->isEnabled());
}

} // namespace
