#pragma once

// A thin object layer over the host's dialog-manager suites: items become objects that fire named
// events ("select", "changed", "track", "gainFocus", "loseFocus", and "controlChanged" from the
// parameter controls) to the handlers bound to them.

#include "platform/AdmSuites.h"
#include "platform/Suites.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvo::lighting::ADM {

// Drawing colours: the dialog manager takes 16-bit components, 0..65535.
constexpr uint16_t kFullComponent = 0xFFFF;
constexpr FpADMRGBColor grey(uint16_t level) { return {level, level, level}; }
inline constexpr FpADMRGBColor kWhite = grey(kFullComponent);
// Grey levels are colour components, fractions of the 65536 steps above 0.
inline constexpr FpADMRGBColor kMidGrey = grey((kFullComponent + 1) / 2);
inline constexpr FpADMRGBColor kDarkGrey = grey((kFullComponent + 1) / 4);
static_assert(kMidGrey.red == 0x8000 && kDarkGrey.red == 0x4000);
inline constexpr FpADMRGBColor kBlack = grey(0);

// The ten suites of one dialog run, acquired from the SP basic suite and released again at the end.
// A suite the host does not offer stays null; complete() tells whether all are there.
class Suites {
public:
    explicit Suites(FpSPBasicSuite* sp);
    ~Suites();
    Suites(const Suites&) = delete;
    Suites& operator=(const Suites&) = delete;

    bool complete() const;

    const FpADMBasicSuite5* basic = nullptr;
    const FpADMDialogSuite5* dialog = nullptr;
    const FpADMItemSuite5* item = nullptr;
    const FpADMNotifierSuite2* notifier = nullptr;
    const FpADMTrackerSuite1* tracker = nullptr;
    const FpADMEntrySuite4* entry = nullptr;
    const FpADMListSuite2* list = nullptr;
    const FpADMListEntrySuite2* listEntry = nullptr;
    const FpADMDrawerSuite3* drawer = nullptr;
    const FpADMImageSuite1* image = nullptr;

private:
    template <class Table> void acquire(const Table*& table, const char* name, int32_t version);
    FpSPBasicSuite* sp_;
    const Suites* previous_;
    std::vector<std::pair<const char*, int32_t>> held_;
};

class Item;

// A list of event bindings; fire calls every handler bound to the event, in binding order.
class CallbackObject {
public:
    using Handler = std::function<void(Item* item)>;
    virtual ~CallbackObject() = default;
    void on(std::string event, Handler handler) { bindings_.push_back({std::move(event), std::move(handler)}); }
    void fire(const std::string& event, Item* item);

private:
    struct Binding {
        std::string event;
        Handler handler;
    };
    std::vector<Binding> bindings_;
};

// A modal dialog. build() creates the items when the host has made the dialog; run() returns the ID
// of the item that dismissed it (1 = OK, 2 = Cancel; the close box counts as Cancel), -1 when it
// could not run.
class Dialog : public CallbackObject {
public:
    static constexpr int32_t OK = 1;
    static constexpr int32_t Cancel = 2;

    Dialog(const Suites& suites, std::string title) : suites_(suites), title_(std::move(title)) {}
    ~Dialog() override;

    int32_t run();
    void end(int32_t itemID) { suites_.dialog->endModal(ref_, itemID, itemID == Cancel); }
    void setSize(int32_t width, int32_t height);
    FpADMDialogRef ref() const { return ref_; }
    const Suites& suites() const { return suites_; }
    // IDs for items that need no fixed one.
    int32_t nextID() { return nextID_++; }
    // Takes ownership of an item made for this dialog.
    template <class T> T* adopt(std::unique_ptr<T> item)
    {
        T* raw = item.get();
        items_.push_back(std::move(item));
        return raw;
    }

protected:
    virtual void build() = 0;

private:
    static int32_t initProc(FpADMDialogRef dialog);

    const Suites& suites_;
    std::string title_;
    FpADMDialogRef ref_ = nullptr;
    int32_t nextID_ = 100;
    std::vector<std::unique_ptr<Item>> items_;
};

// One item of a dialog, created from (dialog, ID, type name, rectangle, style). Its notify handler
// turns notifications into events, then lets the host's default handling run.
class Item : public CallbackObject {
public:
    Item(Dialog& dialog, int32_t id, const char* type, const FpADMRect& rect, int32_t style = 0);
    ~Item() override = default;

    FpADMItemRef ref() const { return ref_; }
    int32_t id() const { return id_; }
    const FpADMItemSuite5& suite() const { return *dialog_.suites().item; }
    Dialog& dialog() { return dialog_; }

    void setText(const std::string& text);
    std::string text() const;
    void enable(bool on);
    void show(bool on);
    bool visible() const;
    void invalidate();
    FpADMRect rect() const;

protected:
    virtual void notify(FpADMNotifierRef notifier);
    bool isNotifier(FpADMNotifierRef notifier, const char* type) const;

private:
    static void notifyProc(FpADMItemRef item, FpADMNotifierRef notifier);

    Dialog& dialog_;
    int32_t id_;
    FpADMItemRef ref_ = nullptr;
};

// Push button (style 0), check box (1), radio button (2): a user change fires "select".
class Button : public Item {
public:
    enum Style { Push = 0, CheckBox = 1, Radio = 2 };
    Button(Dialog& dialog, int32_t id, const FpADMRect& rect, const std::string& text, Style style = Push);
    bool checked() const { return suite().getBooleanValue(ref()) != 0; }
    void setChecked(bool on) { suite().setBooleanValue(ref(), on ? 1 : 0); }

protected:
    void notify(FpADMNotifierRef notifier) override;
};

// A text edit: user changes and entry-text changes fire "changed", activation "gainFocus",
// deactivation "loseFocus".
class Edit : public Item {
public:
    Edit(Dialog& dialog, int32_t id, const FpADMRect& rect);

protected:
    void notify(FpADMNotifierRef notifier) override;
};

// A slider: a user change fires "changed", dragging fires "track".
class Slider : public Item {
public:
    Slider(Dialog& dialog, int32_t id, const FpADMRect& rect);

protected:
    void notify(FpADMNotifierRef notifier) override;

private:
    static uint8_t trackProc(FpADMItemRef item, FpADMTrackerRef tracker);
};

// A popup list: a user change fires "select".
class ComboBox : public Item {
public:
    ComboBox(Dialog& dialog, int32_t id, const FpADMRect& rect);
    void addEntry(const std::string& text);
    int32_t selected() const;
    void select(int32_t index);

protected:
    void notify(FpADMNotifierRef notifier) override;
};

// Static text, one line or several.
class Label : public Item {
public:
    Label(Dialog& dialog, int32_t id, const FpADMRect& rect, const std::string& text, bool multiLine = false);
};

// An item group (a frame holding nothing of its own).
class Group : public Item {
public:
    Group(Dialog& dialog, int32_t id, const FpADMRect& rect);
};

// A custom-drawn item: draw() paints it, track() follows the mouse (true = handled).
class User : public Item {
public:
    User(Dialog& dialog, int32_t id, const FpADMRect& rect);

protected:
    virtual void draw(FpADMDrawerRef drawer) = 0;
    virtual bool track(FpADMTrackerRef tracker);
    const Suites& suites() { return dialog().suites(); }

private:
    static void drawProc(FpADMItemRef item, FpADMDrawerRef drawer);
    static uint8_t trackProc(FpADMItemRef item, FpADMTrackerRef tracker);
};

// A color swatch: a 2-pixel frame around the color, drawn pressed while the mouse is down; a click
// fires "changed" (the owner opens the color picker).
class ColorPot : public User {
public:
    ColorPot(Dialog& dialog, int32_t id, const FpADMRect& rect) : User(dialog, id, rect) {}
    void setColor(FpADMRGBColor color);
    FpADMRGBColor color() const { return color_; }
    bool pressed() const { return pressed_; }

protected:
    void draw(FpADMDrawerRef drawer) override;
    bool track(FpADMTrackerRef tracker) override;

private:
    FpADMRGBColor color_{};
    bool pressed_ = false;
};

// A horizontal line across the item.
class Divider : public User {
public:
    Divider(Dialog& dialog, int32_t id, const FpADMRect& rect) : User(dialog, id, rect) {}

protected:
    void draw(FpADMDrawerRef drawer) override;
};

} // namespace orvo::lighting::ADM
