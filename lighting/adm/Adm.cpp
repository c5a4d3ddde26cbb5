/*
 * Wraps the host's dialog-manager suites in objects. A Suites object acquires the suites and
 * publishes itself in gCurrent, because the static procs the host calls get only an item or dialog
 * ref. Dialog::run hands initProc to the modal call; initProc records the ref and calls build.
 * Each Item then creates its host item, stores its own pointer as user data and registers static
 * procs. Those procs route notifications, drawing and tracking to virtual methods, which fire
 * named events to the CallbackObject bindings. Each static entry point catches exceptions, and a
 * Suites must stay alive while any callback can run.
 */
#include "lighting/adm/Adm.h"

#include <array>
#include <stdexcept>

namespace orvo::lighting::ADM {

namespace {

// The handlers the host calls carry only the item or dialog: the suites of the run in progress
// find the wrapper behind it.
const Suites* gCurrent = nullptr;

// Requires a live Suites in gCurrent; the user data is the wrapper pointer an Item constructor
// stored with setUserData.
void* self_of(FpADMItemRef ref) { return gCurrent->item->getUserData(ref); }
void* self_of(FpADMDialogRef ref) { return gCurrent->dialog->getUserData(ref); }

} // namespace

// ---- Suites ----

Suites::Suites(FpSPBasicSuite* sp) : sp_(sp), previous_(gCurrent)
{
    // The outer Suites is saved in previous_ and restored by the destructor, so nested Suites
    // objects must be destroyed in reverse order of creation.
    gCurrent = this;
    // A suite the host refuses leaves its table null; complete() reports whether all ten arrived.
    acquire(basic, kFpADMBasicSuite, kFpADMBasicSuiteVersion);
    acquire(dialog, kFpADMDialogSuite, kFpADMDialogSuiteVersion);
    acquire(item, kFpADMItemSuite, kFpADMItemSuiteVersion);
    acquire(notifier, kFpADMNotifierSuite, kFpADMNotifierSuiteVersion);
    acquire(tracker, kFpADMTrackerSuite, kFpADMTrackerSuiteVersion);
    acquire(entry, kFpADMEntrySuite, kFpADMEntrySuiteVersion);
    acquire(list, kFpADMListSuite, kFpADMListSuiteVersion);
    acquire(listEntry, kFpADMListEntrySuite, kFpADMListEntrySuiteVersion);
    acquire(drawer, kFpADMDrawerSuite, kFpADMDrawerSuiteVersion);
    acquire(image, kFpADMImageSuite, kFpADMImageSuiteVersion);
}

Suites::~Suites()
{
    // Only suites recorded in held_ are released, so a refused suite is never released.
    gCurrent = previous_;
    for (const auto& [name, version] : held_)
        if (sp_->releaseSuite)
            sp_->releaseSuite(name, version);
}

template <class Table> void Suites::acquire(const Table*& table, const char* name, int32_t version)
{
    const void* found = nullptr;
    // The table is set only on kFpNoErr with a non-null result; a null sp_ or missing acquire
    // function leaves it null.
    if (sp_ && sp_->acquireSuite && sp_->acquireSuite(name, version, &found) == kFpNoErr && found) {
        table = static_cast<const Table*>(found);
        held_.emplace_back(name, version);
    }
}

bool Suites::complete() const
{
    return basic && dialog && item && notifier && tracker && entry && list && listEntry && drawer && image;
}

// ---- CallbackObject ----

void CallbackObject::fire(const std::string& event, Item* item)
{
    // A handler may bind further handlers: walk by index over the bindings present now.
    const std::size_t count = bindings_.size();
    // The count is taken before the loop, so bindings added by a handler are not called in this
    // pass.
    for (std::size_t i = 0; i < count; ++i)
        if (bindings_[i].event == event)
            bindings_[i].handler(item);
}

// ---- Dialog ----

Dialog::~Dialog() = default;

int32_t Dialog::run()
{
    const int32_t result = suites_.dialog->modal(title_.c_str(), initProc, this);
    // After modal returns the host dialog is gone, so ref_ is cleared; end and setSize need a live
    // ref_.
    ref_ = nullptr;
    return result;
}

int32_t Dialog::initProc(FpADMDialogRef ref)
{
    // Nothing may cross the host's call: a failure while building ends the dialog as not run.
    try {
        auto* self = static_cast<Dialog*>(self_of(ref));
        // ref_ must be set before build, because each Item constructor creates its host item
        // inside dialog.ref().
        self->ref_ = ref;
        self->suites_.dialog->setText(ref, self->title_.c_str());
        self->build();
        return 0;
    } catch (...) {
        return 1;
    }
}

void Dialog::setSize(int32_t width, int32_t height)
{
    // A local rectangle at (0, 0) changes only the dialog's size.
    const FpADMRect rect{0, 0, width, height};
    suites_.dialog->setLocalRect(ref_, &rect);
}

// ---- Item ----

Item::Item(Dialog& dialog, int32_t id, const char* type, const FpADMRect& rect, int32_t style)
    : dialog_(dialog), id_(id)
{
    // A null ref throws, so every constructed Item holds a valid host item.
    ref_ = suite().create(dialog.ref(), id, type, &rect, style);
    if (!ref_)
        throw std::runtime_error(std::string("the host cannot create a ") + type);
    // The user data lets self_of find this object in the static procs.
    suite().setUserData(ref_, this);
    suite().setNotifyProc(ref_, notifyProc);
}

void Item::notifyProc(FpADMItemRef ref, FpADMNotifierRef notifier)
{
    auto* self = static_cast<Item*>(self_of(ref));
    // An exception from notify is swallowed; if it comes before Item::notify, the host's default
    // handling is skipped.
    try {
        self->notify(notifier);
    } catch (...) {
    }
}

void Item::notify(FpADMNotifierRef notifier)
{
    // Overrides fire their events first and call this last, so the host's default handling follows
    // every event.
    suite().defaultNotify(ref_, notifier);
}

bool Item::isNotifier(FpADMNotifierRef notifier, const char* type) const
{
    return dialog_.suites().notifier->isNotifierType(notifier, type) != 0;
}

void Item::setText(const std::string& text) { suite().setText(ref_, text.c_str()); }

std::string Item::text() const
{
    // Text is capped at 1023 characters; forcing the last byte to 0 keeps the buffer terminated
    // even when the host fills it.
    std::array<char, 1024> buffer{};
    suite().getText(ref_, buffer.data(), static_cast<int32_t>(buffer.size()));
    buffer.back() = 0;
    return buffer.data();
}

void Item::enable(bool on) { suite().enable(ref_, on ? 1 : 0); }
void Item::show(bool on) { suite().show(ref_, on ? 1 : 0); }
bool Item::visible() const { return suite().isVisible(ref_) != 0; }
void Item::invalidate() { suite().invalidate(ref_); }

FpADMRect Item::rect() const
{
    FpADMRect r{};
    suite().getLocalRect(ref_, &r);
    return r;
}

// ---- Button ----

Button::Button(Dialog& dialog, int32_t id, const FpADMRect& rect, const std::string& text, Style style)
    : Item(dialog, id,
           style == CheckBox ? kFpADMTextCheckBoxType
           : style == Radio  ? kFpADMTextRadioButtonType
                             : kFpADMTextPushButtonType,
           rect, style)
{
    setText(text);
}

void Button::notify(FpADMNotifierRef notifier)
{
    if (isNotifier(notifier, kFpADMUserChangedNotifier))
        fire("select", this);
    Item::notify(notifier);
}

// ---- Edit ----

Edit::Edit(Dialog& dialog, int32_t id, const FpADMRect& rect) : Item(dialog, id, kFpADMTextEditType, rect) {}

void Edit::notify(FpADMNotifierRef notifier)
{
    // The chain stops at the first matching notifier type, so one notification fires at most one
    // event.
    if (isNotifier(notifier, kFpADMUserChangedNotifier) || isNotifier(notifier, kFpADMEntryTextChangedNotifier))
        fire("changed", this);
    else if (isNotifier(notifier, kFpADMActivateWindowNotifier))
        fire("gainFocus", this);
    else if (isNotifier(notifier, kFpADMDeactivateWindowNotifier))
        fire("loseFocus", this);
    Item::notify(notifier);
}

// ---- Slider ----

Slider::Slider(Dialog& dialog, int32_t id, const FpADMRect& rect) : Item(dialog, id, kFpADMSliderType, rect)
{
    suite().setTrackProc(ref(), trackProc);
}

void Slider::notify(FpADMNotifierRef notifier)
{
    if (isNotifier(notifier, kFpADMUserChangedNotifier))
        fire("changed", this);
    Item::notify(notifier);
}

uint8_t Slider::trackProc(FpADMItemRef ref, FpADMTrackerRef tracker)
{
    auto* self = static_cast<Slider*>(self_of(ref));
    // Default tracking runs first and its result is returned even when firing "track" throws.
    const uint8_t handled = self->suite().defaultTrack(ref, tracker);
    try {
        if (self->dialog().suites().tracker->getAction(tracker) == kFpADMMouseDrag)
            self->fire("track", self);
    } catch (...) {
    }
    return handled;
}

// ---- ComboBox ----

ComboBox::ComboBox(Dialog& dialog, int32_t id, const FpADMRect& rect) : Item(dialog, id, kFpADMPopupListType, rect) {}

void ComboBox::addEntry(const std::string& text)
{
    const Suites& s = dialog().suites();
    FpADMListRef list = suite().getList(ref());
    // Inserting at the current entry count appends the entry at the end.
    FpADMEntryRef entry = s.list->insertEntry(list, s.list->numberOfEntries(list));
    if (entry)
        s.listEntry->setText(entry, text.c_str());
}

int32_t ComboBox::selected() const
{
    // dialog() is non-const, hence the const_cast.
    const Suites& s = const_cast<ComboBox*>(this)->dialog().suites();
    FpADMEntryRef entry = s.list->getActiveEntry(suite().getList(ref()));
    return entry ? s.entry->getIndex(entry) : -1;
}

void ComboBox::select(int32_t index)
{
    const Suites& s = dialog().suites();
    FpADMListRef list = suite().getList(ref());
    // An index outside 0..count-1 is ignored and the selection stays as it was.
    if (index >= 0 && index < s.list->numberOfEntries(list))
        s.entry->select(s.list->indexEntry(list, index), 1);
}

void ComboBox::notify(FpADMNotifierRef notifier)
{
    if (isNotifier(notifier, kFpADMUserChangedNotifier))
        fire("select", this);
    Item::notify(notifier);
}

// ---- Label, Group ----

Label::Label(Dialog& dialog, int32_t id, const FpADMRect& rect, const std::string& text, bool multiLine)
    : Item(dialog, id, multiLine ? kFpADMTextStaticMultiLineType : kFpADMTextStaticType, rect)
{
    setText(text);
}

Group::Group(Dialog& dialog, int32_t id, const FpADMRect& rect) : Item(dialog, id, kFpADMItemGroupType, rect) {}

// ---- User ----

User::User(Dialog& dialog, int32_t id, const FpADMRect& rect) : Item(dialog, id, kFpADMUserType, rect)
{
    suite().setDrawProc(ref(), drawProc);
    suite().setTrackProc(ref(), trackProc);
}

bool User::track(FpADMTrackerRef tracker)
{
    return suite().defaultTrack(ref(), tracker) != 0;
}

void User::drawProc(FpADMItemRef ref, FpADMDrawerRef drawer)
{
    auto* self = static_cast<User*>(self_of(ref));
    try {
        self->draw(drawer);
    } catch (...) {
    }
}

uint8_t User::trackProc(FpADMItemRef ref, FpADMTrackerRef tracker)
{
    auto* self = static_cast<User*>(self_of(ref));
    try {
        return self->track(tracker) ? 1 : 0;
    } catch (...) {
        // A throwing track still reports the event as handled.
        return 1;
    }
}

// ---- ColorPot ----

void ColorPot::setColor(FpADMRGBColor color)
{
    color_ = color;
    invalidate();
}

void ColorPot::draw(FpADMDrawerRef drawer)
{
    const FpADMDrawerSuite3& d = *suites().drawer;
    FpADMRect r{};
    d.getBoundsRect(drawer, &r);
    // Raised: light outer, dark inner frame; pressed: the other way round.
    const FpADMRGBColor light = kWhite, dark = kDarkGrey;
    d.setRGBColor(drawer, pressed_ ? &dark : &light);
    d.frameRect(drawer, &r);
    // With bounds (0, 0, 20, 20), the inner frame is (1, 1, 19, 19) and the fill is (2, 2, 18,
    // 18).
    const FpADMRect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    d.setRGBColor(drawer, pressed_ ? &light : &dark);
    d.frameRect(drawer, &inner);
    const FpADMRect fill{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    d.setRGBColor(drawer, &color_);
    d.fillRect(drawer, &fill);
}

bool ColorPot::track(FpADMTrackerRef tracker)
{
    const int32_t action = suites().tracker->getAction(tracker);
    // Only a release after a press in this item fires "changed"; returning true in every case
    // keeps the default tracking from running.
    if (action == kFpADMButtonDown) {
        pressed_ = true;
        invalidate();
    } else if (action == kFpADMButtonUp && pressed_) {
        pressed_ = false;
        invalidate();
        fire("changed", this);
    }
    return true;
}

// ---- Divider ----

void Divider::draw(FpADMDrawerRef drawer)
{
    const FpADMDrawerSuite3& d = *suites().drawer;
    FpADMRect r{};
    d.getBoundsRect(drawer, &r);
    const FpADMRGBColor shade = kMidGrey, light = kWhite;
    // Two one-pixel lines: mid grey on the top row, then white on the row below it.
    const FpADMPoint a{r.left, r.top}, b{r.right - 1, r.top};
    d.setRGBColor(drawer, &shade);
    d.drawLine(drawer, &a, &b);
    const FpADMPoint c{r.left, r.top + 1}, e{r.right - 1, r.top + 1};
    d.setRGBColor(drawer, &light);
    d.drawLine(drawer, &c, &e);
}

} // namespace orvo::lighting::ADM
