// The lighting dialog on the recording dialog-manager host: its absolute layout, the controls'
// parsing and clamping, the preview's zoom limits, presets, and the About box.

#include "lighting/adm/LightingTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>

// Rectangles compare and print by their four sides.
static bool operator==(const FpADMRect& a, const FpADMRect& b)
{
    // Equality needs all four sides to match exactly, so an item one pixel off on any side is not
    // found by item() and fails the layout check.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Printing as (left, top)-(right, bottom) gives readable gtest messages for EXPECT_EQ on
// rectangles and for the failure text in item().
static std::ostream& operator<<(std::ostream& out, const FpADMRect& r)
{
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

// Runs the effect's dialog once; `user` acts in it. The dialog's record stays in run.adm.dialogs.
RunResult runDialog(LightingRun& run, const char* effect, std::function<void(AdmDialog&)> user)
{
    // Stored on the recording host before the run, replacing whatever callback an earlier
    // runDialog on the same run left there.
    run.adm.user = std::move(user);
    RunOptions options;
    // Only the display request is set here; the About test instead sets about and calls run.run
    // itself.
    options.playInfo = kFpDialogDisplay;
    return run.run(effect, options);
}

// Linear search for the first item of that type whose rectangle matches exactly; the layout's
// rectangles serve as keys because several items share a type.
AdmItem& item(AdmDialog& d, const std::string& type, const FpADMRect& rect)
{
    for (auto& i : d.items)
        if (i->type == type && i->rect == rect)
            return *i;
    // A miss records a non-fatal failure and hands back one static placeholder item, so the test
    // keeps going and the later checks on its fields fail as well.
    ADD_FAILURE() << "no " << type << " at " << rect;
    static AdmItem none;
    return none;
}

// ---- layout ----

struct Placed {
    const char* type;
    const char* text;  // null: any
    // Absolute dialog coordinates: left, top, right, bottom.
    FpADMRect rect;
};

// The test effect's table: Amount, Active, View, Tint, Center, Texture and a group, one row each
// down the controls column from y = 5, each row 2 pixels below the one above.
const Placed kInvertLayout[] = {
    {kFpADMUserType, nullptr, {5, 5, 485, 355}},                   // the preview
    {kFpADMTextPushButtonType, "Fit", {149, 360, 181, 376}},
    {kFpADMTextPushButtonType, "-", {191, 360, 219, 376}},
    {kFpADMTextStaticType, "100%", {224, 360, 264, 376}},
    {kFpADMTextPushButtonType, "+", {269, 360, 297, 376}},
    {kFpADMTextPushButtonType, "1:1", {307, 360, 339, 376}},
    {kFpADMTextStaticType, "Amount", {494, 9, 644, 21}},
    {kFpADMTextEditType, "50", {741, 5, 786, 21}},
    {kFpADMSliderType, nullptr, {490, 22, 790, 32}},
    {kFpADMTextCheckBoxType, "Active", {490, 34, 790, 50}},
    {kFpADMTextStaticType, "View", {490, 52, 590, 70}},
    {kFpADMPopupListType, nullptr, {640, 52, 790, 70}},
    {kFpADMTextStaticType, "Tint", {490, 72, 638, 88}},
    {kFpADMUserType, nullptr, {640, 72, 690, 88}},
    {kFpADMTextStaticType, "Center", {490, 90, 590, 106}},
    {kFpADMTextEditType, "    0,     0", {640, 90, 740, 106}},
    {kFpADMTextStaticType, "Texture", {490, 108, 590, 124}},
    {kFpADMTextStaticType, "None", {590, 108, 736, 124}},
    {kFpADMTextPushButtonType, "Browse...", {740, 108, 790, 124}},
    {kFpADMTextStaticType, "Group", {490, 126, 790, 138}},
    // The controls end above the preview's bottom: the button row sits at 355 + 5.
    {kFpADMTextPushButtonType, "Load...", {5, 360, 59, 378}},
    {kFpADMTextPushButtonType, "Save...", {64, 360, 118, 378}},
    {kFpADMTextPushButtonType, "Reset", {618, 360, 672, 378}},
    {kFpADMTextPushButtonType, "Cancel", {677, 360, 731, 378}},
    {kFpADMTextPushButtonType, "OK", {736, 360, 790, 378}},
};

// Runs the test invert effect with no user action and requires each kInvertLayout entry to exist
// by type and exact rectangle, checking its text only where one is given.
TEST(LightingDialog, ItemsSitAtTheirAbsoluteCoordinates)
{
    // A 64 x 48 document fills less than half of the 480 x 350 preview, so the zoom text stays at
    // 100% as the layout expects.
    LightingRun run(noiseDocument(64, 48));
    runDialog(run, kInvertName, nullptr);
    ASSERT_EQ(run.adm.dialogs.size(), 1u);
    AdmDialog& d = *run.adm.dialogs[0];
    for (const Placed& p : kInvertLayout) {
        // The trace names the entry, since a failure inside item() otherwise shows only the type
        // and rectangle.
        SCOPED_TRACE(std::string(p.type) + " " + (p.text ? p.text : ""));
        AdmItem& i = item(d, p.type, p.rect);
        if (p.text) {
            EXPECT_EQ(i.text, p.text);
        }
    }
    EXPECT_EQ(d.title, "Orvo Test Invert");
    // The dialog ends 5 pixels past its furthest items: the OK button's right 790 + 5 = 795 and
    // the button row's bottom 378 + 5 = 383.
    EXPECT_EQ(d.rect, (FpADMRect{0, 0, 795, 383}));
    // Item 1 is OK and item 2 Cancel, which is why the other tests close the dialog with byId(1)
    // to accept and byId(2) to cancel.
    EXPECT_EQ(d.defaultItem, 1);
    EXPECT_EQ(d.cancelItem, 2);
    EXPECT_EQ(d.find(kFpADMTextPushButtonType, "OK")->id, 1);
    EXPECT_EQ(d.find(kFpADMTextPushButtonType, "Cancel")->id, 2);
    // The edit of a number takes five characters; the slider spans the range.
    AdmItem& edit = item(d, kFpADMTextEditType, {741, 5, 786, 21});
    EXPECT_EQ(edit.maxTextLength, 5);
    AdmItem& slider = item(d, kFpADMSliderType, {490, 22, 790, 32});
    // The slider's limits are the Amount range, 0 to 100, and it starts at the default 50 that the
    // edit shows.
    EXPECT_EQ(slider.minimum, 0);
    EXPECT_EQ(slider.maximum, 100);
    EXPECT_EQ(slider.value, 50);
    // The popup holds the list's items with the current one selected.
    AdmItem& popup = item(d, kFpADMPopupListType, {640, 52, 790, 70});
    // Two list items; index 1 is "Original", and active 0 means the first one is selected.
    ASSERT_EQ(popup.list.size(), 2);
    EXPECT_EQ(popup.list.at(1)->text, "Original");
    EXPECT_EQ(popup.list.active, 0);
}

// The large test effect's controls column runs past the preview's bottom at 355, so the buttons
// are placed below the controls instead.
TEST(LightingDialog, ControlsLongerThanThePreviewPushTheButtonRowDown)
{
    // Nineteen number rows of 27 + 2 pixels: the last ends at 5 + 18 x 29 + 27 = 554.
    LightingRun run(noiseDocument(64, 48));
    runDialog(run, kLargeName, nullptr);
    AdmDialog& d = *run.adm.dialogs[0];
    // The button row starts 5 pixels below the last row's end, 554 + 5 = 559, and an 18-pixel
    // button ends at 577.
    EXPECT_EQ(d.find(kFpADMTextPushButtonType, "OK")->rect, (FpADMRect{736, 559, 790, 577}));
    EXPECT_EQ(d.find(kFpADMTextPushButtonType, "Load...")->rect, (FpADMRect{5, 559, 59, 577}));
    // The dialog's bottom is the button row's 577 plus the 5-pixel margin.
    EXPECT_EQ(d.rect, (FpADMRect{0, 0, 795, 582}));
}

// The lighting effect's pages are radio buttons, exactly one of which is on when any exist, and no
// control in the column spills past its right edge.
TEST(LightingDialog, TheLightingEffectsDialogHasPagesAndAllItsControls)
{
    LightingRun run(noiseDocument(64, 48));
    int pages = 0, shownPages = 0;
    runDialog(run, "Light", [&](AdmDialog& d) {
        // Counted inside the callback, so the states are those the dialog shows before any user
        // action.
        for (AdmItem* radio : d.all(kFpADMTextRadioButtonType)) {
            ++pages;
            shownPages += radio->boolean ? 1 : 0;
        }
    });
    AdmDialog& d = *run.adm.dialogs[0];
    EXPECT_EQ(d.title, "QEV Beamwork 2");
    // With no radio buttons both counts stay 0, so the check also holds for a dialog without
    // pages.
    EXPECT_EQ(shownPages, pages > 0 ? 1 : 0);
    // Every item of the controls column lies inside it.
    for (auto& i : d.items)
        if (i->rect.left >= 490) {
            EXPECT_LE(i->rect.right, 790) << i->type << " " << i->text;
        }
}

// The edit box on the row of the first static text `label`.
AdmItem* editBeside(AdmDialog& d, const std::string& label)
{
    // Finds the label's static text, then an edit to its right whose top is 4 pixels above the
    // label's top, as with Amount's text at 9 and its edit at 5 in the invert layout; the first
    // such pair wins.
    for (auto& text : d.items)
        if (text->type == kFpADMTextStaticType && text->text == label)
            for (auto& edit : d.items)
                if (edit->type == kFpADMTextEditType && edit->rect.top == text->rect.top - 4 &&
                    edit->rect.left > text->rect.left)
                    return edit.get();
    // Returning null lets the callers skip their typing, so a missing row fails here and again
    // when the captured text stays empty.
    ADD_FAILURE() << "no edit beside " << label;
    return nullptr;
}

// A rule that moves another value shows it at once: with the light's blurs ganged, the vertical
// blur shows the horizontal one typed, which is what the render takes.
TEST(LightingDialog, ValuesARuleMovesAreShownAtOnce)
{
    LightingRun run(noiseDocument(64, 48));
    std::string vertical;
    runDialog(run, "Light", [&](AdmDialog& d) {
        AdmItem* horizontal = editBeside(d, "Horizontal Blur");
        AdmItem* follower = editBeside(d, "Vertical Blur");
        if (horizontal && follower) {
            // Typing into the horizontal edit and reading the vertical edit before OK shows that
            // the follower's text changes while the dialog is still open.
            run.adm.type(*horizontal, "40");
            vertical = follower->text;
        }
        // OK closes the dialog and ends the run.
        run.adm.click(*d.byId(1));
    });
    EXPECT_EQ(vertical, "40");
}

// A parameter without decimals ("Scale.X") takes whole values: typed text is rounded.
TEST(LightingDialog, AWholeNumberFieldRoundsWhatIsTyped)
{
    LightingRun run(noiseDocument(64, 48));
    std::string shown;
    runDialog(run, "Light", [&](AdmDialog& d) {
        // The edit is found by its label, so this test relies on the Light effect's "Scale.X"
        // text.
        if (AdmItem* scale = editBeside(d, "Scale.X")) {
            run.adm.type(*scale, "52.7");
            shown = scale->text;
        }
        run.adm.click(*d.byId(1));
    });
    // 52.7 rounds to 53, and the edit shows the rounded value, not the typed text.
    EXPECT_EQ(shown, "53");
}

// ---- controls ----

struct PointCase {
    const char* typed;
    double x, y;  // the stored point (the default is 0, 0)
};

class PointTyping : public ::testing::TestWithParam<PointCase> {};

// Types into the Center edit and accepts; each accepted form stores the two percentages divided by
// 100, and text that doesn't give two finite numbers leaves the stored point at its default.
TEST_P(PointTyping, StoresPercentDividedBy100OrNothing)
{
    const PointCase& c = GetParam();
    LightingRun run(noiseDocument(40, 30));
    const RunResult r = runDialog(run, kInvertName, [&](AdmDialog& d) {
        // The Center edit's rectangle from the invert layout.
        run.adm.type(item(d, kFpADMTextEditType, {640, 90, 740, 106}), c.typed);
        run.adm.click(*d.byId(1));
    });
    ASSERT_EQ(r.result, kFpNoErr);
    // Reads back the parameter values the last run stored for the effect, indexed by
    // InvertEffect's parameter constants.
    auto values = run.lastValues<fxtest::InvertEffect>(kInvertName);
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Center].point.current[0], c.x);
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Center].point.current[1], c.y);
}

INSTANTIATE_TEST_SUITE_P(Texts, PointTyping,
                         ::testing::Values(PointCase{"50, -25", 0.5, -0.25}, PointCase{"50,-25", 0.5, -0.25},
                                           PointCase{"50 -25", 0.5, -0.25}, PointCase{"12.5, 7", 0.125, 0.07},
                                           PointCase{"abc", 0, 0}, PointCase{"50", 0, 0},
                                           PointCase{"nan, 3", 0, 0}, PointCase{"", 0, 0}));

struct NumberCase {
    const char* typed;
    // The value the run stores after OK.
    double stored;
    // The edit's text right after typing.
    const char* shown;
};

class NumberTyping : public ::testing::TestWithParam<NumberCase> {};

// Amount's range is 0 to 100 with default 50: out-of-range text clamps to the nearest end,
// unparsable text keeps the current value, and the edit and slider both show what is stored.
TEST_P(NumberTyping, ClampsToTheRangeAndShowsTheStoredValue)
{
    const NumberCase& c = GetParam();
    LightingRun run(noiseDocument(40, 30));
    std::string shown;
    // -1 is no case's stored value, so a callback that never ran fails the slider check.
    double slider = -1;
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        AdmItem& edit = item(d, kFpADMTextEditType, {741, 5, 786, 21});
        run.adm.type(edit, c.typed);
        shown = edit.text;
        slider = item(d, kFpADMSliderType, {490, 22, 790, 32}).value;
        run.adm.click(*d.byId(1));
    });
    auto values = run.lastValues<fxtest::InvertEffect>(kInvertName);
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Amount].range.current, c.stored);
    EXPECT_EQ(shown, c.shown);
    // The float casts hold the slider only to single precision.
    EXPECT_FLOAT_EQ(static_cast<float>(slider), static_cast<float>(c.stored));
}

// 999, 100.5 and 1e9 all clamp to 100 and -5 to 0; 12.5 keeps its decimal, and "abc" leaves the
// default 50.
INSTANTIATE_TEST_SUITE_P(Texts, NumberTyping,
                         ::testing::Values(NumberCase{"999", 100, "100"}, NumberCase{"100.5", 100, "100"},
                                           NumberCase{"-5", 0, "0"}, NumberCase{"12.5", 12.5, "12.5"},
                                           NumberCase{"abc", 50, "50"}, NumberCase{"1e9", 100, "100"}));

// Stored parameters that typing could not produce are handed to the dialog, which must display
// them and still end the run normally on Cancel.
TEST(LightingDialog, StoredValuesTheDialogCannotProduceShowSafely)
{
    // The host hands over parameters with a NaN amount, a huge point and a list index past its items.
    LightingRun run(noiseDocument(40, 30));
    {
        fxtest::InvertEffect hostile;
        hostile.params[fxtest::InvertEffect::Amount].range.current = std::nan("");
        hostile.params[fxtest::InvertEffect::Center].point.current[0] = 1e300;
        hostile.params[fxtest::InvertEffect::View].list.current = 99;
        // The values are serialized into a blob and placed as the session's stored state for this
        // effect under "PIMAIN_" plus its name; the checks below show the dialog starting from
        // them.
        std::vector<uint8_t> bytes(fx::blobSize(hostile));
        fx::writeBlob(hostile, bytes.data());
        run.session->filterState(std::string("PIMAIN_") + kInvertName).parameters = run.session->makeHandle(bytes);
    }
    std::string amount;
    double slider = -1;
    // -2 and -1 are values no control reports, so a callback that never ran is caught.
    int32_t view = -2;
    AdmDrawing drawing;
    RunOptions options;
    options.parameters = false;
    options.playInfo = kFpDialogDisplay;
    run.adm.user = [&](AdmDialog& d) {
        amount = item(d, kFpADMTextEditType, {741, 5, 786, 21}).text;
        slider = item(d, kFpADMSliderType, {490, 22, 790, 32}).value;
        view = item(d, kFpADMPopupListType, {640, 52, 790, 70}).list.active;
        // Drawing the preview with the 1e300 point still counts one displayed image, checked after
        // the run.
        drawing = run.adm.draw(item(d, kFpADMUserType, {5, 5, 485, 355}));
        run.adm.click(*d.byId(2));
    };
    EXPECT_EQ(run.run(kInvertName, options).result, kFpUserCanceledErr);
    // The NaN amount shows as "nan" in the edit, while the slider falls back to 0 and the list
    // index 99 to the first item.
    EXPECT_EQ(amount, "nan");
    EXPECT_EQ(slider, 0);
    EXPECT_EQ(view, 0);
    EXPECT_EQ(run.adm.displayed, 1);
}

TEST(LightingDialog, SliderCheckBoxAndPopupWriteTheirParameters)
{
    LightingRun run(noiseDocument(40, 30));
    std::string editAfterSlider;
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        AdmItem& slider = item(d, kFpADMSliderType, {490, 22, 790, 32});
        // The slider's value is set directly and the click delivers it to the dialog, which copies
        // it to the edit as 75.5.
        slider.value = 75.5;
        run.adm.click(slider);
        editAfterSlider = item(d, kFpADMTextEditType, {741, 5, 786, 21}).text;
        run.adm.click(*d.find(kFpADMTextCheckBoxType, "Active"));
        run.adm.choose(item(d, kFpADMPopupListType, {640, 52, 790, 70}), 1);
        run.adm.click(*d.byId(1));
    });
    EXPECT_EQ(editAfterSlider, "75.5");
    auto values = run.lastValues<fxtest::InvertEffect>(kInvertName);
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Amount].range.current, 75.5);
    // One click on the check box stores 0, so Active starts on.
    EXPECT_EQ(values->params[fxtest::InvertEffect::Active].boolean.current, 0);
    // OK returns the view list to its first item.
    EXPECT_EQ(values->params[fxtest::InvertEffect::View].list.current, 0);
}

TEST(LightingDialog, TheColorSwatchStoresThePickersComponentsOver65535)
{
    LightingRun run(noiseDocument(40, 30));
    // The answer the host's color picker gives once the swatch is clicked.
    run.adm.colorAnswer = FpADMRGBColor{65535, 32768, 0};
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        AdmItem& pot = item(d, kFpADMUserType, {640, 72, 690, 88});
        // Pressing and releasing at (3, 3), inside the 50 x 16 swatch, opens the picker.
        run.adm.mouse(pot, kFpADMButtonDown, {3, 3});
        run.adm.mouse(pot, kFpADMButtonUp, {3, 3});
        run.adm.click(*d.byId(1));
    });
    auto values = run.lastValues<fxtest::InvertEffect>(kInvertName);
    const double* c = values->params[fxtest::InvertEffect::Tint].color.current;
    // Each component is divided by 65535: 65535 gives 1.0, 32768 a little over 0.5, and 0 gives 0.
    EXPECT_DOUBLE_EQ(c[0], 1.0);
    EXPECT_DOUBLE_EQ(c[1], 32768 / 65535.0);
    EXPECT_DOUBLE_EQ(c[2], 0.0);
}

// Cancel ends the run with the user-canceled result and leaves the document equal to the copy
// taken before.
TEST(LightingDialog, CancelEndsTheRunWithMinus128AndLeavesTheDocument)
{
    LightingRun run(noiseDocument(40, 30));
    const Document before = run.document;
    const RunResult r = runDialog(run, kInvertName, [&](AdmDialog& d) { run.adm.click(*d.byId(2)); });
    EXPECT_EQ(r.result, kFpUserCanceledErr);
    EXPECT_TRUE(run.document == before);
}

// ---- preview ----

struct ZoomCase {
    int32_t width, height;
    std::vector<std::string> texts;  // the zoom text after each click on "-"
};

class ZoomOut : public ::testing::TestWithParam<ZoomCase> {};

// Each click on "-" lowers the zoom until the image would fill less than half of the view; further
// clicks leave the text as it is.
TEST_P(ZoomOut, StopsWhereTheImageFillsHalfTheView)
{
    const ZoomCase& c = GetParam();
    LightingRun run(noiseDocument(c.width, c.height));
    std::vector<std::string> texts;
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        AdmItem& out = *d.find(kFpADMTextPushButtonType, "-");
        AdmItem& zoom = item(d, kFpADMTextStaticType, {224, 360, 264, 376});
        // One click per expected text, reading the zoom text after each click.
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            run.adm.click(out);
            texts.push_back(zoom.text);
        }
    });
    EXPECT_EQ(texts, c.texts);
}

// In the first case the zoom goes 1.0, 0.8, 0.64, and the next step 0.512 is below 0.583, so it
// stops at 58%. For 4000 x 100 the half-view limit is min(240 / 4000, 175 / 100) = 0.06: from the
// fit 0.1175, 0.094 shows 9%, 0.0752 7%, 0.06016 6%, and then no lower. Texts are right-aligned to
// four characters.
INSTANTIATE_TEST_SUITE_P(
    Images, ZoomOut,
    ::testing::Values(
        // Half of the 480 x 350 view: min(240 / 400, 175 / 300) = 0.583.
        ZoomCase{400, 300, {" 80%", " 64%", " 58%", " 58%", " 58%"}},
        // An image that fills less than half of the view at 1:1 stays at 1:1.
        ZoomCase{100, 60, {"100%", "100%"}},
        // A large image goes down by 0.8 each time (fit: 470 / 4000 = 0.1175).
        ZoomCase{4000, 100, {"  9%", "  7%", "  6%", "  6%"}}));

TEST(LightingDialog, PreviewFitsTheImageAndDrawsItThroughDisplayPixels)
{
    // A 940 x 100 document is wider than the 470-pixel fit width, so the preview opens at the fit
    // zoom instead of 1:1.
    LightingRun run(noiseDocument(940, 100));
    std::string zoom;
    AdmDrawing drawing;
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        zoom = item(d, kFpADMTextStaticType, {224, 360, 264, 376}).text;
        drawing = run.adm.draw(item(d, kFpADMUserType, {5, 5, 485, 355}));
    });
    // Fit: min(470 / 940, 340 / 100) = 0.5: 470 x 50 pixels, centred.
    EXPECT_EQ(zoom, " 50%");
    EXPECT_EQ(run.adm.displayed, 1);
    // The background above and below the image, and the slivers left and right of it.
    ASSERT_EQ(drawing.fills.size(), 4u);
    // The fills cover the view outside the 470 x 50 image: (350 - 50) / 2 = 150 rows above and
    // below, and (480 - 470) / 2 = 5 columns on each side.
    EXPECT_EQ(drawing.fills[0], (FpADMRect{0, 0, 480, 150}));
    EXPECT_EQ(drawing.fills[1], (FpADMRect{0, 200, 480, 350}));
    // The point handle: three nested frames around the image centre.
    ASSERT_EQ(drawing.frames.size(), 3u);
    // The outermost frame is 10 x 10 around the image centre (240, 175) in view coordinates, where
    // the default point 0, 0 lies.
    EXPECT_EQ(drawing.frames[0], (FpADMRect{235, 170, 245, 180}));
}

TEST(LightingDialog, DraggingAHandleMovesThePoint)
{
    LightingRun run(noiseDocument(400, 300));
    std::string shown;
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        AdmItem& view = item(d, kFpADMUserType, {5, 5, 485, 355});
        // At 1:1 the 400 x 300 image sits at (40, 25); its centre handle at (240, 175).
        run.adm.mouse(view, kFpADMButtonDown, {240, 175});
        // Dragging to (140, 100) in the view is image pixel (140 - 40, 100 - 25) = (100, 75).
        run.adm.mouse(view, kFpADMMouseDrag, {140, 100});
        run.adm.mouse(view, kFpADMButtonUp, {140, 100});
        shown = item(d, kFpADMTextEditType, {640, 90, 740, 106}).text;
        run.adm.click(*d.byId(1));
    });
    auto values = run.lastValues<fxtest::InvertEffect>(kInvertName);
    // Image pixel (100, 75): 100 / 400 - 0.5, 75 / 300 - 0.5.
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Center].point.current[0], -0.25);
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Center].point.current[1], -0.25);
    // The edit shows the point as percentages, each padded to five characters.
    EXPECT_EQ(shown, "  -25,   -25");
}

// ---- presets ----

TEST(LightingDialog, SavedPresetNamesGetQevUnlessTheyEndInIt)
{
    // ".qev" is added unless the name already ends in ".qev" all lower or all upper case;
    // "look.Qev" in mixed case gets another, and a ".qev" in a folder name doesn't count.
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {{"look.preset", "look.preset.qev"}, {"look.QEV", "look.QEV"}, {"look.qev", "look.qev"},
                 {"look", "look.qev"},           {"a.qev/look", "a.qev/look.qev"}, {"look.Qev", "look.Qev.qev"}};
    for (const auto& c : cases)
        EXPECT_EQ(orvo::lighting::ADM::ParamDialog::presetSavePath(c.chosen), c.saved) << c.chosen;
}

TEST(LightingDialog, SaveThenLoadRoundTripsThroughTheChoosers)
{
    LightingRun run(noiseDocument(40, 30));
    const fs::path chosen = run.folder.path / "look.preset";
    // The path the host's file chooser returns for the next request.
    run.adm.fileAnswers = {chosen.string()};
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        run.adm.type(item(d, kFpADMTextEditType, {741, 5, 786, 21}), "12");
        // Saving happens at the button, not at OK: the run is then cancelled and the file still
        // exists.
        run.adm.click(*d.find(kFpADMTextPushButtonType, "Save..."));
        run.adm.click(*d.byId(2));
    });
    // Written under the name with ".qev" appended, and not under the name chosen.
    EXPECT_TRUE(fs::exists(run.folder.path / "look.preset.qev"));
    EXPECT_FALSE(fs::exists(chosen));
    ASSERT_EQ(run.adm.choosers.size(), 1u);
    EXPECT_EQ(run.adm.choosers[0].caption, "Save Preset...");
    EXPECT_TRUE(run.adm.choosers[0].save);
    ASSERT_EQ(run.adm.choosers[0].filters.size(), 1u);
    EXPECT_EQ(run.adm.choosers[0].filters[0].first, "QEV Preset File (*.qev)");
    EXPECT_EQ(run.adm.choosers[0].filters[0].second, "*.qev");

    // A new run loads it: the edit shows the loaded value.
    run.adm.fileAnswers = {(run.folder.path / "look.preset.qev").string()};
    std::string shown;
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        run.adm.click(*d.find(kFpADMTextPushButtonType, "Load..."));
        shown = item(d, kFpADMTextEditType, {741, 5, 786, 21}).text;
        run.adm.click(*d.byId(1));
    });
    EXPECT_EQ(shown, "12");
    EXPECT_EQ(run.adm.choosers.back().caption, "Load Preset...");
    // An empty alert list shows the load succeeded.
    EXPECT_TRUE(run.adm.alerts.empty());
}

TEST(LightingDialog, APresetThatCannotBeReadShowsTheAlertAndChangesNothing)
{
    LightingRun run(noiseDocument(40, 30));
    // The chooser answers with a file that was never written.
    run.adm.fileAnswers = {(run.folder.path / "missing.qev").string()};
    std::string shown;
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        run.adm.click(*d.find(kFpADMTextPushButtonType, "Load..."));
        shown = item(d, kFpADMTextEditType, {741, 5, 786, 21}).text;
    });
    ASSERT_EQ(run.adm.alerts.size(), 1u);
    EXPECT_EQ(run.adm.alerts[0], "Could not open file or preset is not for this filter.");
    // The edit keeps the default 50, so the failed load changed nothing.
    EXPECT_EQ(shown, "50");
}

// After a new amount and point are typed, Reset restores both, and OK then stores the defaults.
TEST(LightingDialog, ResetReturnsEveryControlToItsDefault)
{
    LightingRun run(noiseDocument(40, 30));
    runDialog(run, kInvertName, [&](AdmDialog& d) {
        run.adm.type(item(d, kFpADMTextEditType, {741, 5, 786, 21}), "3");
        run.adm.type(item(d, kFpADMTextEditType, {640, 90, 740, 106}), "10, 10");
        run.adm.click(*d.find(kFpADMTextPushButtonType, "Reset"));
        EXPECT_EQ(item(d, kFpADMTextEditType, {741, 5, 786, 21}).text, "50");
        run.adm.click(*d.byId(1));
    });
    auto values = run.lastValues<fxtest::InvertEffect>(kInvertName);
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Amount].range.current, 50);
    EXPECT_DOUBLE_EQ(values->params[fxtest::InvertEffect::Center].point.current[0], 0);
}

// ---- About ----

TEST(LightingDialog, AboutShowsTheProductAndVersion)
{
    // Runs with the About flag instead of the dialog display request, so the only recorded dialog
    // is the About box.
    LightingRun run(noiseDocument(8, 8));
    RunOptions about;
    about.about = true;
    const RunResult r = run.run("Light", about);
    EXPECT_EQ(r.result, kFpNoErr);
    ASSERT_EQ(run.adm.dialogs.size(), 1u);
    AdmDialog& d = *run.adm.dialogs[0];
    EXPECT_EQ(d.title, "About QEV Beamwork");
    EXPECT_EQ(d.rect, (FpADMRect{0, 0, 290, 200}));
    AdmItem* text = d.find(kFpADMTextStaticMultiLineType);
    ASSERT_NE(text, nullptr);
    // Only the first line of the multi-line text is compared.
    EXPECT_EQ(text->text.substr(0, text->text.find('\n')), "QEV Beamwork v2.0");
    AdmItem* ok = d.find(kFpADMTextPushButtonType, "OK");
    ASSERT_NE(ok, nullptr);
    // A width of 80 with left + right = 290 puts the button at 105 to 185 in the 290-wide box.
    EXPECT_EQ(ok->rect.right - ok->rect.left, 80);
    EXPECT_EQ(ok->rect.left + ok->rect.right, 290);  // centred
}

} // namespace
} // namespace orvo::test
