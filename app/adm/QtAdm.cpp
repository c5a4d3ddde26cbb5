/*
 * Implements the dialog-manager suites as C tables of lambdas over Qt widgets, handing plug-ins
 * opaque refs that are reinterpreted back into the Dialog, Item, Entry, EntryList, Drawer and
 * Image structs defined here. A run starts in the Dialog suite's modal call: it builds a Dialog on
 * the stack, lets the plug-in's init proc create items through the Item suite, then runs the Qt
 * event loop until an end call, the close box or the abort poll finishes it. Widget signals flow
 * back to the plug-in through notify, which the quiet flag mutes while the plug-in itself changes
 * a widget. User items draw through a Drawer registered in gPorts only while a paint is in
 * progress, and qtDisplay accepts only such live ports.
 */
#include "app/adm/QtAdm.h"

#include "app/adm/AdmEntries.h"

#include "app/core/HostSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace orvo::adm {

namespace {

// A float range maps onto slider positions 0..1000, so one step is a thousandth of the span.
constexpr int kFloatSteps = 1000;  // slider positions of a float range

struct Dialog;
struct Item;

// Handed to a notify proc as its notifier ref for the length of that one call; the Notifier suite
// reads item and compares against type.
struct Notifier {
    Item* item;
    const char* type;
};

// One mouse event as a user item's track proc sees it: the action constant and the point in the
// item widget's own coordinates.
struct Tracker {
    int32_t action;
    FpADMPoint at;
};

// A user item's drawing port while it draws.
struct Drawer {
    // The painter belongs to the paint event in progress, so a Drawer is usable only inside the
    // draw proc it was passed to.
    QPainter* painter;
    FpADMRect bounds;
    QColor color;
};
// Drawers currently inside a draw call; qtDisplay refuses any port not in this set with
// kFpBadParametersErr.
std::set<const Drawer*> gPorts;

// Set by setModalWatcher; called once per modal run with the dialog widget.
std::function<void(void*)> gWatcher;

// A dialog item: the plug-in's id and type string, the Qt widget built for that type, and the
// plug-in's callbacks. value, minimum and maximum are doubles so the int and float accessors share
// them; only sliders mirror them into a widget.
struct Item {
    Dialog* dialog = nullptr;
    int32_t id = 0;
    std::string type;
    QWidget* widget = nullptr;
    FpADMUserData userData = nullptr;
    FpADMItemNotifyProc notify = nullptr;
    FpADMItemDrawProc draw = nullptr;
    FpADMItemTrackProc track = nullptr;
    double value = 0, minimum = 0, maximum = 0;
    bool floatRange = false;
    bool quiet = false;  // set while the plug-in itself changes the widget
    EntryList list;  // popup lists
};

// Routes the close box and Escape through reject so they end the run as the cancel item.
class ModalDialog final : public QDialog {
public:
    explicit ModalDialog(Dialog& d) : d_(d) {}
    void reject() override;

private:
    Dialog& d_;
};

// Lives on the stack of the modal call for one run; items owns the Item structs while their
// widgets are Qt children of widget. ended and result stay false and -1 until an end call or
// reject sets them.
struct Dialog {
    ModalDialog* widget = nullptr;
    FpADMUserData userData = nullptr;
    int32_t defaultItem = 0;
    int32_t cancelItem = 0;
    bool ended = false;
    int32_t result = -1;
    std::vector<std::unique_ptr<Item>> items;
};

void ModalDialog::reject()
{
    // The close box and Escape: the cancel item ends the dialog.
    if (!d_.ended) {
        // A dialog already ended by an end call keeps the result that call stored.
        d_.ended = true;
        d_.result = d_.cancelItem;
    }
    QDialog::reject();
}

// A ref is the struct's address reinterpreted; each helper assumes the ref came from this file's
// own suites.
Item* I(FpADMItemRef ref) { return reinterpret_cast<Item*>(ref); }
Dialog* D(FpADMDialogRef ref) { return reinterpret_cast<Dialog*>(ref); }
Entry* E(FpADMEntryRef ref) { return reinterpret_cast<Entry*>(ref); }
EntryList* L(FpADMListRef ref) { return reinterpret_cast<EntryList*>(ref); }
FpADMEntryRef ref(Entry* entry) { return reinterpret_cast<FpADMEntryRef>(entry); }
Drawer* W(FpADMDrawerRef ref) { return reinterpret_cast<Drawer*>(ref); }
FpADMItemRef ref(Item* item) { return reinterpret_cast<FpADMItemRef>(item); }

// FpADMRect holds edges and QRect holds origin and size: {left 10, top 20, right 40, bottom 60}
// becomes x 10, y 20, width 30, height 40.
QRect qrect(const FpADMRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
// The colour's components are taken as 16-bit channels by QColor::fromRgba64.
QColor qcolor(const FpADMRGBColor& c) { return QColor::fromRgba64(c.red, c.green, c.blue); }

// Writes text as local 8-bit bytes, cut to capacity-1 bytes and terminated whenever it writes:
// capacity 4 with "hello" yields "hel". A null buffer or a capacity of zero or less writes
// nothing.
void copyText(const QString& text, char* out, int32_t capacity)
{
    if (!out || capacity <= 0)
        return;
    const QByteArray bytes = text.toLocal8Bit();
    const int n = std::min<int>(static_cast<int>(bytes.size()), capacity - 1);
    std::memcpy(out, bytes.constData(), static_cast<std::size_t>(n));
    out[n] = 0;
}

// Calls the item's notify proc with a notifier that lives only for the call; nothing happens while
// quiet is set or no proc is installed.
void notify(Item* item, const char* type)
{
    if (item->quiet || !item->notify)
        return;
    Notifier n{item, type};
    item->notify(ref(item), reinterpret_cast<FpADMNotifierRef>(&n));
}

// Returns the process's application, creating one on first use. argc and argv are static because
// QApplication keeps references to them for its lifetime; if only a QCoreApplication exists,
// qobject_cast yields null and callers give up.
QApplication* application()
{
    static int argc = 1;
    static char name[] = "orvo";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication* running = QCoreApplication::instance())
        return qobject_cast<QApplication*>(running);
    return new QApplication(argc, argv);  // kept until the process ends
}

// ---- user items ----

class UserWidget final : public QWidget {
public:
    // Mouse tracking delivers moves with no button held, which track reports as kFpADMMouseMove.
    UserWidget(QWidget* parent, Item& item) : QWidget(parent), item_(item) { setMouseTracking(true); }

protected:
    // The Drawer lives on this stack frame and sits in gPorts exactly while the draw proc runs, so
    // qtDisplay works only from inside it; bounds are the widget's size at origin 0,0 and the
    // colour starts black each paint.
    void paintEvent(QPaintEvent*) override
    {
        if (!item_.draw)
            return;
        QPainter painter(this);
        Drawer drawer{&painter, {0, 0, width(), height()}, Qt::black};
        gPorts.insert(&drawer);
        item_.draw(ref(&item_), reinterpret_cast<FpADMDrawerRef>(&drawer));
        gPorts.erase(&drawer);
    }
    void mousePressEvent(QMouseEvent* e) override { track(kFpADMButtonDown, e); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // A move with the left button held is a drag; any other move is a plain move.
        track(e->buttons() & Qt::LeftButton ? kFpADMMouseDrag : kFpADMMouseMove, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { track(kFpADMButtonUp, e); }

private:
    void track(int32_t action, QMouseEvent* e)
    {
        // The position is in widget coordinates, truncated to whole pixels.
        const QPoint p = e->position().toPoint();
        Tracker t{action, {p.x(), p.y()}};
        if (item_.track)
            item_.track(ref(&item_), reinterpret_cast<FpADMTrackerRef>(&t));
    }
    Item& item_;
};

// ---- item creation ----

void syncSlider(Item* item)
{
    // Pushes value, minimum and maximum into the QSlider with quiet set, so a valueChanged emitted
    // by setRange or setValue does not reach the plug-in as a user change.
    auto* slider = static_cast<QSlider*>(item->widget);
    item->quiet = true;
    // Values out of the int range (or not numbers) sit at the nearest end.
    auto position = [](double v) { return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -2e9, 2e9)); };
    // Float ranges use positions 0..kFloatSteps rounded to nearest: value 0.25 in 0..1 gives
    // 0.25*1000+0.5 = 250.5, position 250. A zero or inverted span puts the slider at 0.
    if (item->floatRange) {
        slider->setRange(0, kFloatSteps);
        const double span = item->maximum - item->minimum;
        slider->setValue(span > 0 ? position((item->value - item->minimum) / span * kFloatSteps + 0.5) : 0);
    } else {
        // Int ranges map one to one; the clamp inside position keeps the cast from overflowing.
        slider->setRange(position(item->minimum), position(item->maximum));
        slider->setValue(position(item->value));
    }
    item->quiet = false;
}

// Builds the Qt widget for an item type and wires its user signals to notify; an unknown type
// gives null, which item creation turns into a null item ref.
QWidget* makeWidget(Item* item, QWidget* parent)
{
    const std::string& t = item->type;
    if (t == kFpADMTextPushButtonType || t == kFpADMPicturePushButtonType) {
        auto* b = new QPushButton(parent);
        // Without auto-default a focused button does not become the Return button; only the
        // default-item call marks one.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, [item] { notify(item, kFpADMUserChangedNotifier); });
        return b;
    }
    if (t == kFpADMTextCheckBoxType || t == kFpADMPictureCheckBoxType) {
        auto* b = new QCheckBox(parent);
        QObject::connect(b, &QCheckBox::clicked, [item] { notify(item, kFpADMUserChangedNotifier); });
        return b;
    }
    if (t == kFpADMTextRadioButtonType || t == kFpADMPictureRadioButtonType) {
        auto* b = new QRadioButton(parent);
        // Each radio button stands alone, since Qt would otherwise uncheck the other radio buttons
        // in the same parent by itself.
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, [item] { notify(item, kFpADMUserChangedNotifier); });
        return b;
    }
    if (t == kFpADMTextEditType) {
        auto* e = new QLineEdit(parent);
        // editingFinished fires on Return and on losing focus; the modified flag, cleared here,
        // makes the plug-in hear of a change once per edit and not at all when the text is
        // untouched.
        QObject::connect(e, &QLineEdit::editingFinished, [item, e] {
            if (!e->isModified())
                return;
            e->setModified(false);
            notify(item, kFpADMUserChangedNotifier);
        });
        return e;
    }
    if (t == kFpADMTextStaticType || t == kFpADMTextStaticMultiLineType) {
        auto* l = new QLabel(parent);
        if (t == kFpADMTextStaticMultiLineType) {
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        }
        return l;
    }
    if (t == kFpADMSliderType) {
        auto* s = new QSlider(Qt::Horizontal, parent);
        // Converts a position back to the stored value: position 250 of a 0..1 float range gives 0
        // + 1*250/1000 = 0.25. Moves made by syncSlider return early because it sets quiet.
        QObject::connect(s, &QSlider::valueChanged, [item](int position) {
            if (item->quiet)
                return;
            item->value = item->floatRange
                              ? item->minimum + (item->maximum - item->minimum) * position / kFloatSteps
                              : position;
            notify(item, kFpADMUserChangedNotifier);
        });
        return s;
    }
    if (t == kFpADMPopupListType) {
        auto* c = new QComboBox(parent);
        // activated fires for user choices only, not for setCurrentIndex, so here the list's
        // active index follows the user while the Entry suite sets it otherwise.
        QObject::connect(c, &QComboBox::activated, [item](int index) {
            item->list.active = index;
            notify(item, kFpADMUserChangedNotifier);
        });
        return c;
    }
    if (t == kFpADMItemGroupType) {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::StyledPanel);
        return f;
    }
    if (t == kFpADMUserType)
        return new UserWidget(parent, *item);
    return nullptr;
}

// Text of the three text-bearing widget kinds; sliders, popups, frames and user items read back as
// empty.
QString textOf(const Item* item)
{
    if (auto* b = qobject_cast<QAbstractButton*>(item->widget))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(item->widget))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(item->widget))
        return l->text();
    return {};
}

// ---- Basic suite ----

QString qtFilter(const FpADMFileFilter* filters, int32_t count)
{
    // Each filter becomes "description (patterns)" with ';' turned into spaces, joined by ";;":
    // {"Images", "*.png;*.jpg"} gives "Images (*.png *.jpg)". A null pattern stands for "*", a
    // null description for an empty one.
    QStringList rows;
    for (int32_t i = 0; i < count; ++i) {
        QString patterns = QString::fromLocal8Bit(filters[i].patterns ? filters[i].patterns : "*");
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        rows << QString::fromLocal8Bit(filters[i].description ? filters[i].description : "") + QStringLiteral(" (") +
                    patterns + QStringLiteral(")");
    }
    return rows.join(QStringLiteral(";;"));
}

uint8_t fileDialog(bool save, const char* caption, const FpADMFileFilter* filters, int32_t count, const char* start,
                   char* path, int32_t capacity)
{
    if (!application())
        return 0;
    const QString c = QString::fromLocal8Bit(caption ? caption : ""), s = QString::fromLocal8Bit(start ? start : "");
    // The active modal dialog, when a run is in progress, parents the chooser so it stays above
    // that dialog.
    QWidget* parent = QApplication::activeModalWidget();
    const QString chosen = save ? QFileDialog::getSaveFileName(parent, c, s, qtFilter(filters, count))
                                : QFileDialog::getOpenFileName(parent, c, s, qtFilter(filters, count));
    // A path that does not fit is not handed out half.
    if (chosen.isEmpty() || chosen.toLocal8Bit().size() >= capacity)
        return 0;
    // The size check above guarantees the whole path fits here.
    copyText(chosen, path, capacity);
    return 1;
}

// The four lambdas choose a file to open, choose one to save, show a warning and pick a colour;
// each returns 0 or does nothing when no QApplication is available.
const FpADMBasicSuite5 kBasic = {
    [](const char* caption, const FpADMFileFilter* f, int32_t n, const char* start, char* path, int32_t cap) {
        return fileDialog(false, caption, f, n, start, path, cap);
    },
    [](const char* caption, const FpADMFileFilter* f, int32_t n, const char* start, char* path, int32_t cap) {
        return fileDialog(true, caption, f, n, start, path, cap);
    },
    [](const char* text) {
        if (application())
            QMessageBox::warning(QApplication::activeModalWidget(), QString(), QString::fromLocal8Bit(text ? text : ""));
    },
    [](const char* caption, FpADMRGBColor* color) -> uint8_t {
        if (!application() || !color)
            return 0;
        const QColor chosen = QColorDialog::getColor(qcolor(*color), QApplication::activeModalWidget(),
                                                     QString::fromLocal8Bit(caption ? caption : ""));
        // QColorDialog returns an invalid colour on cancel; a valid one is written back as 16-bit
        // channels.
        if (!chosen.isValid())
            return 0;
        const QRgba64 c = chosen.rgba64();
        *color = {c.red(), c.green(), c.blue()};
        return 1;
    },
};

// ---- Dialog suite ----

const FpADMDialogSuite5 kDialog = {
    [](const char* name, FpADMDialogInitProc init, FpADMUserData data) -> int32_t {
        // No application or no init proc gives -1 without showing anything.
        if (!application() || !init)
            return -1;
        Dialog d;
        d.userData = data;
        // Declared after d, so it is destroyed first, deleting its child item widgets before d's
        // Items go away.
        std::unique_ptr<ModalDialog> widget = std::make_unique<ModalDialog>(d);
        d.widget = widget.get();
        widget->setModal(true);
        widget->setWindowTitle(QString::fromLocal8Bit(name ? name : ""));
        // A nonzero init result abandons the run with -1; the dialog is never shown.
        if (init(reinterpret_cast<FpADMDialogRef>(&d)) != 0)
            return -1;
        // The zero-delay timer fires once exec's event loop is running, so the watcher sees the
        // dialog already shown.
        if (gWatcher)
            QTimer::singleShot(0, widget.get(), [w = widget.get()] { gWatcher(w); });
        // The program asking the run to stop (Ctrl-C) closes the dialog as its close box would.
        QTimer abortPoll;
        QObject::connect(&abortPoll, &QTimer::timeout, widget.get(), [w = widget.get()] {
            const HostSession* session = HostSession::current();
            if (session && session->options().abort && session->options().abort())
                w->reject();
        });
        // Polled every 100 ms; rejecting goes through ModalDialog::reject and so yields the cancel
        // item.
        abortPoll.start(100);
        widget->exec();
        // The id stored by an end call or reject, else the cancel item.
        return d.ended ? d.result : d.cancelItem;
    },
    [](FpADMDialogRef d) { return D(d)->userData; },
    [](FpADMDialogRef d, const char* text) { D(d)->widget->setWindowTitle(QString::fromLocal8Bit(text ? text : "")); },
    [](FpADMDialogRef d, const FpADMRect* r) { D(d)->widget->setFixedSize(r->right - r->left, r->bottom - r->top); },
    [](FpADMDialogRef d, FpADMRect* r) { *r = {0, 0, D(d)->widget->width(), D(d)->widget->height()}; },
    [](FpADMDialogRef d, int32_t id) {
        // Only push buttons carry Qt's default mark; buttons whose id matches get it and all
        // others lose it.
        D(d)->defaultItem = id;
        for (auto& item : D(d)->items)
            if (auto* b = qobject_cast<QPushButton*>(item->widget))
                b->setDefault(item->id == id);
    },
    [](FpADMDialogRef d, int32_t id) { D(d)->cancelItem = id; },
    [](FpADMDialogRef d, int32_t id) -> FpADMItemRef {
        // Linear search; when ids repeat, the first item created wins.
        for (auto& item : D(d)->items)
            if (item->id == id)
                return ref(item.get());
        return nullptr;
    },
    [](FpADMDialogRef d, int32_t id, uint8_t) {
        // Stores the id as the result and leaves exec; the flag argument is ignored.
        D(d)->ended = true;
        D(d)->result = id;
        D(d)->widget->done(0);
    },
};

// ---- Item suite ----

const FpADMItemSuite5 kItem = {
    [](FpADMDialogRef d, int32_t id, const char* type, const FpADMRect* rect, int32_t) -> FpADMItemRef {
        // The widget is parented to the dialog and placed at rect. An unknown type returns null
        // and the Item is freed, so the dialog never lists it. The list's owner points back at the
        // Item so list calls can find its combo box.
        auto item = std::make_unique<Item>();
        item->dialog = D(d);
        item->id = id;
        item->type = type ? type : "";
        item->list.owner = item.get();
        item->widget = makeWidget(item.get(), D(d)->widget);
        if (!item->widget)
            return nullptr;
        item->widget->setGeometry(qrect(*rect));
        Item* raw = item.get();
        D(d)->items.push_back(std::move(item));
        return ref(raw);
    },
    [](FpADMItemRef i) { return reinterpret_cast<FpADMDialogRef>(I(i)->dialog); },
    [](FpADMItemRef i) { return I(i)->id; },
    [](FpADMItemRef i, FpADMRect* r) {
        // Converts geometry back to edges; right and bottom are left plus width and top plus
        // height, matching qrect.
        const QRect g = I(i)->widget->geometry();
        *r = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    },
    [](FpADMItemRef i, FpADMUserData data) { I(i)->userData = data; },
    [](FpADMItemRef i) { return I(i)->userData; },
    [](FpADMItemRef i, const char* text) {
        const QString t = QString::fromLocal8Bit(text ? text : "");
        QWidget* w = I(i)->widget;
        // quiet brackets the change so any signal it triggers does not notify the plug-in.
        I(i)->quiet = true;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(t);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(t);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(t);
        I(i)->quiet = false;
    },
    [](FpADMItemRef i, char* text, int32_t capacity) { copyText(textOf(I(i)), text, capacity); },
    [](FpADMItemRef i, int32_t length) {
        // Only line edits take a limit, and it is at least one character.
        if (auto* e = qobject_cast<QLineEdit*>(I(i)->widget))
            e->setMaxLength(std::max(length, 1));
    },
    [](FpADMItemRef, int32_t) {},  // units: the edits show plain numbers
    [](FpADMItemRef i, int32_t v) {
        // The value is stored for every type but only sliders show it; the int getter truncates it
        // toward zero.
        I(i)->value = v;
        if (I(i)->type == kFpADMSliderType)
            syncSlider(I(i));
    },
    [](FpADMItemRef i) { return static_cast<int32_t>(I(i)->value); },
    [](FpADMItemRef i, int32_t v) {
        I(i)->minimum = v;
        // Int bounds switch the slider to one-to-one positions and the float bound setters below
        // switch it to the 0..kFloatSteps scale, so the last bound set decides the mapping.
        I(i)->floatRange = false;
        if (I(i)->type == kFpADMSliderType)
            syncSlider(I(i));
    },
    [](FpADMItemRef i, int32_t v) {
        I(i)->maximum = v;
        I(i)->floatRange = false;
        if (I(i)->type == kFpADMSliderType)
            syncSlider(I(i));
    },
    [](FpADMItemRef i, float v) {
        I(i)->value = v;
        if (I(i)->type == kFpADMSliderType)
            syncSlider(I(i));
    },
    [](FpADMItemRef i) { return static_cast<float>(I(i)->value); },
    [](FpADMItemRef i, float v) {
        I(i)->minimum = v;
        I(i)->floatRange = true;
        if (I(i)->type == kFpADMSliderType)
            syncSlider(I(i));
    },
    [](FpADMItemRef i, float v) {
        I(i)->maximum = v;
        I(i)->floatRange = true;
        if (I(i)->type == kFpADMSliderType)
            syncSlider(I(i));
    },
    [](FpADMItemRef i, uint8_t v) {
        if (auto* b = qobject_cast<QAbstractButton*>(I(i)->widget)) {
            // Any button, a push button included, becomes checkable once the plug-in sets it.
            b->setCheckable(true);
            b->setChecked(v != 0);
        }
    },
    [](FpADMItemRef i) -> uint8_t {
        auto* b = qobject_cast<QAbstractButton*>(I(i)->widget);
        return b && b->isChecked() ? 1 : 0;
    },
    [](FpADMItemRef i, uint8_t on) { I(i)->widget->setEnabled(on != 0); },
    [](FpADMItemRef i) -> uint8_t { return I(i)->widget->isEnabled() ? 1 : 0; },
    [](FpADMItemRef i, uint8_t on) { I(i)->widget->setHidden(on == 0); },
    [](FpADMItemRef i) -> uint8_t { return I(i)->widget->isHidden() ? 0 : 1; },
    [](FpADMItemRef i, int32_t cursor) {
        // Unknown cursor constants fall back to the arrow.
        I(i)->widget->setCursor(cursor == kFpADMCrossCursor  ? Qt::CrossCursor
                                : cursor == kFpADMHandCursor ? Qt::OpenHandCursor
                                                             : Qt::ArrowCursor);
    },
    [](FpADMItemRef i) { I(i)->widget->update(); },
    [](FpADMItemRef i, FpADMItemNotifyProc proc) { I(i)->notify = proc; },
    [](FpADMItemRef i, FpADMItemDrawProc proc) { I(i)->draw = proc; },
    [](FpADMItemRef i, FpADMItemTrackProc proc) { I(i)->track = proc; },
    [](FpADMItemRef, FpADMNotifierRef) {},
    [](FpADMItemRef, FpADMDrawerRef) {},
    [](FpADMItemRef, FpADMTrackerRef) -> uint8_t { return 0; },
    [](FpADMItemRef i) { return reinterpret_cast<FpADMListRef>(&I(i)->list); },
};

const FpADMNotifierSuite2 kNotifier = {
    [](FpADMNotifierRef n) { return ref(reinterpret_cast<Notifier*>(n)->item); },
    [](FpADMNotifierRef n, const char* type) -> uint8_t {
        // A null type never matches.
        return type && std::strcmp(reinterpret_cast<Notifier*>(n)->type, type) == 0 ? 1 : 0;
    },
};

const FpADMTrackerSuite1 kTracker = {
    [](FpADMTrackerRef t) { return reinterpret_cast<Tracker*>(t)->action; },
    [](FpADMTrackerRef t, FpADMPoint* at) { *at = reinterpret_cast<Tracker*>(t)->at; },
};

// ---- lists ----

// The popup holding a list.
Item* itemOf(const EntryList* list) { return static_cast<Item*>(list->owner); }
// Null when the list's item is not a popup, so list calls then work on the EntryList alone.
QComboBox* comboOf(const EntryList* list) { return qobject_cast<QComboBox*>(itemOf(list)->widget); }

const FpADMEntrySuite4 kEntry = {
    [](FpADMEntryRef e) { return E(e)->owner->indexOf(E(e)); },
    [](FpADMEntryRef e, uint8_t on) {
        // Selecting sets the list's active index and the combo's current index together; passing
        // off does nothing, so an entry cannot be deselected this way.
        EntryList* list = E(e)->owner;
        if (!on)
            return;
        list->active = list->indexOf(E(e));
        if (QComboBox* c = comboOf(list)) {
            itemOf(list)->quiet = true;
            c->setCurrentIndex(list->active);
            itemOf(list)->quiet = false;
        }
    },
    [](FpADMEntryRef e) -> uint8_t { return E(e)->owner->selected() == E(e) ? 1 : 0; },
};

const FpADMListSuite2 kList = {
    [](FpADMListRef l, int32_t index) {
        Entry* entry = L(l)->insert(index);
        // The combo row goes at the entry's clamped position, keeping list and combo in step:
        // inserting at 99 into 3 entries lands at index 3 in both.
        if (QComboBox* c = comboOf(L(l)))
            c->insertItem(L(l)->indexOf(entry), QString());
        return ref(entry);
    },
    [](FpADMListRef l, int32_t index) {
        // The combo row is removed only when the EntryList accepted the index, so both keep the
        // same length.
        if (L(l)->remove(index))
            if (QComboBox* c = comboOf(L(l)))
                c->removeItem(index);
    },
    [](FpADMListRef l) { return L(l)->size(); },
    [](FpADMListRef l, int32_t index) { return ref(L(l)->at(index)); },
    [](FpADMListRef l) { return ref(L(l)->selected()); },
};

const FpADMListEntrySuite2 kListEntry = {
    [](FpADMEntryRef e, const char* text) {
        // A null text is stored as empty; the combo row at the entry's current index shows it.
        E(e)->text = text ? text : "";
        if (QComboBox* c = comboOf(E(e)->owner))
            c->setItemText(E(e)->owner->indexOf(E(e)), QString::fromLocal8Bit(E(e)->text.c_str()));
    },
    [](FpADMEntryRef e, char* text, int32_t capacity) {
        copyText(QString::fromLocal8Bit(E(e)->text.c_str()), text, capacity);
    },
};

// ---- drawing ----

struct Image {
    // A 32-bit RGB buffer that the plug-in writes through the bits pointer, stepping rows by the
    // row bytes the suite reports.
    QImage pixels;
};

// The port handed out is the drawer ref itself, which qtDisplay checks against gPorts.
const FpADMDrawerSuite3 kDrawer = {
    [](FpADMDrawerRef d) -> void* { return d; },
    [](FpADMDrawerRef d, FpADMRect* r) { *r = W(d)->bounds; },
    [](FpADMDrawerRef d, const FpADMRGBColor* c) { W(d)->color = qcolor(*c); },
    [](FpADMDrawerRef d, const FpADMRect* r) {
        // Empty rects draw nothing. Qt's outline spans one pixel beyond width and height, so the
        // minus one keeps it inside the exclusive right and bottom: {0,0,10,10} outlines pixels 0
        // through 9.
        if (r->right <= r->left || r->bottom <= r->top)
            return;
        W(d)->painter->setPen(W(d)->color);
        W(d)->painter->setBrush(Qt::NoBrush);
        W(d)->painter->drawRect(r->left, r->top, r->right - r->left - 1, r->bottom - r->top - 1);
    },
    [](FpADMDrawerRef d, const FpADMRect* r) { W(d)->painter->fillRect(qrect(*r), W(d)->color); },
    [](FpADMDrawerRef d, const FpADMPoint* a, const FpADMPoint* b) {
        W(d)->painter->setPen(W(d)->color);
        W(d)->painter->drawLine(a->h, a->v, b->h, b->v);
    },
    [](FpADMDrawerRef d, FpADMImageRef image, const FpADMPoint* at) {
        if (image)
            W(d)->painter->drawImage(QPoint(at->h, at->v), reinterpret_cast<Image*>(image)->pixels);
    },
};

const FpADMImageSuite1 kImage = {
    [](int32_t width, int32_t height) -> FpADMImageRef {
        // Each side must be 1..16384 pixels, otherwise the ref is null; new images start black.
        if (width <= 0 || height <= 0 || width > 1 << 14 || height > 1 << 14)
            return nullptr;
        auto* image = new Image{QImage(width, height, QImage::Format_RGB32)};
        image->pixels.fill(Qt::black);
        return reinterpret_cast<FpADMImageRef>(image);
    },
    [](FpADMImageRef i) { delete reinterpret_cast<Image*>(i); },
    [](FpADMImageRef i) { return reinterpret_cast<Image*>(i)->pixels.bits(); },
    [](FpADMImageRef) {},
    [](FpADMImageRef i) { return static_cast<int32_t>(reinterpret_cast<Image*>(i)->pixels.bytesPerLine()); },
};

// Runs during static initialisation, so linking this file in installs the Qt window system without
// an explicit call.
[[maybe_unused]] const bool installed = [] {
    installQtWindowSystem();
    return true;
}();

} // namespace

const void* qtSuite(const std::string& name, int32_t version)
{
    // Name and version are looked up among these ten tables.
    static const FpADMSuites suites = {&kBasic, &kDialog,  &kItem, &kNotifier, &kTracker,
                                       &kEntry, &kList,   &kListEntry, &kDrawer, &kImage};
    return fpADMSuiteNamed(&suites, name.c_str(), version);
}

int16_t qtDisplay(const FpPixelMap* source, const FpRect32* rect, int32_t row, int32_t column, void* port)
{
    // The port must be a Drawer in gPorts, that is, one from a draw in progress; anything else, a
    // null map or an empty rect is refused.
    const auto* drawer = static_cast<const Drawer*>(port);
    if (!gPorts.count(drawer) || !source || !rect)
        return kFpBadParametersErr;
    const int32_t width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return kFpBadParametersErr;
    const bool wide = source->imageMode == kFpModeRGB48;
    QImage image(width, height, QImage::Format_RGB32);
    const auto* base = static_cast<const uint8_t*>(source->baseAddr);
    for (int32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            // rect is in the map's coordinates and bounds gives the map's origin: with bounds.top
            // 0 and rect.top 10, output row 0 reads source row 10. Channel c sits c*planeBytes
            // after the pixel's first byte.
            const uint8_t* p = base + static_cast<std::ptrdiff_t>(y + rect->top - source->bounds.top) * source->rowBytes +
                               static_cast<std::ptrdiff_t>(x + rect->left - source->bounds.left) * source->colBytes;
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const uint8_t* s = p + c * source->planeBytes;
                // 16-bit channels scale from 0..32768 to 0..255 with rounding: 32768 gives
                // (32768*255+16384)/32768 = 255, and 16384 gives 128.
                rgb[c] = wide ? (*reinterpret_cast<const uint16_t*>(s) * 255 + 16384) / 32768 : *s;
            }
            out[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    // column is the x and row the y on the item's painter.
    drawer->painter->drawImage(QPoint(column, row), image);
    return kFpNoErr;
}

void installQtWindowSystem()
{
    installWindowSystem(qtSuite, qtDisplay);
}

void setModalWatcher(std::function<void(void*)> watcher)
{
    gWatcher = std::move(watcher);
}

} // namespace orvo::adm
