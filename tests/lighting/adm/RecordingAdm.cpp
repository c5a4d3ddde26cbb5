/*
 * Fakes the dialog-manager suites in memory and records what a filter builds and does with them.
 * Dialogs and items are heap objects owned by the recording host, and every handle the filter sees
 * is a plain cast of one of their pointers. The static suite tables reach the host through one
 * global that the constructor sets and the destructor clears, so only one RecordingAdm can exist
 * at a time. A test drives a dialog through `user`, which runs once after the filter's init proc.
 * Inside it, click, choose, type and mouse change an item as user input would and then call the
 * filter's notify or track proc, while draw runs the item's draw proc into a recorded AdmDrawing.
 */
#include "lighting/adm/RecordingAdm.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvo::test {

namespace {

// The suite callbacks use this without a check, so they may only be called while a RecordingAdm is
// alive.
RecordingAdm* gAdm = nullptr;

// Notifier, Tracker and Drawer live on the stack of the call that creates them, so the handles the
// filter receives are only valid during that one proc call.
struct Notifier {
    AdmItem* item;
    const char* type;
};
struct Tracker {
    int32_t action;
    FpADMPoint at;
};
struct Drawer {
    AdmItem* item;
    AdmDrawing* drawing;
    FpADMRGBColor color;
};

// Each handle is the address of the recording object it names, so converting either way is only a
// cast, and a handle lives exactly as long as that object.
AdmItem* I(FpADMItemRef ref) { return reinterpret_cast<AdmItem*>(ref); }
AdmDialog* D(FpADMDialogRef ref) { return reinterpret_cast<AdmDialog*>(ref); }
adm::Entry* E(FpADMEntryRef ref) { return reinterpret_cast<adm::Entry*>(ref); }
adm::EntryList* L(FpADMListRef ref) { return reinterpret_cast<adm::EntryList*>(ref); }
FpADMEntryRef ref(adm::Entry* entry) { return reinterpret_cast<FpADMEntryRef>(entry); }
Drawer* W(FpADMDrawerRef ref) { return reinterpret_cast<Drawer*>(ref); }
Tracker* T(FpADMTrackerRef ref) { return reinterpret_cast<Tracker*>(ref); }
Notifier* N(FpADMNotifierRef ref) { return reinterpret_cast<Notifier*>(ref); }

// Copies at most capacity - 1 characters and always terminates the result, so "Lighting" with
// capacity 4 gives "Lig". A null buffer or a capacity of 0 or less writes nothing.
void copyText(const std::string& text, char* out, int32_t capacity)
{
    if (!out || capacity <= 0)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

void notify(AdmItem& item, const char* type)
{
    Notifier n{&item, type};
    if (item.notify)
        item.notify(reinterpret_cast<FpADMItemRef>(&item), reinterpret_cast<FpADMNotifierRef>(&n));
}

// Every request is recorded, even one that is then refused. The answer comes from the front of
// fileAnswers, and an empty queue or an empty answer counts as a cancel and returns 0 with path
// left untouched.
uint8_t chooser(bool save, const char* caption, const FpADMFileFilter* filters, int32_t count, const char* start,
                char* path, int32_t capacity)
{
    RecordingAdm::Chooser c{caption ? caption : "", {}, start ? start : "", save};
    for (int32_t i = 0; i < count; ++i)
        c.filters.emplace_back(filters[i].description, filters[i].patterns);
    gAdm->choosers.push_back(c);
    if (gAdm->fileAnswers.empty())
        return 0;
    const std::string answer = gAdm->fileAnswers.front();
    gAdm->fileAnswers.pop_front();
    if (answer.empty())
        return 0;
    copyText(answer, path, capacity);
    return 1;
}

// These initialisers fill the struct fields in order, so the lambdas must stay in the order open,
// save, alert, colour.
const FpADMBasicSuite5 kBasic = {
    [](const char* caption, const FpADMFileFilter* f, int32_t n, const char* start, char* path, int32_t cap) {
        return chooser(false, caption, f, n, start, path, cap);
    },
    [](const char* caption, const FpADMFileFilter* f, int32_t n, const char* start, char* path, int32_t cap) {
        return chooser(true, caption, f, n, start, path, cap);
    },
    [](const char* text) { gAdm->alerts.emplace_back(text ? text : ""); },
    [](const char*, FpADMRGBColor* color) -> uint8_t {
        // With no colour answer queued, the picker reports a cancel and leaves *color unchanged.
        if (!gAdm->colorAnswer)
            return 0;
        *color = *gAdm->colorAnswer;
        return 1;
    },
};

const FpADMDialogSuite5 kDialog = {
    [](const char* name, FpADMDialogInitProc init, FpADMUserData data) -> int32_t {
        // The dialog is stored before init runs, so a test can inspect it even when init fails and
        // the call returns -1.
        auto dialog = std::make_unique<AdmDialog>();
        dialog->name = name ? name : "";
        dialog->userData = data;
        AdmDialog& d = *dialog;
        gAdm->dialogs.push_back(std::move(dialog));
        if (init(reinterpret_cast<FpADMDialogRef>(&d)) != 0)
            return -1;
        if (gAdm->user)
            gAdm->user(d);
        // If neither the user callback nor the filter ended the dialog, it closes as if through
        // its close box. For example, with cancelItem 2 and a user callback that does nothing, the
        // call returns 2.
        if (!d.ended) {
            d.ended = true;
            d.result = d.cancelItem;  // the close box
        }
        return d.result;
    },
    [](FpADMDialogRef d) { return D(d)->userData; },
    [](FpADMDialogRef d, const char* text) { D(d)->title = text ? text : ""; },
    [](FpADMDialogRef d, const FpADMRect* r) { D(d)->rect = *r; },
    [](FpADMDialogRef d, FpADMRect* r) { *r = D(d)->rect; },
    [](FpADMDialogRef d, int32_t id) { D(d)->defaultItem = id; },
    [](FpADMDialogRef d, int32_t id) { D(d)->cancelItem = id; },
    [](FpADMDialogRef d, int32_t id) { return reinterpret_cast<FpADMItemRef>(D(d)->byId(id)); },
    [](FpADMDialogRef d, int32_t id, uint8_t) {
        // The uint8_t argument is ignored, and the dialog result is simply the id passed in.
        D(d)->ended = true;
        D(d)->result = id;
    },
};

const FpADMItemSuite5 kItem = {
    [](FpADMDialogRef d, int32_t id, const char* type, const FpADMRect* rect, int32_t style) -> FpADMItemRef {
        // Items are owned by the dialog through unique_ptr, so the raw pointer returned as the
        // handle stays valid when the vector grows.
        auto item = std::make_unique<AdmItem>();
        item->dialog = D(d);
        item->id = id;
        item->type = type ? type : "";
        item->rect = *rect;
        item->style = style;
        AdmItem* raw = item.get();
        D(d)->items.push_back(std::move(item));
        return reinterpret_cast<FpADMItemRef>(raw);
    },
    [](FpADMItemRef i) { return reinterpret_cast<FpADMDialogRef>(I(i)->dialog); },
    [](FpADMItemRef i) { return I(i)->id; },
    [](FpADMItemRef i, FpADMRect* r) { *r = I(i)->rect; },
    [](FpADMItemRef i, FpADMUserData data) { I(i)->userData = data; },
    [](FpADMItemRef i) { return I(i)->userData; },
    [](FpADMItemRef i, const char* text) { I(i)->text = text ? text : ""; },
    [](FpADMItemRef i, char* text, int32_t capacity) { copyText(I(i)->text, text, capacity); },
    [](FpADMItemRef i, int32_t n) { I(i)->maxTextLength = n; },
    [](FpADMItemRef i, int32_t units) { I(i)->units = units; },
    [](FpADMItemRef i, int32_t v) { I(i)->value = std::clamp<double>(v, I(i)->minimum, I(i)->maximum); },
    [](FpADMItemRef i) { return static_cast<int32_t>(I(i)->value); },
    [](FpADMItemRef i, int32_t v) { I(i)->minimum = v; },
    [](FpADMItemRef i, int32_t v) { I(i)->maximum = v; },
    [](FpADMItemRef i, float v) { I(i)->value = std::clamp<double>(v, I(i)->minimum, I(i)->maximum); },
    [](FpADMItemRef i) { return static_cast<float>(I(i)->value); },
    [](FpADMItemRef i, float v) { I(i)->minimum = v; },
    [](FpADMItemRef i, float v) { I(i)->maximum = v; },
    [](FpADMItemRef i, uint8_t v) { I(i)->boolean = v != 0; },
    [](FpADMItemRef i) -> uint8_t { return I(i)->boolean ? 1 : 0; },
    [](FpADMItemRef i, uint8_t on) { I(i)->enabled = on != 0; },
    [](FpADMItemRef i) -> uint8_t { return I(i)->enabled ? 1 : 0; },
    [](FpADMItemRef i, uint8_t on) { I(i)->visible = on != 0; },
    [](FpADMItemRef i) -> uint8_t { return I(i)->visible ? 1 : 0; },
    [](FpADMItemRef i, int32_t cursor) { I(i)->cursor = cursor; },
    [](FpADMItemRef i) { ++I(i)->invalidations; },
    [](FpADMItemRef i, FpADMItemNotifyProc proc) { I(i)->notify = proc; },
    [](FpADMItemRef i, FpADMItemDrawProc proc) { I(i)->draw = proc; },
    [](FpADMItemRef i, FpADMItemTrackProc proc) { I(i)->track = proc; },
    [](FpADMItemRef, FpADMNotifierRef) {},
    [](FpADMItemRef, FpADMDrawerRef) {},
    [](FpADMItemRef, FpADMTrackerRef) -> uint8_t { return 0; },
    [](FpADMItemRef i) { return reinterpret_cast<FpADMListRef>(&I(i)->list); },
};

const FpADMNotifierSuite2 kNotifier = {
    [](FpADMNotifierRef n) { return reinterpret_cast<FpADMItemRef>(N(n)->item); },
    [](FpADMNotifierRef n, const char* type) -> uint8_t { return std::strcmp(N(n)->type, type) == 0 ? 1 : 0; },
};

const FpADMTrackerSuite1 kTracker = {
    [](FpADMTrackerRef t) { return T(t)->action; },
    [](FpADMTrackerRef t, FpADMPoint* at) { *at = T(t)->at; },
};

const FpADMEntrySuite4 kEntry = {
    [](FpADMEntryRef e) { return E(e)->owner->indexOf(E(e)); },
    [](FpADMEntryRef e, uint8_t on) {
        // Only switching an entry on changes the list's active index, and switching it off leaves
        // that index as it is.
        if (on)
            E(e)->owner->active = E(e)->owner->indexOf(E(e));
    },
    [](FpADMEntryRef e) -> uint8_t { return E(e)->owner->selected() == E(e) ? 1 : 0; },
};

const FpADMListSuite2 kList = {
    [](FpADMListRef l, int32_t index) { return ref(L(l)->insert(index)); },
    [](FpADMListRef l, int32_t index) { L(l)->remove(index); },
    [](FpADMListRef l) { return L(l)->size(); },
    [](FpADMListRef l, int32_t index) { return ref(L(l)->at(index)); },
    [](FpADMListRef l) { return ref(L(l)->selected()); },
};

const FpADMListEntrySuite2 kListEntry = {
    [](FpADMEntryRef e, const char* text) { E(e)->text = text ? text : ""; },
    [](FpADMEntryRef e, char* text, int32_t capacity) { copyText(E(e)->text, text, capacity); },
};

const FpADMDrawerSuite3 kDrawer = {
    [](FpADMDrawerRef d) -> void* { return d; },
    [](FpADMDrawerRef d, FpADMRect* r) { *r = W(d)->drawing->bounds; },
    [](FpADMDrawerRef d, const FpADMRGBColor* c) { W(d)->color = *c; },
    [](FpADMDrawerRef d, const FpADMRect* r) { W(d)->drawing->frames.push_back(*r); },
    [](FpADMDrawerRef d, const FpADMRect* r) { W(d)->drawing->fills.push_back(*r); },
    [](FpADMDrawerRef d, const FpADMPoint*, const FpADMPoint*) { ++W(d)->drawing->lines; },
    [](FpADMDrawerRef, FpADMImageRef, const FpADMPoint*) {},
};

struct Image {
    int32_t width, height;
    std::vector<uint8_t> bytes;
};

const FpADMImageSuite1 kImage = {
    [](int32_t width, int32_t height) -> FpADMImageRef {
        // Sizes that are not positive or exceed 16384 on either side return null. Otherwise the
        // image holds 4 bytes per pixel, which matches the row stride of width * 4 returned below.
        if (width <= 0 || height <= 0 || width > 1 << 14 || height > 1 << 14)
            return nullptr;
        auto* image = new Image{width, height, std::vector<uint8_t>(std::size_t(width) * height * 4)};
        return reinterpret_cast<FpADMImageRef>(image);
    },
    [](FpADMImageRef i) { delete reinterpret_cast<Image*>(i); },
    [](FpADMImageRef i) { return reinterpret_cast<Image*>(i)->bytes.data(); },
    [](FpADMImageRef) {},
    [](FpADMImageRef i) { return reinterpret_cast<Image*>(i)->width * 4; },
};

} // namespace

// Returns the first item of that type in creation order. A null text matches any text.
AdmItem* AdmDialog::find(const std::string& type, const char* text)
{
    for (auto& item : items)
        if (item->type == type && (!text || item->text == text))
            return item.get();
    return nullptr;
}

std::vector<AdmItem*> AdmDialog::all(const std::string& type)
{
    std::vector<AdmItem*> found;
    for (auto& item : items)
        if (item->type == type)
            found.push_back(item.get());
    return found;
}

// Ids are not required to be unique, so the first item created with that id wins.
AdmItem* AdmDialog::byId(int32_t id)
{
    for (auto& item : items)
        if (item->id == id)
            return item.get();
    return nullptr;
}

RecordingAdm::RecordingAdm()
{
    // Throws rather than replacing the global, because the suite callbacks would otherwise reach
    // the wrong host.
    if (gAdm)
        throw std::logic_error("one recording dialog host at a time");
    gAdm = this;
}

RecordingAdm::~RecordingAdm() { gAdm = nullptr; }

const void* RecordingAdm::suite(const std::string& name, int32_t version) const
{
    // A withheld name returns null, just as a host without that suite would. Every other name is
    // looked up by name and version in the static table.
    if (withheld.count(name))
        return nullptr;
    static const FpADMSuites suites = {&kBasic, &kDialog,  &kItem, &kNotifier, &kTracker,
                                       &kEntry, &kList,   &kListEntry, &kDrawer, &kImage};
    return fpADMSuiteNamed(&suites, name.c_str(), version);
}

void RecordingAdm::click(AdmItem& item)
{
    // A checkbox toggles and a radio button is switched on. Any other item type keeps its state,
    // and every type notifies.
    if (item.type == kFpADMTextCheckBoxType)
        item.boolean = !item.boolean;
    else if (item.type == kFpADMTextRadioButtonType)
        item.boolean = true;
    notify(item, kFpADMUserChangedNotifier);
}

void RecordingAdm::choose(AdmItem& popup, int32_t entry)
{
    popup.list.active = entry;
    notify(popup, kFpADMUserChangedNotifier);
}

void RecordingAdm::type(AdmItem& edit, const std::string& text)
{
    // An edit takes no more characters than its limit.
    edit.text = edit.maxTextLength > 0 ? text.substr(0, static_cast<std::size_t>(edit.maxTextLength)) : text;
    notify(edit, kFpADMUserChangedNotifier);
}

void RecordingAdm::mouse(AdmItem& item, int32_t action, FpADMPoint at)
{
    Tracker t{action, at};
    if (item.track)
        item.track(reinterpret_cast<FpADMItemRef>(&item), reinterpret_cast<FpADMTrackerRef>(&t));
}

AdmDrawing RecordingAdm::draw(AdmItem& item)
{
    // The drawing is filled through the Drawer during the draw proc and returned by value
    // afterwards. An item with no draw proc gives an empty drawing with bounds only.
    AdmDrawing drawing;
    drawing.bounds = {0, 0, item.rect.right - item.rect.left, item.rect.bottom - item.rect.top};
    Drawer drawer{&item, &drawing, {}};
    if (item.draw)
        item.draw(reinterpret_cast<FpADMItemRef>(&item), reinterpret_cast<FpADMDrawerRef>(&drawer));
    return drawing;
}

int16_t RecordingAdm::display(const FpPixelMap*, const FpRect32*, int32_t, int32_t, void* port)
{
    // A call without a port is refused and not counted, and the pixels themselves are never
    // examined.
    if (!port)
        return kFpBadParametersErr;
    ++displayed;
    return kFpNoErr;
}

} // namespace orvo::test
