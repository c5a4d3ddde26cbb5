#pragma once

// The lighting dialog, laid out in absolute pixels: the preview (5, 5)-(485, 355) with its zoom bar
// under it, the parameter controls in a 300-pixel column at (490, 5)-(790, 355) growing down as
// needed, and the button row under both (Load..., Save..., Reset, Cancel, OK).

#include "lighting/adm/PSDriver.h"
#include "lighting/adm/Viewer.h"

#include <memory>
#include <string>
#include <vector>

namespace fx { struct Effect; }
namespace orvo::host { class FilterCall; class PS_RenderDriver; }

namespace orvo::lighting::ADM {

class ParamDialog final : public Dialog {
public:
    static constexpr FpADMRect PreviewRect{5, 5, 485, 355};
    static constexpr FpADMRect ControlsArea{490, 5, 790, 355};
    static constexpr int32_t Width = 795;

    ParamDialog(const Suites& suites, host::FilterCall& call, host::PS_RenderDriver& preview);
    ~ParamDialog() override;

    // Built state (after run() has called build()).
    Viewer* viewer() { return viewer_; }
    Label* zoomText() { return zoomText_; }
    Button* button(const std::string& text);
    const std::vector<std::unique_ptr<PSDriver::Control>>& controls() const { return controls_; }
    PSDriver::Control* controlFor(int32_t parameterIndex);
    const std::vector<PSDriver::GroupButton*>& pages() const { return pageButtons_; }
    int32_t height() const { return height_; }

    // The preset file a save goes to: ".qev" is appended unless the name ends in ".qev" or ".QEV".
    static std::string presetSavePath(const std::string& chosen);

    void selectPage(int32_t page);
    void reset();
    void loadPreset();
    void savePreset();

protected:
    void build() override;

private:
    void buildZoomBar();
    void buildControls();
    void refreshEnabled();
    void redisplay();
    void onControlChanged(PSDriver::Control& control);
    template <class T, class... Args> T* addControl(Args&&... args);
    std::string presetFolder() const;
    // The file the user picks in the Load or Save chooser; empty when they cancel.
    std::string choosePreset(bool save);

    host::FilterCall& call_;
    fx::Effect& effect_;
    host::PS_RenderDriver& preview_;
    Viewer* viewer_ = nullptr;
    Label* zoomText_ = nullptr;
    std::vector<Button*> buttons_;
    std::vector<std::unique_ptr<PSDriver::Control>> controls_;
    std::vector<PSDriver::GroupButton*> pageButtons_;
    bool presetFolder_ = false;
    int32_t height_ = 0;
};

// The dialog run of the lighting module: acquires the suites, runs ParamDialog on the call's effect
// and answers 1 on OK, 0 on Cancel. Throws HostCallFailure when a suite is missing.
int runDialog(host::FilterCall& call);
// The About box: "About <product title>", 290 x 200, a text and an OK button.
void showAbout(host::FilterCall& call);
// The About box's text; its first line is "<product title> v<major>.<minor>".
std::string aboutText(fx::Effect& effect);

} // namespace orvo::lighting::ADM
