#pragma once

// A dialog-manager host without a window system: every suite records what the plug-in asks of it
// (dialogs, items with their rectangles, texts, values and states, drawing), and tests act as the
// user through it (click, type, track the mouse) while a modal dialog runs.

#include "app/adm/AdmEntries.h"
#include "platform/AdmSuites.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvo::test {

struct AdmDialog;

struct AdmItem {
    AdmDialog* dialog = nullptr;
    int32_t id = 0;
    std::string type;
    FpADMRect rect{};
    int32_t style = 0;
    std::string text;
    int32_t maxTextLength = 0;
    int32_t units = 0;
    double value = 0, minimum = 0, maximum = 0;  // int or float values alike
    bool boolean = false;
    bool enabled = true;
    bool visible = true;
    int32_t cursor = 0;
    int32_t invalidations = 0;
    FpADMUserData userData = nullptr;
    FpADMItemNotifyProc notify = nullptr;
    FpADMItemDrawProc draw = nullptr;
    FpADMItemTrackProc track = nullptr;
    adm::EntryList list;  // popup lists
};

struct AdmDialog {
    std::string name;
    std::string title;
    FpADMRect rect{};
    int32_t defaultItem = 0;
    int32_t cancelItem = 0;
    FpADMUserData userData = nullptr;
    std::vector<std::unique_ptr<AdmItem>> items;
    bool ended = false;
    int32_t result = -1;

    // The first item of the type whose text is text (any text when null).
    AdmItem* find(const std::string& type, const char* text = nullptr);
    std::vector<AdmItem*> all(const std::string& type);
    AdmItem* byId(int32_t id);
};

// One drawing into a user item.
struct AdmDrawing {
    FpADMRect bounds{};
    std::vector<FpADMRect> fills;
    std::vector<FpADMRect> frames;
    int32_t lines = 0;
};

class RecordingAdm {
public:
    RecordingAdm();
    ~RecordingAdm();
    RecordingAdm(const RecordingAdm&) = delete;
    RecordingAdm& operator=(const RecordingAdm&) = delete;

    // The table of a suite for HostOptions::extraSuites; null for other names, other versions and
    // the withheld names.
    const void* suite(const std::string& name, int32_t version) const;
    std::set<std::string> withheld;

    // What the user does while a modal dialog runs (after it is built); null or returning without
    // ending: the close box.
    std::function<void(AdmDialog&)> user;
    // The finished dialogs, in order of their runs.
    std::vector<std::unique_ptr<AdmDialog>> dialogs;

    // Answers of the Basic suite: the paths the file choosers return (an empty path or none left:
    // the user cancels), the color the picker returns (none: cancel). What they were asked is kept.
    std::deque<std::string> fileAnswers;
    std::optional<FpADMRGBColor> colorAnswer;
    struct Chooser {
        std::string caption;
        std::vector<std::pair<std::string, std::string>> filters;
        std::string startFolder;
        bool save;
    };
    std::vector<Chooser> choosers;
    std::vector<std::string> alerts;

    // The user's acts: a click on a button, check box, radio button or popup entry; text typed into
    // an edit (one change notification); a mouse action in a user item; a draw of a user item.
    void click(AdmItem& item);
    void choose(AdmItem& popup, int32_t entry);
    void type(AdmItem& edit, const std::string& text);
    void mouse(AdmItem& item, int32_t action, FpADMPoint at);
    AdmDrawing draw(AdmItem& item);
    int32_t displayed = 0;  // pixel maps drawn into a drawer's port (see display())

    // The display procedure for HostOptions::display: counts the drawings into this host's ports.
    int16_t display(const FpPixelMap* map, const FpRect32* rect, int32_t row, int32_t column, void* port);

    struct Impl;
};

} // namespace orvo::test
