#pragma once

// The film lab's two preset colour lists and the multiply tables its Color Grad and Gels stages
// apply. The grad list is the grad colour catalogue itself ("Custom" first); the gel list is "Custom"
// followed by the GamColor catalogue, each name with a "G" before its number. Each list ends with an
// empty entry that is not counted. Row 0 ("Custom") stands for the group's own Color parameter.

#include "framework/Effect.h"
#include "imaging/gels/GelCatalogues.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvo::filmlab {

inline constexpr std::size_t kGradPresetCount = imaging::gelrows::kGradColorRows.size();     // 73
inline constexpr std::size_t kGelPresetCount = imaging::gelrows::kGamColorRows.size() + 1;  // 138

namespace detail {
inline constexpr std::size_t kNameCapacity = 48;

// The GamColor names with "G" in front.
struct PrefixedNames {
    char text[kGelPresetCount - 1][kNameCapacity];
};
inline constexpr PrefixedNames kGelNameText = [] {
    PrefixedNames t{};
    for (std::size_t i = 0; i < kGelPresetCount - 1; ++i) {
        const char* name = imaging::gelrows::kGamColorRows[i].name;
        t.text[i][0] = 'G';
        for (std::size_t k = 0; name[k] && k + 2 < kNameCapacity; ++k)
            t.text[i][k + 1] = name[k];
    }
    return t;
}();
} // namespace detail

// The list items, in table order, plus the empty terminating entry.
inline constexpr std::array<const char*, kGradPresetCount + 1> kGradPresetNames = [] {
    std::array<const char*, kGradPresetCount + 1> a{};
    for (std::size_t i = 0; i < kGradPresetCount; ++i)
        a[i] = imaging::gelrows::kGradColorRows[i].name;
    a[kGradPresetCount] = "";
    return a;
}();
inline constexpr std::array<const char*, kGelPresetCount + 1> kGelPresetNames = [] {
    std::array<const char*, kGelPresetCount + 1> a{};
    a[0] = "Custom";
    for (std::size_t i = 1; i < kGelPresetCount; ++i)
        a[i] = detail::kGelNameText.text[i - 1];
    a[kGelPresetCount] = "";
    return a;
}();

// The colour of a row (callers ask for rows 1 and above; row 0 and rows outside the table give the
// "Custom" row's colour).
fx::ColorD gradPresetColor(int32_t index);
fx::ColorD gelPresetColor(int32_t index);

// One set of multiply tables: 8-bit red, green, blue (256 entries each, one after the other) and
// 16-bit red, green, blue (32769 entries each).
struct MultiplyTables {
    uint8_t table8[3 * 256];
    uint16_t table16[3 * 32769];

    const uint8_t* channel8(int c) const { return table8 + 256 * c; }
    const uint16_t* channel16(int c) const { return table16 + 32769 * c; }
    // Every table the identity (entry i = i), the tables of white.
    void setIdentity();
};

// The tables of a colour. 8-bit entry i of component c: trunc(((i × k) × c) × 255) in double,
// left to right, k the double nearest 1/255 (so that c = 1 gives i - 1 at 24 entries); 16-bit:
// trunc(((i × 2^-15) × c) × 32768). Entries are limited to the channel range (a stored component
// outside 0..1, or NaN, gives full scale or 0).
void buildMultiplyTables(const fx::ColorD& color, MultiplyTables& tables);

} // namespace orvo::filmlab
