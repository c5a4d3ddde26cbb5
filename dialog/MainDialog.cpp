/*
 * Builds the settings dialog for one effect call and keeps its controls, the effect's values and
 * the preview in step. The constructor lays out the viewer and zoom bar, the right-hand column and
 * the button row, then buildControls walks the effect's layout with a local visitor that creates
 * boxes, pages and one control per record. Each control's changed signal reaches onControlChange,
 * which runs the effect's edit rules for NotifyOnChange parameters, refreshes the controls and
 * asks the viewer to render. updatesAllowed_ is cleared while controls are set from code (refresh,
 * onReset), so those programmatic changes are not taken as user edits. Load and Save pass through
 * chooseFile and the fx preset functions.
 */
#include "dialog/MainDialog.h"

#include "dialog/Controls.h"
#include "dialog/FileChooser.h"
#include "dialog/QWinWidget.h"
#include "dialog/Viewer.h"
#include "framework/DialogEdits.h"
#include "framework/Effect.h"
#include "framework/Host.h"
#include "host/FilterCall.h"

#include <QButtonGroup>
#include <QErrorMessage>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace fx::ParamFlag;

namespace {

// The preview's fixed size; the width is also what the zoom bar is centred under.
constexpr int kViewerWidth = 480;
constexpr int kViewerHeight = 350;
constexpr int kControlsWidth = 310;
// A stretch far larger than any other, so the filler it is given takes all the spare space and
// keeps the content above it at the top.
constexpr int kStretch = 1000;

// A vertical layout installed on widget, with the same margin on all four sides.
QVBoxLayout* column(QWidget* widget, int spacing, int margin)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margin, margin, margin, margin);
    return layout;
}

} // namespace

MainDialog::MainDialog(QWinWidget* hostWidget, orvo::host::FilterCall& call, orvo::host::PS_RenderDriver& driver,
                       const orvo::dialog::DialogStyle& style)
    : QDialog(hostWidget), hostWidget_(hostWidget), call_(call), driver_(driver), effect_(call.effect()), style_(style)
{
    setModal(true);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    // The preview and its zoom bar on the left, the controls on the right.
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    layout->addLayout(top);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    top->addLayout(left);
    viewer_ = new Viewer(this, call_, driver_);
    viewer_->setFixedSize(kViewerWidth, kViewerHeight);
    left->addWidget(viewer_);

    auto* zoomBar = new QWidget(this);
    auto* bar = new QHBoxLayout(zoomBar);
    bar->setSpacing(4);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* spacerLeft = new QWidget(zoomBar);
    auto* spacerRight = new QWidget(zoomBar);
    // Every zoom button is also collected in zoomButtons_, so the loop below can size and enable
    // them all at once.
    auto tool = [&](const char* text) {
        auto* button = new QToolButton(zoomBar);
        button->setText(QString::fromLatin1(text));
        zoomButtons_.append(button);
        return button;
    };
    QToolButton* fit = tool("Fit");
    QToolButton* out = tool("-");
    zoomLabel_ = new QLabel(QStringLiteral("100%"), zoomBar);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    QToolButton* in = tool("+");
    QToolButton* actual = tool("1:1");
    bar->addWidget(spacerLeft);
    bar->addWidget(fit);
    bar->addWidget(out);
    bar->addWidget(zoomLabel_);
    bar->addWidget(in);
    bar->addWidget(actual);
    bar->addWidget(spacerRight);
    // All four buttons get twice Fit's natural width, so they are equal; they are disabled for an
    // effect flagged RerequestTiles.
    const int buttonWidth = 2 * fit->sizeHint().width();
    for (QToolButton* button : zoomButtons_) {
        button->setFixedWidth(buttonWidth);
        button->setEnabled(!(effect_.flags & fx::EffectFlag::RerequestTiles));
    }
    // Half the width the bar leaves free under the viewer goes to each side: a bar hint of 200
    // gives (480 - 200) / 2 = 140 each. A bar wider than the viewer gives a negative half, clamped
    // to 0.
    const int spacer = (kViewerWidth - zoomBar->sizeHint().width()) / 2;
    spacerLeft->setFixedWidth(std::max(0, spacer));
    spacerRight->setFixedWidth(std::max(0, spacer));
    left->addWidget(zoomBar);
    // The filler takes the leftover height of the column, so the preview and zoom bar stay at its
    // top.
    left->addWidget(new QWidget(this), kStretch);
    connect(fit, &QToolButton::clicked, viewer_, &Viewer::zoomToFit);
    connect(in, &QToolButton::clicked, viewer_, &Viewer::zoomIn);
    connect(out, &QToolButton::clicked, viewer_, &Viewer::zoomOut);
    connect(actual, &QToolButton::clicked, viewer_, &Viewer::zoom100);
    connect(viewer_, &Viewer::zoomChanged, this, &MainDialog::zoomChanged);

    auto* right = new QWidget(this);
    right->setFixedWidth(kControlsWidth);
    QVBoxLayout* rightLayout = column(right, 4, 4);
    top->addWidget(right);

    // Load, Save, Reset, Cancel, OK.
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto button = [&](const char* text) {
        auto* b = new QPushButton(tr(text), this);
        // No push button becomes the default merely by having focus; OK is set as the one default
        // below, so Enter accepts.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(button("&Load..."), &QPushButton::clicked, this, &MainDialog::onLoad);
    connect(button("&Save..."), &QPushButton::clicked, this, &MainDialog::onSave);
    buttons->addStretch(100);
    connect(button("&Reset"), &QPushButton::clicked, this, &MainDialog::onReset);
    connect(button("&Cancel"), &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* ok = button("&OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Controls are built after viewer_ exists, because a point parameter's control is handed to
    // the viewer as it is recorded.
    buildControls(right, rightLayout);
    rightLayout->addStretch(kStretch);

    // Zoom is fitted before the size is fixed, and the dialog is then locked to its layout's
    // natural size.
    viewer_->zoomToFit();
    setFixedSize(sizeHint());
}

MainDialog::~MainDialog() = default;

// Maps the index to its parameter, then searches controls_ for the control bound to that pointer.
// Null for an index out of range or for a parameter that got no control.
psControl* MainDialog::controlFor(int index) const
{
    if (index < 0 || index >= effect_.parameterCount())
        return nullptr;
    const fx::Parameter* p = effect_.parameterAt(index);
    for (psControl* control : controls_)
        if (control->parameter() == p)
            return control;
    return nullptr;
}

// Linear search over the table; a parameter not found yields 0, so it is treated as the first
// parameter.
int MainDialog::indexOf(const fx::Parameter* parameter) const
{
    for (int i = 0; i < effect_.parameterCount(); ++i)
        if (effect_.parameterAt(i) == parameter)
            return i;
    return 0;
}

// Enabled states are settled before any control exists; refresh(true) at the end then shows every
// value and applies the states marked Dirty.
void MainDialog::buildControls(QWidget* right, QVBoxLayout* rightLayout)
{
    const fx::DialogOutline outline = fx::dialogOutline(effect_);
    if (outline.presetFolder)
        presetsFolder_ = true;
    fx::settleEnabled(effect_);

    struct Container {
        QWidget* widget;
        QVBoxLayout* layout;
    };
    // The visitor fx::walkLayout calls back. parent is the right-hand column or the page being
    // built; boxes stacks the open titled boxes, and current() gives the innermost container,
    // where the next box or control goes.
    struct Layout {
        Layout(MainDialog& d, QWidget* r, QVBoxLayout* rl) : dialog(d), right(r), rightLayout(rl) {}
        MainDialog& dialog;
        QWidget* right;
        QVBoxLayout* rightLayout;
        Container rightBox{right, rightLayout};
        Container parent = rightBox;   // the right-hand box or the open page
        std::vector<Container> boxes;  // open titled boxes, innermost last
        GroupButton* page = nullptr;

        Container current() const { return boxes.empty() ? parent : boxes.back(); }
        // The box is added to the current container and pushed, so every record until the matching
        // endBox lands inside it.
        void beginBox(fx::Parameter& p, int)
        {
            const Container outer = current();
            auto* box = new QGroupBox(QString::fromLatin1(p.label ? p.label : ""), outer.widget);
            auto* inside = new QVBoxLayout(box);
            inside->setSpacing(4);
            outer.layout->addWidget(box);
            boxes.push_back({box, inside});
        }
        void endBox() { boxes.pop_back(); }
        // The first page creates the page button grid, the button group and the stack and adds
        // them to the right column; a table without pages gets none of them. Buttons sit two per
        // row: id 3 goes to row 1, column 1. onGroupSelect uses the button id as the stack index,
        // so the two agree only when ids count up from 0 in the order pages begin.
        void beginPage(fx::Parameter& p, int, int id)
        {
            if (!dialog.pageGroup_) {
                dialog.pageButtonBox_ = new QGroupBox(right);
                auto* grid = new QGridLayout(dialog.pageButtonBox_);
                grid->setSpacing(2);
                grid->setContentsMargins(4, 4, 4, 4);
                dialog.pageGroup_ = new QButtonGroup(&dialog);
                QObject::connect(dialog.pageGroup_, &QButtonGroup::idClicked, &dialog, &MainDialog::onGroupSelect);
                dialog.pageStack_ = new QStackedWidget(right);
                rightLayout->addWidget(dialog.pageButtonBox_);
                rightLayout->addWidget(dialog.pageStack_);
            }
            page = new GroupButton(&p, dialog.pageButtonBox_);
            static_cast<QGridLayout*>(dialog.pageButtonBox_->layout())->addWidget(page, id / 2, id % 2);
            dialog.pageGroup_->addButton(page, id);
            dialog.pageButtons_.append(page);
            auto* pageWidget = new QWidget(dialog.pageStack_);
            parent = {pageWidget, column(pageWidget, 4, 4)};
            dialog.pageStack_->addWidget(pageWidget);
        }
        // The stretch pushes the page's controls to its top; later records go back to the
        // right-hand column, outside any page.
        void endPage()
        {
            parent.layout->addStretch(kStretch);
            parent = rightBox;
            page = nullptr;
        }
        // A hidden parameter still gets a control in controls_, so refresh and Reset cover it; it
        // is flagged Hidden and its control is hidden. A point control also gets a handle in the
        // viewer unless its parameter carries NoViewerHandle.
        void record(fx::Parameter& p, int, bool hidden)
        {
            psControl* control = orvo::dialog::makeControl(&p, current().widget);
            if (!control)
                return;  // Input and PresetFolder records have no control
            current().layout->addWidget(control->topWidget());
            QObject::connect(control, &psControl::changed, &dialog, &MainDialog::onControlChange);
            dialog.controls_.append(control);
            if (hidden) {
                p.orFlags(Hidden);
                control->hide();
            }
            if (page)
                page->addControl(control);
            if (p.kind == fx::ParamKind::Point && !(p.flags & NoViewerHandle))
                dialog.viewer_->addPointControl(static_cast<PointControl*>(control));
        }
    };
    fx::walkLayout(effect_, Layout(*this, right, rightLayout));

    // After building, the first page button is checked and its page shown, since the stack would
    // otherwise show whichever page is current.
    refresh(true);
    if (!pageButtons_.isEmpty()) {
        pageButtons_.first()->setChecked(true);
        onGroupSelect(0);
    }
}

// Updates are blocked so that changed signals emitted by updateDisplay are ignored by
// onControlChange. A parameter's Dirty flag is cleared once its control's enabled state has been
// set from it.
void MainDialog::refresh(bool values)
{
    updatesAllowed_ = false;
    for (psControl* control : controls_) {
        if (values)
            control->updateDisplay();
        fx::Parameter* p = control->parameter();
        if (p->flags & Dirty) {
            control->setEnabled(p->enabled());
            p->flags &= ~Dirty;
        }
    }
    updatesAllowed_ = true;
}

// A sender that is not a control falls back to index 0. Only NotifyOnChange parameters run the
// edit rules and a full refresh; a render is requested for every change.
void MainDialog::onControlChange()
{
    if (!updatesAllowed_)
        return;
    auto* control = qobject_cast<psControl*>(sender());
    const int index = control ? indexOf(control->parameter()) : 0;
    if (effect_.parameterAt(index)->flags & NotifyOnChange) {
        // A rule may move other values (a gang copies its leader): every control shows the value
        // that will render, not only its enabled state.
        fx::applyEdit(effect_, index);
        refresh(true);
    }
    viewer_->requestRender();
}

// Ids outside the stack are ignored, as is any call before pages exist.
void MainDialog::onGroupSelect(int id)
{
    if (pageStack_ && id >= 0 && id < pageStack_->count())
        pageStack_->setCurrentIndex(id);
}

// The factor is shown as a truncated percentage: 1.5 gives "150%", 0.333 gives "33%".
void MainDialog::zoomChanged(float zoom)
{
    zoomLabel_->setText(QString::asprintf("%d%%", static_cast<int>(zoom * 100)));
}

// Each control returns to its default and its edit rule runs, with updates blocked so the resets
// are not taken as edits; enabled states are settled once, after all of them.
void MainDialog::onReset()
{
    updatesAllowed_ = false;
    for (psControl* control : controls_) {
        control->resetToDefault();
        fx::applyEdit(effect_, indexOf(control->parameter()));
    }
    fx::settleEnabled(effect_);
    updatesAllowed_ = true;
    // The rules may have moved other values (a gang, a preset list): show them all.
    refresh(true);
    viewer_->requestRender();
}

// Empty when the table declares no preset folder or no host is set, which leaves the file dialog
// at the toolkit's default.
QString MainDialog::presetsFolder() const
{
    if (!presetsFolder_ || !fx::host())
        return {};
    return QString::fromStdString(fx::host()->resolvePath(effect_.ops->productTitle(&effect_), "Presets", nullptr));
}

// Only the two spellings "qev" and "QEV" count: "look.qev" is kept, while "look" and "look.Qev"
// get fx::PresetExtension appended.
QString MainDialog::presetPath(const QString& chosen)
{
    const QString extension = QFileInfo(chosen).suffix();
    if (extension == QLatin1String("qev") || extension == QLatin1String("QEV"))
        return chosen;
    return chosen + QLatin1String(fx::PresetExtension);
}

// The chosen path is passed to savePreset in the local 8-bit encoding, after presetPath has added
// the extension.
void MainDialog::onSave()
{
    const QString chosen = orvo::dialog::chooseFile(this, orvo::dialog::FileChoice::Save, "save",
                                                    QString::fromLatin1(orvo::dialog::SavePresetCaption),
                                                    presetsFolder(), QString::fromLatin1(fx::PresetFileFilter));
    if (chosen.isEmpty())
        return;
    // A failed save is not reported; an existing file keeps its content.
    fx::savePreset(effect_, presetPath(chosen).toLocal8Bit().constData());
}

void MainDialog::onLoad()
{
    const QString chosen = orvo::dialog::chooseFile(this, orvo::dialog::FileChoice::Open, "load",
                                                    QString::fromLatin1(orvo::dialog::LoadPresetCaption),
                                                    presetsFolder(), QString::fromLatin1(fx::PresetFileFilter));
    if (chosen.isEmpty())
        return;
    // The file is read with the module's preset flavour; on success the enabled states are settled
    // before the controls show the new values and a render is requested.
    if (fx::loadPreset(effect_, chosen.toLocal8Bit().constData(), style_.presets)) {
        fx::settleEnabled(effect_);
        refresh(true);
        viewer_->requestRender();
        return;
    }
    // The error box shows the effect's product key as its title. exec runs only when showMessage
    // actually made the box visible.
    QErrorMessage box(this);
    box.setWindowTitle(QString::fromLatin1(effect_.ops->productKey(&effect_)));
    box.setModal(true);
    box.showMessage(QString::fromLatin1(orvo::dialog::PresetLoadError));
    if (box.isVisible())
        box.exec();
}
