/*
 * Builds and runs the lighting filter's modal parameter dialog, plus its About box. build()
 * creates the preview viewer and its zoom bar, then walks the effect's layout with a local Layout
 * visitor that places one control per record in the right-hand column, grouping them into pages
 * and boxes, and finally puts the button row under whatever is tallest. Every control's
 * "controlChanged" reaches onControlChanged: for records flagged NotifyOnChange it applies the
 * effect's rules, rewrites every control and refreshes the enabled states, and in every case it
 * asks the viewer for a new render. Reset and preset loading follow the same
 * redisplay-then-refresh order. runDialog and showAbout acquire the host suites and run these
 * dialogs for a filter call.
 */
#include "lighting/adm/ParamDialog.h"

#include "framework/DialogEdits.h"
#include "framework/Effect.h"
#include "framework/Host.h"
#include "framework/Preset.h"
#include "host/FilterCall.h"
#include "host/PSRenderInfo.h"

#include <algorithm>
#include <cstdio>

using namespace fx::ParamFlag;

namespace orvo::lighting::ADM {

namespace {

constexpr int32_t kRowGap = 2;         // between controls
constexpr int32_t kIndent = 16;        // per nested group
constexpr int32_t kPageRow = 16;       // page buttons
constexpr int32_t kButtonHeight = 18;  // the button row

constexpr const char* kPresetLoadError = "Could not open file or preset is not for this filter.";
constexpr FpADMFileFilter kPresetFilter{"QEV Preset File (*.qev)", "*.qev"};

} // namespace

ParamDialog::ParamDialog(const Suites& suites, host::FilterCall& call, host::PS_RenderDriver& preview)
    : Dialog(suites, call.effect().ops->title(&call.effect())), call_(call), effect_(call.effect()), preview_(preview)
{
}

ParamDialog::~ParamDialog() = default;

// Linear search by visible caption; the first match wins and null means no button has that text.
Button* ParamDialog::button(const std::string& text)
{
    for (Button* b : buttons_)
        if (b->text() == text)
            return b;
    return nullptr;
}

// Returns null for records that got no control, such as Input and PresetFolder records.
PSDriver::Control* ParamDialog::controlFor(int32_t parameterIndex)
{
    for (auto& control : controls_)
        if (control->index() == parameterIndex)
            return control.get();
    return nullptr;
}

void ParamDialog::build()
{
    // The viewer must exist before buildControls, because Layout::record adds point handles to
    // viewer_.
    viewer_ = adopt(std::make_unique<Viewer>(*this, nextID(), PreviewRect, call_.record(), preview_));
    // zoomText_ is only assigned in buildZoomBar, so this callback may run only after that call.
    // The value is truncated, not rounded: 0.5 shows " 50%".
    viewer_->zoomChanged = [this](float zoom) {
        char text[16];
        std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(zoom * 100.0f));
        zoomText_->setText(text);
    };
    // A dragged handle takes the same path as an edit typed into the point's field.
    viewer_->handleMoved = [this](PSDriver::PointControl* control) {
        control->updateDisplay();
        onControlChanged(*control);
    };
    buildZoomBar();
    buildControls();

    // Concealed controls keep their positions but do not push the button row down.
    int32_t bottom = 0;
    for (const auto& control : controls_)
        if (!control->concealed)
            bottom = std::max(bottom, control->bottom());
    // The button row sits 5 pixels below the lower of the controls and the preview bottom (355):
    // if controls end at 420, the row starts at 425 and the dialog is 448 high.
    const int32_t top = std::max(bottom, PreviewRect.bottom) + 5;
    auto add = [&](const char* text, int32_t id, int32_t left, int32_t right) {
        Button* b = adopt(std::make_unique<Button>(*this, id, FpADMRect{left, top, right, top + kButtonHeight}, text));
        buttons_.push_back(b);
        return b;
    };
    add("Load...", nextID(), 5, 59)->on("select", [this](Item*) { loadPreset(); });
    add("Save...", nextID(), 64, 118)->on("select", [this](Item*) { savePreset(); });
    add("Reset", nextID(), 618, 672)->on("select", [this](Item*) { reset(); });
    // Cancel and OK use the fixed IDs so they can be registered as the dialog's cancel and default
    // items below.
    add("Cancel", Cancel, 677, 731)->on("select", [this](Item*) { end(Cancel); });
    add("OK", OK, 736, 790)->on("select", [this](Item*) { end(OK); });
    suites().dialog->setDefaultItemID(ref(), OK);
    suites().dialog->setCancelItemID(ref(), Cancel);
    height_ = top + 23;
    setSize(Width, height_);

    // Applies the enabled states that settleEnabled computed in buildControls, before the first
    // page is shown.
    refreshEnabled();
    // Shows only the first page's members; with no pages the loop does nothing and every control
    // stays visible.
    selectPage(0);
    viewer_->zoomToFit();
}

void ParamDialog::buildZoomBar()
{
    const int32_t top = 360, bottom = 376;
    // (480 - 191) / 2 is 144, so the bar starts at x = 149: Fit covers 149-181, "-" 191-219, the
    // zoom label 224-264, "+" 269-297 and "1:1" 307-339, all 5 pixels below the preview.
    int32_t x = PreviewRect.left + (480 - 191) / 2;
    auto push = [&](const char* text, int32_t width) {
        Button* b = adopt(std::make_unique<Button>(*this, nextID(), FpADMRect{x, top, x + width, bottom}, text));
        buttons_.push_back(b);
        x += width;
        return b;
    };
    const int32_t small = static_cast<int32_t>(16 * 1.8);
    push("Fit", 32)->on("select", [this](Item*) { viewer_->zoomToFit(); });
    x += 10;
    push("-", small)->on("select", [this](Item*) { viewer_->zoomOut(); });
    x += 5;
    zoomText_ = adopt(std::make_unique<Label>(*this, nextID(), FpADMRect{x, top, x + 40, bottom}, "100%"));
    x += 40 + 5;
    push("+", small)->on("select", [this](Item*) { viewer_->zoomIn(); });
    x += 10;
    push("1:1", 32)->on("select", [this](Item*) { viewer_->zoom100(); });
}

template <class T, class... Args> T* ParamDialog::addControl(Args&&... args)
{
    // The dialog is passed as each control's first argument; ownership stays in controls_.
    auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T* raw = control.get();
    controls_.push_back(std::move(control));
    // Capturing raw is valid because the unique_ptr in controls_ keeps the control at the same
    // address even when the vector grows.
    raw->on("controlChanged", [this, raw](Item*) { onControlChanged(*raw); });
    return raw;
}

void ParamDialog::buildControls()
{
    const int32_t L = ControlsArea.left, R = ControlsArea.right;
    // The outline supplies whether a preset folder exists and how many page buttons to reserve.
    const fx::DialogOutline outline = fx::dialogOutline(effect_);
    presetFolder_ = outline.presetFolder;
    fx::settleEnabled(effect_);

    // Layout is the visitor passed to walkLayout; y is the next free row in the column and indent
    // grows with each nested box.
    struct Layout {
        Layout(ParamDialog& d, int32_t left, int32_t right, int32_t pageCount)
            : dialog(d), L(left), R(right), W(right - left), pages(pageCount)
        {
        }
        ParamDialog& dialog;
        const int32_t L, R, W, pages;
        int32_t y = ControlsArea.top, indent = 0;
        int32_t buttonsTop = 0, pageTop = 0, pageBottom = 0;
        PSDriver::GroupButton* page = nullptr;

        PSDriver::Row row() const { return {L + indent, y, R}; }
        void beginPage(fx::Parameter& p, int i, int n)
        {
            // The first page draws the dividers and reserves rows of two buttons: 5 pages need 3
            // rows, so the second divider sits at buttonsTop + 50.
            if (dialog.pageButtons_.empty()) {
                dialog.adopt(std::make_unique<Divider>(dialog, dialog.nextID(), FpADMRect{L, y + 2, R, y + 4}));
                buttonsTop = y + 6;
                const int32_t second = buttonsTop + (pages + 1) / 2 * kPageRow + 2;
                dialog.adopt(std::make_unique<Divider>(dialog, dialog.nextID(), FpADMRect{L, second, R, second + 2}));
                pageTop = pageBottom = second + 4;
            }
            // Even page numbers go in the left half, odd ones in the right; page 3 lands on the
            // right of the second row.
            const int32_t left = L + n % 2 * (W / 2), top = buttonsTop + n / 2 * kPageRow;
            page = dialog.addControl<PSDriver::GroupButton>(p, i, FpADMRect{left, top, left + W / 2, top + kPageRow});
            page->button()->on("select", [d = &dialog, n](Item*) { d->selectPage(n); });
            dialog.pageButtons_.push_back(page);
            // Every page starts at the same pageTop, so pages overlap in one area and selectPage
            // shows only one of them.
            y = pageTop;
        }
        void endPage()
        {
            // pageBottom tracks the tallest page, so anything laid out after the pages starts
            // below all of them.
            pageBottom = std::max(pageBottom, y);
            y = pageBottom;
            page = nullptr;
        }
        void beginBox(fx::Parameter& p, int i)
        {
            auto* title = dialog.addControl<PSDriver::GroupControl>(p, i, row());
            if (page)
                page->members.push_back(title);
            // The box's contents start below its title and are indented 16 pixels further per
            // level of nesting.
            y = title->bottom() + kRowGap;
            indent += kIndent;
        }
        void endBox() { indent -= kIndent; }
        void record(fx::Parameter& p, int i, bool hidden)
        {
            PSDriver::Control* control = nullptr;
            switch (p.kind) {
            case fx::ParamKind::Range: control = dialog.addControl<PSDriver::NumberControl>(p, i, row()); break;
            case fx::ParamKind::List: control = dialog.addControl<PSDriver::ListControl>(p, i, row()); break;
            case fx::ParamKind::Boolean: control = dialog.addControl<PSDriver::BooleanControl>(p, i, row()); break;
            case fx::ParamKind::Color: control = dialog.addControl<PSDriver::ColorControl>(p, i, row()); break;
            case fx::ParamKind::Point: control = dialog.addControl<PSDriver::PointControl>(p, i, row()); break;
            case fx::ParamKind::ImageFile: control = dialog.addControl<PSDriver::ImageFileControl>(p, i, row()); break;
            default: break;  // Input and PresetFolder records have no control
            }
            if (!control)
                return;
            // A hidden record still gets a control, but y is not advanced, so it leaves no gap in
            // the column.
            if (hidden) {
                control->concealed = true;
                control->show(false);
            } else {
                y = control->bottom() + kRowGap;
            }
            if (page)
                page->members.push_back(control);
            // Point records get a draggable handle in the preview unless they carry
            // NoViewerHandle.
            if (p.kind == fx::ParamKind::Point && !(p.flags & NoViewerHandle))
                dialog.viewer_->addHandle(static_cast<PSDriver::PointControl*>(control));
        }
    };
    fx::walkLayout(effect_, Layout(*this, L, R, outline.pages));
}

void ParamDialog::refreshEnabled()
{
    for (auto& control : controls_) {
        fx::Parameter& p = control->parameter();
        // Only records marked Dirty are touched, and the flag is cleared, so repeated calls do
        // nothing until a rule marks a record again.
        if (p.flags & Dirty) {
            control->setEnabled(p.enabled());
            p.flags &= ~Dirty;
        }
    }
}

void ParamDialog::redisplay()
{
    for (auto& control : controls_)
        control->updateDisplay();
}

void ParamDialog::onControlChanged(PSDriver::Control& control)
{
    // Records without NotifyOnChange skip the rules and the redisplay; a render is requested
    // either way.
    if (control.parameter().flags & NotifyOnChange) {
        // A rule may move other values (a gang copies its leader): every control shows the value
        // that will render, not only its enabled state.
        fx::applyEdit(effect_, control.index());
        redisplay();
        refreshEnabled();
    }
    viewer_->requestRender();
}

void ParamDialog::selectPage(int32_t selected)
{
    for (int32_t n = 0; n < static_cast<int32_t>(pageButtons_.size()); ++n) {
        PSDriver::GroupButton* page = pageButtons_[n];
        // A selected index outside the pages unchecks every button and hides every page's members.
        page->button()->setChecked(n == selected);
        for (PSDriver::Control* member : page->members)
            member->show(n == selected && !member->concealed);
    }
}

void ParamDialog::reset()
{
    for (auto& control : controls_) {
        const fx::ParamKind kind = control->parameter().kind;
        // Records of kind GroupBegin are not reset.
        if (kind != fx::ParamKind::GroupBegin)
            control->resetToDefault();
    }
    refreshEnabled();
    viewer_->requestRender();
}

std::string ParamDialog::presetFolder() const
{
    // Empty when the layout had no preset folder record or no host exists; otherwise it is a
    // "Presets" folder resolved under the product title.
    if (!presetFolder_ || !fx::host())
        return {};
    return fx::host()->resolvePath(effect_.ops->productTitle(&effect_), "Presets", nullptr);
}

std::string ParamDialog::presetSavePath(const std::string& chosen)
{
    const std::size_t dot = chosen.find_last_of('.');
    const std::size_t separator = chosen.find_last_of("\\/");
    // A dot only counts as an extension when it follows the last separator: "dir.v2/look" gets the
    // extension appended, while "look.qev" is kept as is. A mixed-case name such as "look.Qev"
    // becomes "look.Qev.qev".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
        const std::string extension = chosen.substr(dot + 1);
        if (extension == "qev" || extension == "QEV")
            return chosen;
    }
    return chosen + fx::PresetExtension;
}

std::string ParamDialog::choosePreset(bool save)
{
    const std::string folder = presetFolder();
    // Both host choosers share one signature, so either one can be called through the same
    // pointer.
    const auto chooser = save ? suites().basic->standardPutFileDialog : suites().basic->standardGetFileDialog;
    char chosen[kFpPluginPathCapacity] = {};
    // An empty folder is passed as null rather than as an empty string.
    if (!chooser(save ? "Save Preset..." : "Load Preset...", &kPresetFilter, 1, folder.empty() ? nullptr : folder.c_str(),
                 chosen, static_cast<int32_t>(sizeof chosen)))
        return {};
    chosen[sizeof chosen - 1] = 0;
    return chosen;
}

void ParamDialog::loadPreset()
{
    const std::string chosen = choosePreset(false);
    if (chosen.empty())
        return;
    // A failed load shows the alert and triggers no redisplay or render.
    if (!fx::loadPreset(effect_, chosen.c_str())) {
        suites().basic->errorAlert(kPresetLoadError);
        return;
    }
    // The rules of the loaded values (enabled states that follow a choice) apply as when the dialog
    // opens.
    fx::settleEnabled(effect_);
    redisplay();
    refreshEnabled();
    viewer_->requestRender();
}

void ParamDialog::savePreset()
{
    const std::string chosen = choosePreset(true);
    if (chosen.empty())
        return;
    // A failed save is not reported; an existing file keeps its content.
    fx::savePreset(effect_, presetSavePath(chosen).c_str());
}

// ---- the dialog run and the About box ----

int runDialog(host::FilterCall& call)
{
    Suites suites(call.record().sSPBasic);
    if (!suites.complete())
        throw host::HostCallFailure{kFpHostCallFailedErr};
    // The preview's render run ends on every way out.
    struct Run {
        host::PS_RenderDriver preview;
        ~Run() { preview.driver().end(); }
    } run{{call.record(), call.effect(), true}};
    ParamDialog dialog(suites, call, run.preview);
    const int32_t dismissed = dialog.run();
    // A negative result from run() is reported as a host failure; any non-negative result other
    // than OK counts as cancel.
    if (dismissed < 0)
        throw host::HostCallFailure{kFpHostCallFailedErr};
    return dismissed == Dialog::OK ? 1 : 0;
}

std::string aboutText(fx::Effect& effect)
{
    int major = 0, minor = 0, patch = 0;
    // patch is read but not shown in the text.
    effect.ops->version(&effect, &major, &minor, &patch);
    char first[256];
    // snprintf cuts the first line at 255 characters.
    std::snprintf(first, sizeof first, "%s v%d.%d", effect.ops->productTitle(&effect), major, minor);
    return std::string(first) + "\n" + effect.ops->description(&effect) + "\n" + effect.ops->vendorName(&effect);
}

namespace {

// A fixed-size dialog with one multi-line label and an OK button that both confirms and cancels.
class AboutBox final : public Dialog {
public:
    AboutBox(const Suites& suites, fx::Effect& effect)
        : Dialog(suites, std::string("About ") + effect.ops->productTitle(&effect)), effect_(effect)
    {
    }

protected:
    void build() override
    {
        setSize(290, 200);
        adopt(std::make_unique<Label>(*this, nextID(), FpADMRect{10, 10, 280, 160}, aboutText(effect_), true));
        auto* ok = adopt(std::make_unique<Button>(*this, OK, FpADMRect{105, 170, 185, 188}, "OK"));
        ok->on("select", [this](Item*) { end(OK); });
        suites().dialog->setDefaultItemID(ref(), OK);
        // OK is registered as both the default and the cancel item, so either way of dismissing
        // the box ends it with OK.
        suites().dialog->setCancelItemID(ref(), OK);
    }

private:
    fx::Effect& effect_;
};

} // namespace

void showAbout(host::FilterCall& call)
{
    Suites suites(call.record().sSPBasic);
    // Unlike runDialog, missing suites here return quietly without showing anything.
    if (!suites.complete())
        return;
    AboutBox box(suites, call.effect());
    box.run();
}

} // namespace orvo::lighting::ADM
