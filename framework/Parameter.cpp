/*
 * Implements the Parameter record's ownership of heap strings, its typed initialisers, its flag
 * setters and its default reset, plus the slider and text mapping for Range records. A record can
 * own two strings: the key while OwnedKey is set, and the path while the kind is ImageFile.
 * copyFrom duplicates both, releaseOwned frees both, and setKind frees the path before the union
 * is reused under another kind. The init functions set the key, label, kind and value union. They
 * leave flags and index as they are, except that initGroupBegin writes GroupState.
 */
#include "framework/Parameter.h"

#include "framework/Numeric.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fx {

namespace {

// Returns a new[] copy that includes the terminator, so every owned string is freed with delete[].
// Null text gives null.
char* heapCopy(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

} // namespace

// raw{} zeroes the union before copyFrom fills it from the other record.
Parameter::Parameter(const Parameter& other) : raw{}
{
    copyFrom(other);
}

Parameter& Parameter::operator=(const Parameter& other)
{
    // A self-assignment would free the owned strings and then copy from the freed ones.
    if (this != &other) {
        releaseOwned();
        copyFrom(other);
    }
    return *this;
}

Parameter::~Parameter()
{
    releaseOwned();
}

void Parameter::copyFrom(const Parameter& other)
{
    key = other.key;
    label = other.label;
    kind = other.kind;
    flags = other.flags;
    index = other.index;
    reserved = other.reserved;
    // The bytewise copy also copies the other record's owned key and path pointers. The two steps
    // below replace them with fresh copies, so no two records share an owned string.
    std::memcpy(raw, other.raw, sizeof raw);
    if (flags & ParamFlag::OwnedKey)
        key = heapCopy(other.key);
    if (kind == ParamKind::ImageFile)
        file.path = heapCopy(other.file.path);
}

void Parameter::releaseOwned()
{
    // Resetting the key and the bit leaves a record that a second release would not free again.
    if (flags & ParamFlag::OwnedKey) {
        delete[] const_cast<char*>(key);
        key = nullptr;
        flags &= ~ParamFlag::OwnedKey;
    }
    if (kind == ParamKind::ImageFile) {
        delete[] file.path;
        file.path = nullptr;
    }
}

void Parameter::setKind(ParamKind k)
{
    // The path lives inside the union, so it must be freed while the kind still says ImageFile.
    // Once the kind changes, neither releaseOwned nor the destructor would free it.
    if (kind == ParamKind::ImageFile) {
        delete[] file.path;
        file.path = nullptr;
    }
    kind = k;
}

void Parameter::initInput(const char* k, const char* l, uint8_t given)
{
    key = k;
    label = l;
    setKind(ParamKind::Input);
    // The image stays null until the render driver puts a tile's input there.
    input = InputValue{nullptr, given, 1};
}

void Parameter::initRange(const char* k, const char* l, double minimum, double maximum,
                          double defaultValue, int32_t decimals)
{
    key = k;
    label = l;
    setKind(ParamKind::Range);
    // The values follow RangeValue's field order: current, minimum, maximum, defaultValue,
    // decimals. current starts at the default.
    range = RangeValue{defaultValue, minimum, maximum, defaultValue, decimals};
}

void Parameter::initBoolean(const char* k, const char* l, bool defaultValue)
{
    key = k;
    label = l;
    setKind(ParamKind::Boolean);
    boolean = BooleanValue{static_cast<uint8_t>(defaultValue), static_cast<uint8_t>(defaultValue)};
}

void Parameter::initList(const char* k, const char* l, const char* const* items, int32_t count,
                         int32_t defaultIndex)
{
    key = k;
    label = l;
    setKind(ParamKind::List);
    // In field order: current, items, count, defaultIndex. The default index is not checked
    // against count.
    list = ListValue{defaultIndex, items, count, defaultIndex};
}

void Parameter::initColor(const char* k, const char* l, const double rgb[3])
{
    key = k;
    label = l;
    setKind(ParamKind::Color);
    for (int i = 0; i < 3; ++i)
        color.current[i] = color.defaultValue[i] = rgb[i];
}

void Parameter::initPoint(const char* k, const char* l, const double xy[2])
{
    key = k;
    label = l;
    setKind(ParamKind::Point);
    for (int i = 0; i < 2; ++i)
        point.current[i] = point.defaultValue[i] = xy[i];
}

void Parameter::initGroupBegin(const char* k, const char* l, bool state)
{
    key = k;
    label = l;
    setKind(ParamKind::GroupBegin);
    // The bit is written directly here, without the Dirty mark that setGroupState adds.
    if (state)
        flags |= ParamFlag::GroupState;
    else
        flags &= ~ParamFlag::GroupState;
}

void Parameter::initGroupEnd()
{
    // A group's end has no key, so declareParameter adds no prefix to it.
    key = nullptr;
    label = nullptr;
    setKind(ParamKind::GroupEnd);
}

void Parameter::initPresetFolder(const char* k, const char* l)
{
    key = k;
    label = l;
    setKind(ParamKind::PresetFolder);
}

void Parameter::initImageFile(const char* k, const char* l, const char* productFolder, const char* folder)
{
    key = k;
    label = l;
    setKind(ParamKind::ImageFile);
    // No path is chosen yet; setImagePath supplies one later. folder and productFolder stay
    // borrowed.
    file = ImageFileValue{folder, productFolder, nullptr};
}

void Parameter::setEnabled(bool on)
{
    // Dirty is raised only by a real change. For example, setEnabled(true) on an enabled record
    // does nothing.
    if (((flags & ParamFlag::Enabled) != 0) == on)
        return;
    // Once the bit is known to differ, XOR flips it.
    flags ^= ParamFlag::Enabled;
    flags |= ParamFlag::Dirty;
}

void Parameter::setGroupState(bool on)
{
    if (((flags & ParamFlag::GroupState) != 0) == on)
        return;
    flags ^= ParamFlag::GroupState;
    flags |= ParamFlag::Dirty;
}

void Parameter::setKey(const char* text)
{
    char* copy = heapCopy(text ? text : "");  // copy first: text may be the current key
    // An owned key is freed; a borrowed one is only dropped. Null text leaves an owned empty key.
    if (flags & ParamFlag::OwnedKey)
        delete[] const_cast<char*>(key);
    key = copy;
    flags |= ParamFlag::OwnedKey;
}

void Parameter::prefixKey(const char* prefix)
{
    // The joined text is built before setKey frees the old key. A null prefix or key counts as
    // empty, so prefix "blur." with key "radius" gives "blur.radius".
    std::string joined = std::string(prefix ? prefix : "") + (key ? key : "");
    setKey(joined.c_str());
}

void Parameter::setImagePath(const char* text)
{
    if (kind != ParamKind::ImageFile)
        return;
    // The copy is made before the delete, so text may point at the current path. Empty text stores
    // null rather than an empty string.
    char* copy = (text && *text) ? heapCopy(text) : nullptr;
    delete[] file.path;
    file.path = copy;
}

void Parameter::resetToDefault()
{
    switch (kind) {
    case ParamKind::Range:
        range.current = range.defaultValue;
        break;
    case ParamKind::Boolean:
        boolean.current = boolean.defaultValue;
        break;
    case ParamKind::List:
        list.current = list.defaultIndex;
        break;
    case ParamKind::Color:
        for (int i = 0; i < 3; ++i)
            color.current[i] = color.defaultValue[i];
        break;
    case ParamKind::Point:
        for (int i = 0; i < 2; ++i)
            point.current[i] = point.defaultValue[i];
        break;
    case ParamKind::ImageFile:
        // Clearing goes through setImagePath so that the old path is freed.
        setImagePath(nullptr);
        break;
    // Input, group, folder and Empty records have no default and are left unchanged.
    default:
        break;
    }
}

namespace RangeMapping {

static bool integerValued(const Parameter& p)
{
    return (p.flags & ParamFlag::IntegerValued) != 0;
}

bool wholeNumber(const Parameter& p)
{
    // Either the IntegerValued flag or decimals of 0 or below makes a whole-number record.
    return integerValued(p) || p.range.decimals <= 0;
}

double sliderScale(const Parameter& p)
{
    // For example, decimals 2 gives scale 10^3 = 1000. A range of 0..1 then maps to slider
    // positions 0..1000, and position 250 reads back as 0.25.
    return wholeNumber(p) ? 1.0 : std::pow(10.0, p.range.decimals + 1);
}

int32_t sliderMinimum(const Parameter& p)
{
    return truncToInt32(p.range.minimum * sliderScale(p));
}

int32_t sliderMaximum(const Parameter& p)
{
    return truncToInt32(p.range.maximum * sliderScale(p));
}

double valueFromSlider(const Parameter& p, int32_t position)
{
    return position / sliderScale(p);
}

int32_t sliderFromValue(const Parameter& p, double value)
{
    return truncToInt32(value * sliderScale(p));
}

std::string displayText(const Parameter& p, double value)
{
    char text[64];
    // Only the IntegerValued flag selects "%d". A record with decimals 0 but without that flag is
    // shown with "%lg".
    if (integerValued(p))
        std::snprintf(text, sizeof text, "%d", truncToInt32(value));
    else
        std::snprintf(text, sizeof text, "%lg", value);
    return text;
}

bool parseText(const Parameter& p, const char* text, double* value)
{
    if (!text)
        return false;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // end == text means no number was read. NaN is refused, while an infinity passes and is
    // clamped below.
    if (end == text || std::isnan(v))
        return false;
    // Trailing blanks are allowed and any other trailing character fails: "12 " parses, "12px"
    // does not.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    // Rounding comes before clamping. On a whole-number 0..10 range, "10.6" rounds to 11 and is
    // then clamped to 10.
    if (wholeNumber(p))
        v = std::round(v);
    *value = v < p.range.minimum ? p.range.minimum : (v > p.range.maximum ? p.range.maximum : v);
    return true;
}

} // namespace RangeMapping

} // namespace fx
