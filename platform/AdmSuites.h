/* The host's dialog-manager suites, acquired through the SP basic suite by name and version: the
 * operations a plug-in needs to build a modal dialog of items (buttons, edits, sliders, popup
 * lists, texts, custom-drawn user items), to follow its notifications and mouse tracking, and to
 * draw into user items. Plain C-compatible function tables, like platform/Suites.h.
 *
 * Coordinates are pixels, local to the dialog (items) or to the item (drawers, trackers). Texts
 * are NUL-terminated; a getter writes at most capacity bytes including the NUL. */
#ifndef ORVO_PLATFORM_ADM_SUITES_H
#define ORVO_PLATFORM_ADM_SUITES_H

#include "platform/FilterRecord.h"

#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FpADMDialogOpaque* FpADMDialogRef;
typedef struct FpADMItemOpaque* FpADMItemRef;
typedef struct FpADMListOpaque* FpADMListRef;
typedef struct FpADMEntryOpaque* FpADMEntryRef;
typedef struct FpADMNotifierOpaque* FpADMNotifierRef;
typedef struct FpADMTrackerOpaque* FpADMTrackerRef;
typedef struct FpADMDrawerOpaque* FpADMDrawerRef;
typedef struct FpADMImageOpaque* FpADMImageRef;
typedef void* FpADMUserData;

typedef struct FpADMRect { int32_t left; int32_t top; int32_t right; int32_t bottom; } FpADMRect;
typedef struct FpADMPoint { int32_t h; int32_t v; } FpADMPoint;
typedef struct FpADMRGBColor { uint16_t red; uint16_t green; uint16_t blue; } FpADMRGBColor;

/* One row of a file chooser's type list: its description and its patterns ("*.jpg;*.png"). */
typedef struct FpADMFileFilter { const char* description; const char* patterns; } FpADMFileFilter;

/* Item type names. */
#define kFpADMTextPushButtonType "ADM Text Push Button Type"
#define kFpADMTextCheckBoxType "ADM Text Check Box Type"
#define kFpADMTextRadioButtonType "ADM Text Radio Button Type"
#define kFpADMPicturePushButtonType "ADM Picture Push Button Type"
#define kFpADMPictureCheckBoxType "ADM Picture Check Box Button Type"
#define kFpADMPictureRadioButtonType "ADM Picture Radio Button Type"
#define kFpADMTextEditType "ADM Text Edit Type"
#define kFpADMTextStaticType "ADM Text Static Type"
#define kFpADMTextStaticMultiLineType "ADM Text Static Multi Line Type"
#define kFpADMSliderType "ADM Slider Type"
#define kFpADMPopupListType "ADM Popup List Type"
#define kFpADMItemGroupType "ADM Item Group Type"
#define kFpADMUserType "ADM User Type"

/* Notifier type names. */
#define kFpADMUserChangedNotifier "ADM User Changed Notifier"
#define kFpADMEntryTextChangedNotifier "ADM Entry Text Changed Notifier"
#define kFpADMActivateWindowNotifier "ADM Activate Window Notifier"
#define kFpADMDeactivateWindowNotifier "ADM Deactivate Window Notifier"
#define kFpADMCloseHitNotifier "ADM Close Hit Notifier"

/* Units of numeric edits. */
enum { kFpADMNoUnits = 0, kFpADMPercentUnits = 6, kFpADMDegreeUnits = 7 };

/* Tracker actions. */
enum {
    kFpADMMouseMove = 0,     /* moving with no button down */
    kFpADMButtonDown = 1,
    kFpADMMouseDrag = 2,     /* moving with the button down */
    kFpADMButtonUp = 3
};

/* Cursors of user items. */
enum { kFpADMArrowCursor = 0, kFpADMCrossCursor = 1, kFpADMHandCursor = 2 };

/* The dialog's and items' handlers. The init procedure builds the items of a modal dialog before it
 * is shown; a nonzero result ends the dialog at once (modal then returns -1). */
typedef int32_t (*FpADMDialogInitProc)(FpADMDialogRef dialog);
typedef void (*FpADMItemNotifyProc)(FpADMItemRef item, FpADMNotifierRef notifier);
typedef void (*FpADMItemDrawProc)(FpADMItemRef item, FpADMDrawerRef drawer);
/* Returns 1 when the item handled the mouse action (no default handling follows). */
typedef uint8_t (*FpADMItemTrackProc)(FpADMItemRef item, FpADMTrackerRef tracker);

/* ---- "ADM Basic Suite" 5 ------------------------------------------------------------------- */
#define kFpADMBasicSuite "ADM Basic Suite"
#define kFpADMBasicSuiteVersion 5

typedef struct FpADMBasicSuite5 {
    /* Modal file choosers: 1 when the user chose a file, whose full path is then in path. */
    uint8_t (*standardGetFileDialog)(const char* caption, const FpADMFileFilter* filters,
                                     int32_t filterCount, const char* startFolder, char* path,
                                     int32_t capacity);
    uint8_t (*standardPutFileDialog)(const char* caption, const FpADMFileFilter* filters,
                                     int32_t filterCount, const char* startFolder, char* path,
                                     int32_t capacity);
    /* A modal alert with the text and an OK button. */
    void (*errorAlert)(const char* text);
    /* The color picker, starting at *color: 1 when the user accepted, *color then the new one. */
    uint8_t (*chooseColor)(const char* caption, FpADMRGBColor* color);
} FpADMBasicSuite5;

/* ---- "ADM Dialog Suite" 5 ------------------------------------------------------------------ */
#define kFpADMDialogSuite "ADM Dialog Suite"
#define kFpADMDialogSuiteVersion 5

typedef struct FpADMDialogSuite5 {
    /* Creates a modal dialog, calls init to build it, runs it and destroys it: the ID of the item
     * that dismissed it (the cancel item's for the close box), or -1 when it could not run. */
    int32_t (*modal)(const char* name, FpADMDialogInitProc init, FpADMUserData userData);
    FpADMUserData (*getUserData)(FpADMDialogRef dialog);
    void (*setText)(FpADMDialogRef dialog, const char* text);
    void (*setLocalRect)(FpADMDialogRef dialog, const FpADMRect* rect);
    void (*getLocalRect)(FpADMDialogRef dialog, FpADMRect* rect);
    void (*setDefaultItemID)(FpADMDialogRef dialog, int32_t itemID);
    void (*setCancelItemID)(FpADMDialogRef dialog, int32_t itemID);
    /* The item created with that ID, or null. */
    FpADMItemRef (*getItem)(FpADMDialogRef dialog, int32_t itemID);
    /* Ends the modal run: modal returns itemID. */
    void (*endModal)(FpADMDialogRef dialog, int32_t itemID, uint8_t cancelled);
} FpADMDialogSuite5;

/* ---- "ADM Item Suite" 5 -------------------------------------------------------------------- */
#define kFpADMItemSuite "ADM Item Suite"
#define kFpADMItemSuiteVersion 5

typedef struct FpADMItemSuite5 {
    /* A new item of the named type in rect; style picks a variant of the type (buttons: 0 push,
     * 1 check box, 2 radio button). Null for an unknown type. Items live as long as the dialog. */
    FpADMItemRef (*create)(FpADMDialogRef dialog, int32_t itemID, const char* itemType,
                           const FpADMRect* rect, int32_t style);
    FpADMDialogRef (*getDialog)(FpADMItemRef item);
    int32_t (*getID)(FpADMItemRef item);
    void (*getLocalRect)(FpADMItemRef item, FpADMRect* rect);
    void (*setUserData)(FpADMItemRef item, FpADMUserData data);
    FpADMUserData (*getUserData)(FpADMItemRef item);

    void (*setText)(FpADMItemRef item, const char* text);
    void (*getText)(FpADMItemRef item, char* text, int32_t capacity);
    void (*setMaxTextLength)(FpADMItemRef item, int32_t length);
    void (*setUnits)(FpADMItemRef item, int32_t units);

    void (*setIntValue)(FpADMItemRef item, int32_t value);
    int32_t (*getIntValue)(FpADMItemRef item);
    void (*setMinIntValue)(FpADMItemRef item, int32_t value);
    void (*setMaxIntValue)(FpADMItemRef item, int32_t value);
    void (*setFloatValue)(FpADMItemRef item, float value);
    float (*getFloatValue)(FpADMItemRef item);
    void (*setMinFloatValue)(FpADMItemRef item, float value);
    void (*setMaxFloatValue)(FpADMItemRef item, float value);
    void (*setBooleanValue)(FpADMItemRef item, uint8_t value);
    uint8_t (*getBooleanValue)(FpADMItemRef item);

    void (*enable)(FpADMItemRef item, uint8_t enabled);
    uint8_t (*isEnabled)(FpADMItemRef item);
    void (*show)(FpADMItemRef item, uint8_t shown);
    uint8_t (*isVisible)(FpADMItemRef item);
    void (*setCursorID)(FpADMItemRef item, int32_t cursor);
    /* Asks for the item to be drawn again. */
    void (*invalidate)(FpADMItemRef item);

    void (*setNotifyProc)(FpADMItemRef item, FpADMItemNotifyProc proc);
    void (*setDrawProc)(FpADMItemRef item, FpADMItemDrawProc proc);
    void (*setTrackProc)(FpADMItemRef item, FpADMItemTrackProc proc);
    /* The host's own handling, for handlers that chain to it. */
    void (*defaultNotify)(FpADMItemRef item, FpADMNotifierRef notifier);
    void (*defaultDraw)(FpADMItemRef item, FpADMDrawerRef drawer);
    uint8_t (*defaultTrack)(FpADMItemRef item, FpADMTrackerRef tracker);

    /* The entries of a popup list item. */
    FpADMListRef (*getList)(FpADMItemRef item);
} FpADMItemSuite5;

/* ---- "ADM Notifier Suite" 2 ---------------------------------------------------------------- */
#define kFpADMNotifierSuite "ADM Notifier Suite"
#define kFpADMNotifierSuiteVersion 2

typedef struct FpADMNotifierSuite2 {
    FpADMItemRef (*getItem)(FpADMNotifierRef notifier);
    uint8_t (*isNotifierType)(FpADMNotifierRef notifier, const char* notifierType);
} FpADMNotifierSuite2;

/* ---- "ADM Tracker Suite" 1 ----------------------------------------------------------------- */
#define kFpADMTrackerSuite "ADM Tracker Suite"
#define kFpADMTrackerSuiteVersion 1

typedef struct FpADMTrackerSuite1 {
    int32_t (*getAction)(FpADMTrackerRef tracker);       /* kFpADMMouseMove ... kFpADMButtonUp */
    void (*getPoint)(FpADMTrackerRef tracker, FpADMPoint* point); /* item coordinates */
} FpADMTrackerSuite1;

/* ---- "ADM Entry Suite" 4 ------------------------------------------------------------------- */
#define kFpADMEntrySuite "ADM Entry Suite"
#define kFpADMEntrySuiteVersion 4

typedef struct FpADMEntrySuite4 {
    int32_t (*getIndex)(FpADMEntryRef entry);
    void (*select)(FpADMEntryRef entry, uint8_t selected);
    uint8_t (*isSelected)(FpADMEntryRef entry);
} FpADMEntrySuite4;

/* ---- "ADM List Suite" 2 -------------------------------------------------------------------- */
#define kFpADMListSuite "ADM List Suite"
#define kFpADMListSuiteVersion 2

typedef struct FpADMListSuite2 {
    /* A new entry inserted before index (at the end when index is the count). */
    FpADMEntryRef (*insertEntry)(FpADMListRef list, int32_t index);
    void (*removeEntry)(FpADMListRef list, int32_t index);
    int32_t (*numberOfEntries)(FpADMListRef list);
    FpADMEntryRef (*indexEntry)(FpADMListRef list, int32_t index);
    /* The selected entry, or null. */
    FpADMEntryRef (*getActiveEntry)(FpADMListRef list);
} FpADMListSuite2;

/* ---- "ADM List Entry Suite" 2 -------------------------------------------------------------- */
#define kFpADMListEntrySuite "ADM List Entry Suite"
#define kFpADMListEntrySuiteVersion 2

typedef struct FpADMListEntrySuite2 {
    void (*setText)(FpADMEntryRef entry, const char* text);
    void (*getText)(FpADMEntryRef entry, char* text, int32_t capacity);
} FpADMListEntrySuite2;

/* ---- "ADM Drawer Suite" 3 ------------------------------------------------------------------ */
#define kFpADMDrawerSuite "ADM Drawer Suite"
#define kFpADMDrawerSuiteVersion 3

typedef struct FpADMDrawerSuite3 {
    /* The platform drawing port, handed to the filter record's displayPixels as its context. */
    void* (*getPortRef)(FpADMDrawerRef drawer);
    void (*getBoundsRect)(FpADMDrawerRef drawer, FpADMRect* rect);
    void (*setRGBColor)(FpADMDrawerRef drawer, const FpADMRGBColor* color);
    /* One-pixel outline just inside rect, and the filled rect, in the current color. */
    void (*frameRect)(FpADMDrawerRef drawer, const FpADMRect* rect);
    void (*fillRect)(FpADMDrawerRef drawer, const FpADMRect* rect);
    void (*drawLine)(FpADMDrawerRef drawer, const FpADMPoint* from, const FpADMPoint* to);
    void (*drawADMImage)(FpADMDrawerRef drawer, FpADMImageRef image, const FpADMPoint* topLeft);
} FpADMDrawerSuite3;

/* ---- "ADM Image Suite" 1 ------------------------------------------------------------------- */
#define kFpADMImageSuite "ADM Image Suite"
#define kFpADMImageSuiteVersion 1

typedef struct FpADMImageSuite1 {
    /* A width x height image of 32-bit pixels (B, G, R, unused in memory order), or null. */
    FpADMImageRef (*create)(int32_t width, int32_t height);
    void (*destroy)(FpADMImageRef image);
    uint8_t* (*beginBaseAddressAccess)(FpADMImageRef image);
    void (*endBaseAddressAccess)(FpADMImageRef image);
    int32_t (*getByteWidth)(FpADMImageRef image);
} FpADMImageSuite1;

/* ---- A host's ten tables ------------------------------------------------------------------ */
typedef struct FpADMSuites {
    const FpADMBasicSuite5* basic;
    const FpADMDialogSuite5* dialog;
    const FpADMItemSuite5* item;
    const FpADMNotifierSuite2* notifier;
    const FpADMTrackerSuite1* tracker;
    const FpADMEntrySuite4* entry;
    const FpADMListSuite2* list;
    const FpADMListEntrySuite2* listEntry;
    const FpADMDrawerSuite3* drawer;
    const FpADMImageSuite1* image;
} FpADMSuites;

/* The table of the suite with that name in exactly that version, or null. */
static inline const void* fpADMSuiteNamed(const FpADMSuites* suites, const char* name, int32_t version)
{
    const struct {
        const char* name;
        int32_t version;
        const void* table;
    } rows[] = {
        {kFpADMBasicSuite, kFpADMBasicSuiteVersion, suites->basic},
        {kFpADMDialogSuite, kFpADMDialogSuiteVersion, suites->dialog},
        {kFpADMItemSuite, kFpADMItemSuiteVersion, suites->item},
        {kFpADMNotifierSuite, kFpADMNotifierSuiteVersion, suites->notifier},
        {kFpADMTrackerSuite, kFpADMTrackerSuiteVersion, suites->tracker},
        {kFpADMEntrySuite, kFpADMEntrySuiteVersion, suites->entry},
        {kFpADMListSuite, kFpADMListSuiteVersion, suites->list},
        {kFpADMListEntrySuite, kFpADMListEntrySuiteVersion, suites->listEntry},
        {kFpADMDrawerSuite, kFpADMDrawerSuiteVersion, suites->drawer},
        {kFpADMImageSuite, kFpADMImageSuiteVersion, suites->image},
    };
    size_t i;
    if (!name)
        return NULL;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        if (version == rows[i].version && strcmp(name, rows[i].name) == 0)
            return rows[i].table;
    return NULL;
}

#ifdef __cplusplus
}
#endif

#endif
