#pragma once

// The settings window of every effect of the collection and the film lab, built from the effect's
// parameter table: the live preview with its zoom bar on the left, one control per visible
// parameter on the right (split into pages chosen by radio buttons when the table has two or more
// top-level groups that are neither boxes nor hidden), and the Load, Save, Reset, Cancel and OK
// buttons below.

#include "framework/Preset.h"

#include <QDialog>
#include <QList>

class GroupButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWinWidget;
class Viewer;
class psControl;

namespace fx { struct Effect; struct Parameter; }

namespace orvo::host {
class FilterCall;
class PS_RenderDriver;
} // namespace orvo::host

namespace orvo::dialog {

// What differs between the modules that share the dialog.
struct DialogStyle {
    // How Load reads a preset file that is not a parameter blob.
    fx::PresetFlavour presets = fx::PresetFlavour::Collection;
};

inline constexpr const char* LoadPresetCaption = "Load Preset";
inline constexpr const char* SavePresetCaption = "Save Preset";
inline constexpr const char* PresetLoadError = "Could not open file or preset is not for this filter.";

} // namespace orvo::dialog

class MainDialog : public QDialog {
    Q_OBJECT

public:
    MainDialog(QWinWidget* hostWidget, orvo::host::FilterCall& call, orvo::host::PS_RenderDriver& driver,
               const orvo::dialog::DialogStyle& style = {});
    ~MainDialog() override;

    QWinWidget* hostWidget() const { return hostWidget_; }
    Viewer* viewer() const { return viewer_; }
    const QList<psControl*>& controls() const { return controls_; }
    const QList<GroupButton*>& pageButtons() const { return pageButtons_; }
    QButtonGroup* pageGroup() const { return pageGroup_; }
    QGroupBox* pageButtonBox() const { return pageButtonBox_; }
    QStackedWidget* pageStack() const { return pageStack_; }
    QLabel* zoomLabel() const { return zoomLabel_; }
    const QList<QToolButton*>& zoomButtons() const { return zoomButtons_; }
    // The control of parameter index, or null.
    psControl* controlFor(int index) const;

    // Shows the controls' values (with values) and applies every Dirty enabled state.
    void refresh(bool values);
    // The folder Load and Save start in: the plug-in's "Presets" folder when the table declares a
    // preset folder, otherwise "" (the toolkit's default).
    QString presetsFolder() const;
    // The path a preset is saved under: the chosen one, with ".qev" appended unless its last
    // extension is "qev" or "QEV".
    static QString presetPath(const QString& chosen);

private slots:
    void onLoad();
    void onSave();
    void onReset();
    void zoomChanged(float zoom);
    void onControlChange();
    void onGroupSelect(int id);

private:
    void buildControls(QWidget* right, QVBoxLayout* rightLayout);
    int indexOf(const fx::Parameter* parameter) const;

    QWinWidget* hostWidget_;
    orvo::host::FilterCall& call_;
    orvo::host::PS_RenderDriver& driver_;
    fx::Effect& effect_;
    orvo::dialog::DialogStyle style_;
    Viewer* viewer_ = nullptr;
    QList<QToolButton*> zoomButtons_;
    QLabel* zoomLabel_ = nullptr;
    QList<psControl*> controls_;
    QList<GroupButton*> pageButtons_;
    QButtonGroup* pageGroup_ = nullptr;
    QGroupBox* pageButtonBox_ = nullptr;
    QStackedWidget* pageStack_ = nullptr;
    bool presetsFolder_ = false;
    bool updatesAllowed_ = true;
};
