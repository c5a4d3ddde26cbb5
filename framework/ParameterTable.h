#pragma once

// The one way to declare an effect's parameter table: a list of rows, each a key, a label, a kind
// with its range or items, a default, decimals and named flags, read top to bottom like a table.
//
//     constexpr fx::ParamRow kParameters[] = {
//         fx::input("background", "Background"),
//         fx::list("view", "View", kViews),
//         fx::range("temperature", "Temperature", -100, 100, 0),
//         fx::boolean("gang", "Gang", true).with(fx::ParamFlag::NotifyOnChange),
//     };
//     ... in the constructor: fx::declareParameters(*this, table, kParameters);
//
// Reusable blocks (a blur pair, a matte group, a colour corrector) are functions returning a
// std::array of rows; fx::join splices rows and blocks into one table and fx::prefixed gives a
// block's keys a prefix. Rows are literal data: tables are built at compile time wherever their
// defaults are constants.

#include "framework/Parameter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace fx {

struct Effect;

struct ParamRow {
    ParamKind kind = ParamKind::Empty;
    const char* key = nullptr;
    const char* label = nullptr;
    double minimum = 0;              // Range
    double maximum = 0;              // Range
    double value[3] = {0, 0, 0};     // the default: Range [0], Boolean [0] != 0, Color rgb, Point xy
    int32_t decimals = 0;            // Range
    const char* const* items = nullptr;  // List
    int32_t count = 0;                   // List
    int32_t defaultIndex = 0;            // List
    const char* productFolder = nullptr; // ImageFile
    const char* folder = nullptr;        // ImageFile
    bool state = true;                   // GroupBegin
    uint32_t setBits = 0;                // flags ORed into the record's initial flags
    uint32_t clearBits = 0;              // flags cleared from them
    const char* prefix = nullptr;        // a block's key prefix ("%s%s" of prefix and key)

    // The same row with named flag bits added.
    constexpr ParamRow with(uint32_t bits) const
    {
        ParamRow r = *this;
        r.setBits |= bits;
        r.clearBits &= ~bits;
        return r;
    }
    // The same row starting disabled (a control that follows another one until a rule enables it).
    constexpr ParamRow disabled() const { return enabledIf(false); }
    constexpr ParamRow enabledIf(bool on) const
    {
        ParamRow r = *this;
        if (on) {
            r.clearBits &= ~ParamFlag::Enabled;
        } else {
            r.clearBits |= ParamFlag::Enabled;
            r.setBits &= ~ParamFlag::Enabled;
        }
        return r;
    }
    constexpr ParamRow notify() const { return with(ParamFlag::NotifyOnChange); }
    constexpr ParamRow hidden() const { return with(ParamFlag::Hidden); }
    // The same row with another default (Range value, Boolean, or List index).
    constexpr ParamRow defaulting(double v) const
    {
        ParamRow r = *this;
        if (r.kind == ParamKind::List)
            r.defaultIndex = static_cast<int32_t>(v);
        else
            r.value[0] = v;
        return r;
    }
};

// Row constructors, one per kind.
constexpr ParamRow input(const char* key, const char* label)
{
    ParamRow r;
    r.kind = ParamKind::Input;
    r.key = key;
    r.label = label;
    return r;
}

constexpr ParamRow range(const char* key, const char* label, double minimum, double maximum, double defaultValue,
                         int32_t decimals = 0)
{
    ParamRow r;
    r.kind = ParamKind::Range;
    r.key = key;
    r.label = label;
    r.minimum = minimum;
    r.maximum = maximum;
    r.value[0] = defaultValue;
    r.decimals = decimals;
    return r;
}

constexpr ParamRow boolean(const char* key, const char* label, bool defaultValue)
{
    ParamRow r;
    r.kind = ParamKind::Boolean;
    r.key = key;
    r.label = label;
    r.value[0] = defaultValue ? 1 : 0;
    return r;
}

// A list over `count` items at `items`; the default index is always given, so that a call with an
// array and a default index (the overload below) can never land here with the index taken as the count.
constexpr ParamRow list(const char* key, const char* label, const char* const* items, int32_t count,
                        int32_t defaultIndex)
{
    ParamRow r;
    r.kind = ParamKind::List;
    r.key = key;
    r.label = label;
    r.items = items;
    r.count = count;
    r.defaultIndex = defaultIndex;
    return r;
}

template <std::size_t N>
constexpr ParamRow list(const char* key, const char* label, const char* const (&items)[N], int32_t defaultIndex = 0)
{
    return list(key, label, items, static_cast<int32_t>(N), defaultIndex);
}

// The items of a list whose entries are rows of a table with a name each (presets, light sources):
//     constexpr auto kPresetNames = fx::itemNames(kPresets);  ... fx::list("preset", "Presets", kPresetNames)
template <class Row, std::size_t N>
constexpr std::array<const char*, N> itemNames(const Row (&rows)[N])
{
    std::array<const char*, N> names{};
    for (std::size_t i = 0; i < N; ++i)
        names[i] = rows[i].name;
    return names;
}

// A list over the items of such a table.
template <std::size_t N>
constexpr ParamRow list(const char* key, const char* label, const std::array<const char*, N>& items,
                        int32_t defaultIndex = 0)
{
    return list(key, label, items.data(), static_cast<int32_t>(N), defaultIndex);
}

constexpr ParamRow color(const char* key, const char* label, double r, double g, double b)
{
    ParamRow row;
    row.kind = ParamKind::Color;
    row.key = key;
    row.label = label;
    row.value[0] = r;
    row.value[1] = g;
    row.value[2] = b;
    return row;
}

constexpr ParamRow point(const char* key, const char* label, double x, double y)
{
    ParamRow r;
    r.kind = ParamKind::Point;
    r.key = key;
    r.label = label;
    r.value[0] = x;
    r.value[1] = y;
    return r;
}

constexpr ParamRow group(const char* key, const char* label, bool state = true)
{
    ParamRow r;
    r.kind = ParamKind::GroupBegin;
    r.key = key;
    r.label = label;
    r.state = state;
    return r;
}

constexpr ParamRow groupEnd()
{
    ParamRow r;
    r.kind = ParamKind::GroupEnd;
    return r;
}

constexpr ParamRow presetFolder(const char* key, const char* label)
{
    ParamRow r;
    r.kind = ParamKind::PresetFolder;
    r.key = key;
    r.label = label;
    return r;
}

constexpr ParamRow imageFile(const char* key, const char* label, const char* productFolder, const char* folder)
{
    ParamRow r;
    r.kind = ParamKind::ImageFile;
    r.key = key;
    r.label = label;
    r.productFolder = productFolder;
    r.folder = folder;
    return r;
}

template <std::size_t N>
using ParamRows = std::array<ParamRow, N>;

namespace detail {
template <class T>
struct RowCount : std::integral_constant<std::size_t, 1> {};
template <std::size_t N>
struct RowCount<std::array<ParamRow, N>> : std::integral_constant<std::size_t, N> {};

template <std::size_t N>
constexpr void append(std::array<ParamRow, N>& out, std::size_t& at, const ParamRow& row)
{
    out[at++] = row;
}
template <std::size_t N, std::size_t M>
constexpr void append(std::array<ParamRow, N>& out, std::size_t& at, const std::array<ParamRow, M>& rows)
{
    for (const ParamRow& row : rows)
        out[at++] = row;
}
} // namespace detail

// Rows and blocks spliced, in order, into one table.
template <class... Parts>
constexpr auto join(const Parts&... parts)
{
    std::array<ParamRow, (detail::RowCount<Parts>::value + ... + 0)> out{};
    std::size_t at = 0;
    (detail::append(out, at, parts), ...);
    return out;
}

// A block whose keys get a prefix; rows without a key (a group's end) keep none.
template <std::size_t N>
constexpr std::array<ParamRow, N> prefixed(std::array<ParamRow, N> rows, const char* prefix)
{
    for (ParamRow& row : rows)
        if (row.key)
            row.prefix = prefix;
    return rows;
}

// Fills one record from its row: the kind's constructor, the row's flags, the key prefix.
void declareParameter(Parameter& record, const ParamRow& row);

// Fills storage[0..rows.size()) from the rows and installs it as the effect's table.
// std::logic_error when the storage is smaller than the rows.
void declareParameters(Effect& effect, std::span<Parameter> storage, std::span<const ParamRow> rows);

template <std::size_t N>
void declareParameters(Effect& effect, Parameter (&storage)[N], std::span<const ParamRow> rows)
{
    declareParameters(effect, std::span<Parameter>(storage, N), rows);
}

} // namespace fx
