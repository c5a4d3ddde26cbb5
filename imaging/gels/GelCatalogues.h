/*
 * Defines the gel catalogues as compile-time tables. Each catalogue's rows are Gel records, its
 * preset list is built from them, and a GelCatalogue pairs the two under a display name. The
 * photographic catalogue is assembled by concatenate from its own rows and from slices of three
 * other catalogues, so the shared rows are written once in source. gelAt turns a stored list index
 * into a row pointer by subtracting the difference between the list's length and the rows' length.
 * That difference is 1 for every list made by buildPresetList and 0 for the grad colours, whose
 * list comes from names. Every table is an inline constexpr variable, so all translation units
 * that include the header share one object each.
 */
#pragma once

// The built-in gel catalogues: photographic colour filters and theatrical lighting gels, each a name
// and three transmission factors R, G, B in 0..1. A preset list stores the index of the chosen row,
// in parameter sets, presets and remembered settings alike, so the order of every catalogue is part
// of the stored format: rows are never reordered, inserted or removed.
//
// Where the values come from:
// - The colour compensating, colour conversion, light balancing, photographic, CineFilters, Naked
//   Cosmetics, Calcolor, Cinegel and Calvane catalogues: fixed values, every row.
// - GamColor, L-series and Cinelux: the makers' published swatch colours (8-bit values / 255,
//   rounded to two decimals) from the public gel data set color-filter-sds (dataset/filters.json,
//   MIT licence), matched by filter number; seven L-series numbers missing from its main range take
//   the same-numbered entries of the companion range. A few rows are measured transmissions that
//   take precedence over the swatches: GamColor 101, 150, 450, 885, 888 and 995 (the film lab's gel
//   list shows the same rows), L003, L207, L208, L209, L210, L211, L298, L299, Cinelux R01 and R99.
//   The 29 GamColor names the data set does not know carry values chosen from their names, marked
//   "chosen".
// - Grad colours: "Custom", "Cranberry 1", "Straw 2", "Tropic Blue 3", "Coral 5", "Red 5" and
//   "Blue 5" are fixed values; the others, marked "chosen", are 8-bit swatches / 255 at four
//   decimals, stepping each family evenly from white towards its strongest colour (Coral 1/8 ... 5
//   at 1/40 ... 1 of the way, the numbered steps of three or five at k/3 or k/5).

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace imaging {

// A default Gel has a null name and all three factors 0; every row below sets all four fields.
struct Gel {
    const char* name = nullptr;
    double r = 0, g = 0, b = 0;
};

// A catalogue and the labels of its preset list: entry 0 is "Custom" (the effect's own colour
// parameter), the following entries name the rows in catalogue order. The grad colour catalogue
// carries its "Custom" row itself, so there list entry k is row k; elsewhere it is row k - 1.
struct GelCatalogue {
    // A display label only; gelAt and presetCount never read it.
    const char* name = nullptr;
    // Views a namespace-scope constant array, so the catalogue owns nothing and the rows live for
    // the whole program.
    std::span<const Gel> rows;
    // One label per list entry; its length minus the row count is the offset that gelAt subtracts.
    std::span<const char* const> presets;

    // The list length including the "Custom" entry: N + 1 for a catalogue of N rows, and the row
    // count itself for the grad colours.
    constexpr int32_t presetCount() const { return static_cast<int32_t>(presets.size()); }

    // The row a stored list index selects; null for "Custom" and for an index outside the list, which
    // therefore reads as "Custom" too.
    constexpr const Gel* gelAt(int32_t index) const
    {
        // Index 0 and any negative or too-large index return before the subtraction, so the
        // unsigned arithmetic below only runs with an index of at least 1.
        if (index <= 0 || index >= presetCount())
            return nullptr;
        // Example: the colour conversion list holds 11 labels for 10 rows, so index 5 reads rows[5
        // - 1], "85 Amber". In the grad catalogue both lengths are 73, so index 1 reads rows[1],
        // "Cranberry 1", and row 0 is never returned.
        return &rows[static_cast<std::size_t>(index) - (presets.size() - rows.size())];
    }
};

// The labels of a catalogue's preset list: "Custom", then the n names (n + 1 labels).
template <std::size_t N>
constexpr std::array<const char*, N + 1> buildPresetList(const std::array<Gel, N>& rows)
{
    // Starts with every label null. The loop overwrites entries 1 to N, and entry 0 is set just
    // below.
    std::array<const char*, N + 1> labels{};
    // List entry 0 stands for the effect's own colour, which gelAt maps to null.
    labels[0] = "Custom";
    // Label i + 1 is row i's name pointer; the string is not copied, so the list shows exactly the
    // rows' names in row order.
    for (std::size_t i = 0; i < N; ++i)
        labels[i + 1] = rows[i].name;
    return labels;
}

namespace gelrows {

// The rows of several catalogues one after the other (exactly N of them, or the table does not compile).
template <std::size_t N>
constexpr std::array<Gel, N> concatenate(std::initializer_list<std::span<const Gel>> parts)
{
    std::array<Gel, N> rows{};
    // Running write position across all parts; after the loops it equals the number of rows
    // supplied.
    std::size_t at = 0;
    // Parts are copied in the order listed. A row that appears in two catalogues is copied, so the
    // photographic table holds its own copies with equal values.
    for (std::span<const Gel> part : parts)
        for (const Gel& gel : part)
            rows.at(at++) = gel;
    // Too many rows fail earlier, at rows.at past index N - 1, and too few reach this throw.
    // Either way the constant initialisation cannot complete, so the header does not compile
    // instead of leaving default rows in the table.
    if (at != N)
        throw "concatenate: the parts do not add up to the catalogue's size";
    return rows;
}

// The names of the rows, in order.
template <std::size_t N>
constexpr std::array<const char*, N> names(const std::array<Gel, N>& rows)
{
    // Like buildPresetList but without the leading "Custom": for rows whose row 0 already plays
    // that part, list index k names row k.
    std::array<const char*, N> labels{};
    for (std::size_t i = 0; i < N; ++i)
        labels[i] = rows[i].name;
    return labels;
}

// Colour compensating filters: six densities each of red, blue, green, yellow, cyan and magenta.
inline constexpr auto kColorCompensatingRows = std::to_array<Gel>({
    {"CC05R", 0.9517, 0.9109, 0.9041},
    {"CC10R", 0.9466, 0.8737, 0.8635},
    {"CC20R", 0.9333, 0.7942, 0.7796},
    {"CC30R", 0.9167, 0.7205, 0.7028},
    {"CC40R", 0.8998, 0.6568, 0.628},
    {"CC50R", 0.8803, 0.5869, 0.5737},
    {"CC05B", 0.9182, 0.9182, 0.9456},
    {"CC10B", 0.878, 0.8787, 0.9422},
    {"CC20B", 0.8045, 0.7998, 0.9291},
    {"CC30B", 0.7382, 0.7306, 0.9202},
    {"CC40B", 0.6629, 0.6643, 0.9072},
    {"CC50B", 0.6086, 0.6032, 0.8957},
    {"CC05G", 0.9205, 0.949, 0.9116},
    {"CC10G", 0.8846, 0.9408, 0.8749},
    {"CC20G", 0.814, 0.9264, 0.7869},
    {"CC30G", 0.7454, 0.9045, 0.7303},
    {"CC40G", 0.6986, 0.8874, 0.6586},
    {"CC50G", 0.6319, 0.8691, 0.6149},
    {"CC05Y", 0.9595, 0.9577, 0.9038},
    {"CC10Y", 0.959, 0.9581, 0.8705},
    {"CC20Y", 0.8751, 0.958, 0.7836},
    {"CC30Y", 0.961, 0.9552, 0.7061},
    {"CC40Y", 0.9614, 0.9528, 0.6392},
    {"CC50Y", 0.9656, 0.9486, 0.5642},
    {"CC05C", 0.9256, 0.9508, 0.9514},
    {"CC10C", 0.8871, 0.9426, 0.9504},
    {"CC20C", 0.8117, 0.9217, 0.9461},
    {"CC30C", 0.75, 0.9082, 0.9458},
    {"CC40C", 0.6921, 0.8914, 0.9431},
    {"CC50C", 0.6308, 0.8766, 0.9419},
    {"CC05M", 0.954, 0.9162, 0.9474},
    {"CC10M", 0.9472, 0.8739, 0.9421},
    {"CC20M", 0.9292, 0.7969, 0.9316},
    {"CC30M", 0.9205, 0.7217, 0.921},
    {"CC40M", 0.9045, 0.6482, 0.9069},
    {"CC50M", 0.8894, 0.5877, 0.898},
});

// The blue filters are rows 0 to 3 and the amber ones rows 4 to 9. The photographic catalogue
// takes the two groups by first(4) and subspan(4), so that split point depends on this order.
inline constexpr auto kColorConversionRows = std::to_array<Gel>({
    {"80A Blue", 0.4101, 0.5935, 0.8622},
    {"80B Blue", 0.4934, 0.6151, 0.8666},
    {"80C Blue", 0.6091, 0.7067, 0.886},
    {"80D Blue", 0.7514, 0.8076, 0.9102},
    {"85 Amber", 0.9926, 0.7619, 0.632},
    {"85B Amber", 0.9915, 0.709, 0.4836},
    {"85C Amber", 0.9871, 0.8287, 0.7278},
    {"85N3 Amber", 0.7401, 0.5652, 0.4618},
    {"85N6 Amber", 0.5512, 0.4102, 0.3232},
    {"85N9 Amber", 0.404, 0.2938, 0.2309},
});

// Its 10 rows land at photographic rows 36 to 45, after the 32 own rows and the 4 blue conversion
// rows, and are listed there at indices 37 to 46.
inline constexpr auto kLightBalancingRows = std::to_array<Gel>({
    {"81 Yellowish", 0.9487, 0.9385, 0.9166},
    {"81A Yellowish", 0.9377, 0.914, 0.8717},
    {"81B Yellowish", 0.9224, 0.8862, 0.8287},
    {"81C Yellowish", 0.9116, 0.8576, 0.7869},
    {"81D Yellowish", 0.8981, 0.8304, 0.7439},
    {"81EF Yellowish", 0.8858, 0.8103, 0.698},
    {"82 Bluish", 0.8954, 0.9112, 0.9314},
    {"82A Bluish", 0.8407, 0.8701, 0.9173},
    {"82B Bluish", 0.7849, 0.8272, 0.9021},
    {"82C Bluish", 0.7237, 0.7928, 0.8896},
});

// The photographic filters of their own, before the conversion and balancing filters ...
inline constexpr auto kPhotographicOwnRows = std::to_array<Gel>({
    {"1A Pale Pink", 0.9536, 0.9295, 0.9351},
    {"2A Pale Yellow", 0.953, 0.9622, 0.9032},
    {"2B Pale Yellow", 0.9556, 0.9617, 0.9078},
    {"2E Pale Yellow", 0.9498, 0.9643, 0.8634},
    {"3 Light Yellow", 0.9325, 0.9834, 0.5314},
    {"8 Yellow", 0.97, 0.9481, 0.0},
    {"9 Deep Yellow", 1.0, 0.9014, 0.0},
    {"11 Yellowish-Green", 0.2356, 0.768, 0.2266},
    {"12 Deep Yellow", 1.0, 0.8638, 0.0},
    {"15 Deep Yellow", 1.0, 0.8009, 0.0},
    {"16 Yellow-Orange", 1.0, 0.6993, 0.0},
    {"21 Orange", 1.0, 0.5501, 0.0},
    {"22 Deep Orange", 1.0, 0.4097, 0.0},
    {"23A Light Red", 1.0, 0.2217, 0.0},
    {"24 Red", 0.9391, 0.0, 0.0},
    {"25 Red Tricolor", 0.8749, 0.0, 0.0},
    {"26 Red", 0.8237, 0.0, 0.0},
    {"29 Deep Red Tricolor", 0.6574, 0.0, 0.0},
    {"32 Magenta", 0.7613, 0.0, 0.787},
    {"33 Magenta", 0.5936, 0.0, 0.2973},
    {"34A Violet", 0.4083, 0.0, 0.7201},
    {"38A Blue", 0.0, 0.5027, 0.7848},
    {"39 Blue", 0.1949, 0.0, 0.6801},
    {"44 Light Blue-Green", 0.0, 0.5281, 0.5821},
    {"44A Light-Blue-Green", 0.0, 0.5124, 0.6767},
    {"47 Blue Tricolor", 0.0, 0.0, 0.7026},
    {"47A Light Blue", 0.0, 0.2316, 0.8113},
    {"47B Deep Blue Tricolor", 0.1766, 0.0, 0.6092},
    {"58 Green Tricolor", 0.0, 0.65, 0.0},
    {"61 Deep Green Tricolor", 0.0, 0.5615, 0.0},
    {"70 Dark Red", 0.1573, 0.0, 0.0},
    {"74 Dark Green Monochromat", 0.0, 0.2878, 0.0},
});

// ... and after them.
inline constexpr auto kPhotographicLaterRows = std::to_array<Gel>({
    {"90 Dark Grayish Amber", 0.483, 0.312, 0.0},
    {"92 Red", 0.4476, 0.0, 0.0},
    {"96 Neutral", 0.3404, 0.336, 0.2966},
    {"98 Blue", 0.1585, 0.0, 0.5616},
    {"99 Green", 0.0229, 0.3476, 0.0},
    {"102  Yellow-Green", 0.6284, 0.8006, 0.0},
    {"106 Amber", 0.961, 0.4923, 0.0},
});

// The photographic filters: their own 32, the blue conversion filters, the whole light balancing
// catalogue, the amber conversion filters, their own later seven, the whole colour compensating
// catalogue; repeated rows are the same rows as in their own catalogue.
inline constexpr auto kPhotographicRows = concatenate<95>({
    kPhotographicOwnRows,
    std::span(kColorConversionRows).first(4),
    kLightBalancingRows,
    std::span(kColorConversionRows).subspan(4),
    kPhotographicLaterRows,
    kColorCompensatingRows,
});
// 30 rows, so the list has 31 labels: index 1 is "1520, Extra Blue CTB" and index 30 is "1590,
// FluoroFilter CW". The comma after each number stays part of the label.
inline constexpr auto kGamCineFiltersRows = std::to_array<Gel>({
    {"1520, Extra Blue CTB", 0.07, 0.41, 0.7},
    {"1523, Full Blue CTB", 0.14, 0.51, 0.78},
    {"1526, 3/4 Blue CTB", 0.38, 0.57, 0.78},
    {"1529, 1/2 Blue CTB", 0.31, 0.53, 0.78},
    {"1532, 1/4 Blue CTB", 0.67, 0.8, 0.93},
    {"1534, 1/6 Blue CTB", 0.67, 0.77, 0.88},
    {"1535, 1/8 Blue CTB", 0.74, 0.8, 0.89},
    {"1540, Extra CTO", 0.96, 0.51, 0.34},
    {"1543, Full CTO", 0.9, 0.54, 0.26},
    {"1546, 3/4 CTO", 0.94, 0.71, 0.46},
    {"1549, 1/2 CTO", 0.98, 0.65, 0.37},
    {"1552, 1/4 CTO", 0.98, 0.75, 0.65},
    {"1555, 1/8 CTO", 0.99, 0.82, 0.69},
    {"1556, CTO/.3ND", 0.73, 0.47, 0.19},
    {"1557, CTO/.6ND", 0.46, 0.35, 0.33},
    {"1558, CTO/.9ND", 0.53, 0.35, 0.19},
    {"1565, MTY", 0.97, 0.58, 0.32},
    {"1570, MT2", 0.98, 0.65, 0.37},
    {"1575, 1/2 MT2", 0.98, 0.73, 0.52},
    {"1578, Extra Minus Green", 0.87, 0.47, 0.69},
    {"1580, Minus Green", 0.9, 0.59, 0.75},
    {"1581, 3/4 Minus Green", 0.91, 0.62, 0.78},
    {"1582, 1/2 Minus Green", 0.91, 0.7, 0.82},
    {"1583, 1/4 Minus Green", 0.94, 0.82, 0.9},
    {"1584, 1/8 Minus Green", 0.99, 0.99, 0.95},
    {"1585, Plus Green", 0.63, 0.82, 0.47},
    {"1587, 1/2 Plus Green", 0.73, 0.85, 0.54},
    {"1588, 1/4 Plus Green", 0.85, 0.92, 0.79},
    {"1589, 1/8 Plus Green", 0.9, 0.94, 0.8},
    {"1590, FluoroFilter CW", 0.96, 0.52, 0.45},
});

// Ascending by filter number, with a suffixed variant placed beside its base number. List index 1
// selects "101 Lavender Blue" and index 5 selects "105X 3/4 Antique Rose".
inline constexpr auto kGamColorRows = std::to_array<Gel>({
    {"101 Lavender Blue", 0.78, 0.46, 0.65},
    {"103 Blue Rose", 0.85, 0.45, 0.70},
    {"104 Broadway Rose", 1.00, 0.62, 0.74},
    {"105 Antique Rose", 1.00, 0.68, 0.85},
    {"105X 3/4 Antique Rose", 1.00, 0.72, 0.84},
    {"106 1/2 Antique Rose", 1.00, 0.75, 0.85},
    {"107 1/4 Antique Rose", 1.00, 0.82, 0.89},
    {"108 1/8 Antique Rose", 1.00, 0.91, 0.95},
    {"109 Naked Pink", 0.99, 0.95, 0.97},
    {"110 Dark Rose", 1.00, 0.20, 0.68},
    {"120 Bright Pink", 1.00, 0.21, 0.62},
    {"130 Rose", 0.96, 0.36, 0.58},  // chosen
    {"135 Soft Pink", 0.91, 0.55, 0.68},
    {"140 Dark Magenta", 0.95, 0.00, 0.70},
    {"150 Pink Punch", 0.93, 0.00, 0.55},
    {"152 Party Pink", 1.00, 0.47, 0.62},
    {"154 Baby Pink", 1.00, 0.70, 0.80},  // chosen
    {"155 Light Pink", 1.00, 0.78, 0.85},  // chosen
    {"160 Chorus Pink", 1.00, 0.64, 0.77},
    {"170 Dark Flesh Pink", 0.98, 0.62, 0.62},  // chosen
    {"180 Cherry", 1.00, 0.13, 0.39},
    {"190 Cold Pink", 1.00, 0.57, 0.58},
    {"195 Nymph Pink", 1.00, 0.60, 0.57},
    {"220 Pink Magenta", 1.00, 0.11, 0.28},
    {"235 Pink Red", 1.00, 0.16, 0.22},
    {"245 Light Red", 0.88, 0.00, 0.13},
    {"250 Medium Red XT", 0.87, 0.00, 0.07},
    {"260 Rosey Amber", 1.00, 0.60, 0.48},  // chosen
    {"270 Red Orange", 0.91, 0.07, 0.00},
    {"280 Fire Red", 1.00, 0.05, 0.00},
    {"290 Fire Orange", 1.00, 0.13, 0.03},
    {"305 French Rose", 1.00, 0.77, 0.66},
    {"310 English Rose", 1.00, 0.66, 0.58},
    {"315 Autumn Glory", 1.00, 0.31, 0.08},
    {"320 Peach", 1.00, 0.39, 0.09},
    {"323 Indian Summer", 1.00, 0.51, 0.44},
    {"324 Dark Bstard Amber", 0.96, 0.73, 0.60},
    {"325 Bstard Amber", 1.00, 0.80, 0.67},
    {"327 Pale Sepia", 0.97, 0.90, 0.85},
    {"328 Tan Tone", 0.92, 0.75, 0.60},  // chosen
    {"330 Sepia", 0.84, 0.51, 0.35},
    {"335 Coral", 1.00, 0.43, 0.00},
    {"338 Forever Amber", 0.99, 0.87, 0.79},
    {"340 Light Bstard Amber", 1.00, 0.87, 0.78},  // chosen
    {"341 Cold Bstard Amber", 1.00, 0.86, 0.80},  // chosen
    {"342 Cantaloupe", 0.97, 0.67, 0.31},
    {"343 Honey", 0.98, 0.56, 0.11},
    {"345 Deep Amber", 1.00, 0.35, 0.00},
    {"350 Dark Amber", 1.00, 0.42, 0.05},  // chosen
    {"355 Amber Flame", 1.00, 0.50, 0.12},  // chosen
    {"360 Amber Blush", 0.99, 0.76, 0.53},
    {"363 Sand", 1.00, 0.94, 0.85},
    {"364 Pale Honey", 1.00, 0.87, 0.71},
    {"365 Warm Straw", 1.00, 0.88, 0.55},  // chosen
    {"370 Spice", 0.59, 0.33, 0.16},
    {"375 Flame", 1.00, 0.58, 0.26},
    {"380 Golden Tan", 0.69, 0.40, 0.19},
    {"382 Brass", 0.96, 0.62, 0.20},
    {"385 Light Amber", 1.00, 0.86, 0.46},
    {"386 Apricot", 1.00, 0.66, 0.35},  // chosen
    {"388 Gold Rush", 1.00, 0.69, 0.12},
    {"390 Walnut", 0.53, 0.23, 0.07},
    {"395 Golden Sunset", 1.00, 0.82, 0.21},
    {"410 Yellow Gold", 1.00, 0.80, 0.10},  // chosen
    {"420 Medium Amber", 0.99, 0.84, 0.17},
    {"430 Warm Ivory", 0.93, 0.84, 0.69},
    {"433 Double Ivory", 0.93, 0.85, 0.73},
    {"435 Ivory", 0.94, 0.89, 0.81},
    {"440 Very Light Straw", 1.00, 0.91, 0.82},
    {"450 Saffron", 1.00, 0.87, 0.00},
    {"455 Yellow Sun", 0.99, 0.81, 0.07},
    {"460 Mellow Yellow", 1.00, 0.97, 0.35},
    {"470 Pale Gold", 1.00, 0.95, 0.34},
    {"475 Pale Yellow", 1.00, 0.97, 0.70},  // chosen
    {"480 Medium Yellow", 1.00, 0.92, 0.04},
    {"510 No Color Straw", 1.00, 0.98, 0.85},  // chosen
    {"515 Lime Yellow", 0.98, 1.00, 0.89},
    {"520 New Straw", 1.00, 0.93, 0.45},  // chosen
    {"525 Lime Sun", 0.95, 0.99, 0.79},
    {"535 Lime", 0.94, 1.00, 0.73},
    {"540 Pale Green", 0.86, 1.00, 0.57},
    {"570 Light Green Yellow", 0.39, 0.86, 0.00},
    {"650 Grass Green", 0.00, 0.37, 0.10},
    {"655 Rich Green", 0.00, 0.50, 0.02},
    {"660 Medium Green", 0.00, 0.65, 0.25},  // chosen
    {"670 Emerald Green", 0.00, 0.49, 0.23},
    {"680 Kelly Green", 0.00, 0.94, 0.69},
    {"685 Pistachio", 0.00, 0.84, 0.62},
    {"690 Bluegrass", 0.00, 0.64, 0.65},
    {"710 Blue Green", 0.00, 0.53, 0.59},
    {"720 Light Steel Blue", 0.71, 0.92, 1.00},
    {"725 Princess Blue", 0.22, 0.82, 0.86},
    {"730 Azure Blue", 0.43, 0.71, 0.79},
    {"740 Off Blue", 0.00, 0.69, 0.80},
    {"750 Nile Blue", 0.00, 0.72, 1.00},
    {"760 Aqua Blue", 0.00, 0.55, 0.71},
    {"770 Brimela Blue", 0.00, 0.64, 0.93},
    {"780 Shark Blue", 0.00, 0.63, 0.84},
    {"785 Dunmere Blue", 0.80, 0.93, 1.00},
    {"790 Electric Blue", 0.00, 0.78, 0.95},  // chosen
    {"810 Moon Blue", 0.55, 0.75, 0.95},  // chosen
    {"815 Moody Blue", 0.68, 0.75, 1.00},
    {"820 Full Light Blue", 0.45, 0.65, 1.00},  // chosen
    {"830 North Sky Blue", 0.80, 0.83, 1.00},
    {"835 Aztec Blue", 0.07, 0.32, 0.96},
    {"840 Steel Blue", 0.39, 0.64, 1.00},
    {"841 Diamond Blue", 0.70, 0.82, 1.00},  // chosen
    {"842 Whisper Blue", 0.76, 0.78, 1.00},
    {"845 Cobalt", 0.15, 0.35, 0.90},  // chosen
    {"847 City Blue", 0.30, 0.45, 1.00},
    {"848 Bonus Blue", 0.20, 0.40, 1.00},  // chosen
    {"850 Primary Blue", 0.00, 0.25, 0.85},  // chosen
    {"855 Blue Jazz", 0.04, 0.00, 0.83},
    {"860 Sky Blue", 0.40, 0.72, 1.00},  // chosen
    {"870 Winter White", 0.93, 0.95, 1.00},
    {"872 Opera White", 0.92, 0.93, 1.00},
    {"880 Daylight Blue", 0.55, 0.70, 1.00},  // chosen
    {"882 Southern Sky", 0.53, 0.58, 1.00},
    {"885 Blue Ice", 0.67, 0.80, 0.93},
    {"888 Blue Bell", 0.38, 0.57, 0.78},
    {"890 Dark Sky Blue", 0.00, 0.30, 0.85},
    {"905 Dark Blue", 0.32, 0.00, 0.87},
    {"910 Alice Blue", 0.42, 0.34, 1.00},
    {"920 Twilight", 0.22, 0.11, 0.96},
    {"925 Cosmic Blue", 0.34, 0.00, 0.88},
    {"930 Real Congo Blue", 0.16, 0.00, 0.48},
    {"940 Light Purple", 0.70, 0.54, 1.00},
    {"945 Royal Purple", 0.45, 0.10, 0.75},  // chosen
    {"948 African Violet", 0.52, 0.12, 1.00},
    {"950 Purple", 0.55, 0.15, 0.85},  // chosen
    {"960 Medium Lavender", 0.80, 0.51, 1.00},
    {"970 Special Lavender", 0.87, 0.71, 1.00},
    {"980 Surprise Pink", 0.91, 0.80, 1.00},
    {"985 Ripe Plum", 0.81, 0.04, 0.85},
    {"987 Wild Plum", 0.70, 0.05, 0.60},  // chosen
    {"990 Dark Lavender", 0.87, 0.29, 1.00},
    {"995 Orchid", 0.54, 0.13, 0.53},
});

// Six rows: list indices 1 to 6 select "NCR3 Rosey Hint" through "NCW9 Warm Hi-light", and index 7
// or above reads as "Custom".
inline constexpr auto kGamNakedCosmeticsRows = std::to_array<Gel>({
    {"NCR3 Rosey Hint", 1.0, 0.95, 0.97},
    {"NCR6 Rosey Accent", 0.94, 0.84, 0.77},
    {"NCR9 Rosey Hi-Light", 0.98, 0.78, 0.71},
    {"NCW3 Warm Hint", 1.0, 0.89, 0.72},
    {"NCW6 Warm Accent", 0.99, 0.82, 0.69},
    {"NCW9 Warm Hi-light", 1.0, 0.82, 0.58},
});

// Not in L-number order (L003 is followed by L169, then L136), so a row's position cannot be
// worked out from its number. List index 1 selects L003.
inline constexpr auto kLSeriesRows = std::to_array<Gel>({
    {"L003 Lavender Tint", 0.91, 0.87, 0.98},
    {"L169 Lilac Tint", 0.98, 0.86, 0.94},
    {"L136 Pale Lavender", 0.94, 0.75, 0.90},
    {"L704 Lily", 0.94, 0.67, 0.98},
    {"L052 Light Lavender", 0.90, 0.67, 0.98},
    {"L170 Deep Lavender", 0.90, 0.67, 0.86},
    {"L345 Fuchsia Pink", 0.80, 0.43, 0.84},
    {"L048 Rose Purple", 0.90, 0.43, 0.69},
    {"L126 Mauve", 0.75, 0.00, 0.61},
    {"L797 Deep Purple", 0.69, 0.00, 0.59},
    {"L707 Ultimate Violet", 0.39, 0.00, 0.71},
    {"L343 Special Medium Lavender", 0.55, 0.00, 0.82},
    {"L180 Dark Lavender", 0.63, 0.39, 0.90},
    {"L058 Lavender", 0.71, 0.43, 0.94},
    {"L194 Surprise Pink", 0.75, 0.55, 0.94},
    {"L344 Violet", 0.66, 0.54, 1.00},
    {"L142 Pale Violet", 0.67, 0.67, 0.94},
    {"L137 Special Lavender", 0.78, 0.71, 0.90},
    {"L702 Special Pale Lavender", 0.90, 0.82, 0.94},
    {"L053 Paler Lavender", 0.90, 0.90, 0.98},
    {"L218 Eighth C.T.Blue", 0.96, 1.00, 1.00},
    {"L203 Qtr C.T.B.", 0.92, 0.99, 1.00},
    {"L061 Mist Blue", 0.86, 0.96, 1.00},
    {"L202 Half C.T.Blue", 0.84, 0.94, 1.00},
    {"L063 Pale Blue", 0.82, 0.96, 1.00},
    {"L117 Steel Blue", 0.71, 0.98, 0.96},
    {"L725 Old Steel Blue", 0.75, 0.95, 0.95},
    {"L353 Lighter Blue", 0.38, 0.91, 0.89},
    {"L140 Summer Blue", 0.53, 0.94, 0.92},
    {"L172 Lagoon Blue", 0.00, 0.86, 0.86},
    {"L724 Ocean Blue", 0.41, 0.88, 0.92},
    {"L144 No Colour Blue", 0.35, 0.88, 0.90},
    {"L118 Light Blue", 0.00, 0.88, 0.92},
    {"L183 Moonlight Blue", 0.00, 0.84, 0.89},
    {"L352 Glacier Blue", 0.35, 0.78, 0.88},
    {"L174 Dark Steel Blue", 0.69, 0.88, 0.98},
    {"L196 True Blue", 0.47, 0.82, 0.90},
    {"L281 Threequarters C.T.B.", 0.80, 0.90, 0.98},
    {"L201 Full C.T.B.", 0.76, 0.88, 0.98},
    {"L161 Slate Blue", 0.49, 0.82, 0.96},
    {"L165 Daylight Blue", 0.35, 0.78, 0.92},
    {"L141 Bright Blue", 0.00, 0.82, 0.90},
    {"L143 Pale Navy Blue", 0.39, 0.75, 0.82},
    {"L366 Cornflower", 0.67, 0.82, 0.94},
    {"L719 Colour Wash Blue", 0.61, 0.76, 0.94},
    {"L200 Double C.T.Blue", 0.57, 0.75, 0.96},
    {"L132 Medium Blue", 0.00, 0.63, 0.86},
    {"L068 Sky Blue", 0.27, 0.71, 0.94},
    {"L075 Evening Blue", 0.39, 0.63, 0.94},
    {"L197 Alice Blue", 0.51, 0.67, 0.90},
    {"L079 Just Blue", 0.24, 0.55, 0.82},
    {"L721 Berry Blue", 0.00, 0.51, 0.90},
    {"L715 Cabana Blue", 0.24, 0.43, 0.86},
    {"L716 Sorvik Blue", 0.00, 0.39, 0.82},
    {"L711 Cold Blue", 0.67, 0.75, 0.86},
    {"L119 Dark Blue", 0.00, 0.47, 0.78},
    {"L363 Special Medium Blue", 0.00, 0.43, 0.76},
    {"L195 Zenith Blue", 0.00, 0.43, 0.82},
    {"L120 Deep Blue", 0.00, 0.37, 0.75},
    {"L085 Deeper Blue", 0.00, 0.43, 0.73},
    {"L198 Palace Blue", 0.39, 0.47, 0.78},
    {"L713 K.Ostrel Blue", 0.00, 0.24, 0.63},
    {"L071 Tokyo Blue", 0.00, 0.00, 0.71},
    {"L181 Congo Blue", 0.31, 0.00, 0.67},
    {"L729 Scuba Blue", 0.00, 0.69, 0.67},
    {"L116 Medium Blue-Green", 0.00, 0.78, 0.73},
    {"L354 Special Steel Blue", 0.00, 0.94, 0.84},
    {"L115 Peacock Blue", 0.00, 0.92, 0.78},
    {"L131 Marine Blue", 0.39, 0.98, 0.82},
    {"L241 Fluorescent 5700K", 0.67, 0.86, 0.76},
    {"L728 Steel Green", 0.78, 0.92, 0.82},
    {"L730 Liberty Green", 0.86, 1.00, 0.90},
    {"L242 Fluorescent 4300K", 0.73, 0.90, 0.73},
    {"L219 Fluorescent Green", 0.61, 0.86, 0.69},
    {"L323 Jade", 0.00, 0.88, 0.67},
    {"L322 Soft Green", 0.25, 0.96, 0.75},
    {"L325 Mallard Green", 0.00, 0.36, 0.27},
    {"L327 Forest Green", 0.00, 0.55, 0.31},
    {"L735 Velvet Green", 0.00, 0.75, 0.47},
    {"L090 Dark Yellow Green", 0.00, 0.75, 0.00},
    {"L139 Primary Green", 0.29, 0.76, 0.00},
    {"L089 Moss Green", 0.35, 0.86, 0.35},
    {"L124 Dark Green", 0.00, 0.86, 0.47},
    {"L243 Fluorescent 3600K", 0.80, 0.96, 0.69},
    {"L122 Fern Green", 0.47, 0.98, 0.43},
    {"L738 KOR Green", 0.67, 1.00, 0.00},
    {"L121 Green", 0.71, 1.00, 0.39},
    {"L088 Lime Green", 0.86, 1.00, 0.39},
    {"L138 Pale Green", 0.86, 1.00, 0.63},
    {"L244 Plus Green", 0.90, 0.98, 0.75},
    {"L213 White Flame Green", 0.90, 0.99, 0.86},
    {"L245 Half Plus Green", 0.94, 0.99, 0.82},
    {"L246 Quarter Plus Green", 0.96, 1.00, 0.90},
    {"L278 Eighth Plus Green", 0.95, 1.00, 0.95},
    {"L230 Super Corr.L.C.T.Yellow", 0.86, 0.75, 0.55},
    {"L156 Chocolate", 0.88, 0.71, 0.55},
    {"L017 Surprise Peach", 0.90, 0.55, 0.39},
    {"L746 Brown", 0.43, 0.24, 0.00},
    {"L208 Full C.T.O. + .6ND", 0.58, 0.39, 0.24},
    {"L207 Full C.T.O. + .3ND", 0.80, 0.55, 0.37},
    {"L232 Super Correction W.F.Green to Tungsten", 0.93, 0.75, 0.51},
    {"L285 3/4 CT Orange", 0.99, 0.80, 0.58},
    {"L009 Pale Amber Gold", 0.99, 0.84, 0.70},
    {"L205 Half C.T.Orange", 0.99, 0.85, 0.69},
    {"L442 Half C.T. Straw", 0.99, 0.86, 0.68},
    {"L013 Straw Tint", 0.99, 0.85, 0.61},
    {"L103 Straw", 0.99, 0.92, 0.80},
    {"L443 Qtr C.T. Straw", 0.99, 0.94, 0.86},
    {"L206 Qtr C.T.O.", 0.99, 0.92, 0.84},
    {"L223 Eighth C.T.O.", 1.00, 0.95, 0.91},
    {"L444 Eighth C.T. Straw", 0.98, 0.95, 0.91},
    {"L159 No Colour Straw", 1.00, 0.98, 0.92},
    {"L226 U.V.", 1.00, 1.00, 0.98},
    {"L763 Wheat", 0.99, 0.94, 0.82},
    {"L212 L.C.T.Yellow", 1.00, 0.98, 0.84},
    {"L007 Pale Yellow", 0.98, 0.98, 0.82},
    {"L100 Spring Yellow", 0.96, 1.00, 0.00},
    {"L010 Medium Yellow", 1.00, 1.00, 0.00},
    {"L101 Yellow", 1.00, 0.96, 0.00},
    {"L765 Yellow", 1.00, 0.90, 0.57},
    {"L764 Sun Colour Straw", 0.99, 0.90, 0.71},
    {"L102 Light Amber", 1.00, 0.86, 0.37},
    {"L104 Deep Amber", 1.00, 0.86, 0.00},
    {"L015 Deep Straw", 1.00, 0.80, 0.00},
    {"L441 Full C.T. Straw", 0.98, 0.75, 0.52},
    {"L204 Full C.T.Orange", 0.98, 0.76, 0.53},
    {"L236 H.M.I. (to Tungsten)", 0.98, 0.78, 0.58},
    {"L179 Chrome Orange", 1.00, 0.75, 0.00},
    {"L020 Medium Amber", 1.00, 0.75, 0.33},
    {"L776 Nectarine", 0.99, 0.75, 0.61},
    {"L147 Apricot", 0.99, 0.73, 0.55},
    {"L105 Orange", 1.00, 0.63, 0.00},
    {"L779 Bstard Pink", 0.99, 0.60, 0.52},
    {"L237 C.I.D. (to Tungsten)", 0.99, 0.70, 0.57},
    {"L134 Golden Amber", 0.98, 0.66, 0.45},
    {"L158 Deep Orange", 1.00, 0.53, 0.00},
    {"L021 Gold Amber", 1.00, 0.55, 0.20},
    {"L777 Rust", 0.96, 0.51, 0.00},
    {"L778 Millennium Gold", 1.00, 0.46, 0.00},
    {"L135 Deep Golden Amber", 1.00, 0.37, 0.00},
    {"L022 Dark Amber", 1.00, 0.41, 0.00},
    {"L025 Sunset Red", 1.00, 0.43, 0.27},
    {"L166 Pale Red", 1.00, 0.20, 0.32},
    {"L781 Vanty Red", 1.00, 0.06, 0.05},
    {"L019 Fire", 1.00, 0.27, 0.00},
    {"L164 Flame Red", 1.00, 0.20, 0.00},
    {"L024 Scarlet", 1.00, 0.35, 0.39},
    {"L182 Light Red", 0.96, 0.00, 0.00},
    {"L106 Primary Red", 0.94, 0.00, 0.20},
    {"L026 Bright Red", 0.90, 0.00, 0.24},
    {"L029 PLASA Red", 0.88, 0.00, 0.24},
    {"L027 Medium Red", 0.78, 0.00, 0.24},
    {"L789 Blood Red", 0.67, 0.24, 0.20},
    {"L341 Plum", 0.80, 0.61, 0.82},
    {"L127 Smokey Pink", 0.88, 0.38, 0.45},
    {"L046 Dark Magenta", 0.86, 0.00, 0.35},
    {"L113 Magenta", 1.00, 0.00, 0.39},
    {"L148 Bright Rose", 1.00, 0.31, 0.49},
    {"L332 Special Rose Pink", 1.00, 0.22, 0.53},
    {"L793 Vanity Fair", 1.00, 0.24, 0.63},
    {"L128 Bright Pink", 1.00, 0.31, 0.71},
    {"L328 Follies Pink", 1.00, 0.39, 0.78},
    {"L002 Rose Pink", 1.00, 0.47, 0.86},
    {"L111 Dark Pink", 1.00, 0.55, 0.75},
    {"L192 Flesh Pink", 1.00, 0.55, 0.71},
    {"L036 Medium Pink", 1.00, 0.63, 0.73},
    {"L110 Middle Rose", 1.00, 0.71, 0.78},
    {"L039 Pink Carnation", 0.98, 0.75, 0.85},
    {"L247 Minus Green", 0.98, 0.76, 0.84},
    {"L035 Light Pink", 1.00, 0.78, 0.82},
    {"L153 Pale Salmon", 1.00, 0.78, 0.78},
    {"L248 Half Minus Green", 1.00, 0.89, 0.89},
    {"L249 Quarter Minus Green", 1.00, 0.93, 0.94},
    {"L279 Eighth Minus Green", 1.00, 0.95, 0.97},
    {"L162 Bstard Amber", 0.99, 0.87, 0.85},
    {"L152 Pale Gold", 1.00, 0.82, 0.76},
    {"L154 Pale Rose", 1.00, 0.84, 0.81},
    {"L151 Gold Tint", 1.00, 0.80, 0.76},
    {"L004 Medium Bstard Amber", 1.00, 0.78, 0.71},
    {"L108 English Rose", 0.99, 0.75, 0.66},
    {"L790 Moroccan Pink", 1.00, 0.71, 0.65},
    {"L176 Loving Amber", 1.00, 0.67, 0.63},
    {"L109 Light Salmon", 1.00, 0.70, 0.69},
    {"L107 Light Rose", 1.00, 0.65, 0.69},
    {"L157 Pink", 1.00, 0.57, 0.64},
    {"L193 Rosy Amber", 1.00, 0.27, 0.29},
    {"L008 Dark Salmon", 0.99, 0.61, 0.50},
    {"L238 C.S.I. (to Tungsten)", 0.96, 0.73, 0.67},
    {"L298 0.15ND", 0.87, 0.84, 0.88},
    {"L209 0.3ND", 0.75, 0.74, 0.77},
    {"L210 0.6ND", 0.53, 0.52, 0.55},
    {"L211 0.9ND", 0.41, 0.40, 0.42},
    {"L299 1.2ND", 0.29, 0.28, 0.30},
});

// Eight families of four strengths, 15, 30, 60 and 90, always in that order, so strength s of
// family f is row 4f + s and list index 4f + s + 1. Example: "R4460 60 Green" is family 2, step 2,
// so it is row 10 and index 11.
inline constexpr auto kRoscoCalcolorRows = std::to_array<Gel>({
    {"R4215 15 Blue", 0.7, 0.77, 0.87},
    {"R4230 30 Blue", 0.53, 0.65, 0.85},
    {"R4260 60 Blue", 0.33, 0.46, 0.79},
    {"R4290 90 Blue", 0.15, 0.28, 0.73},
    {"R4315 15 Cyan", 0.78, 0.9, 0.88},
    {"R4330 30 Cyan", 0.66, 0.89, 0.88},
    {"R4360 60 Cyan", 0.36, 0.83, 0.82},
    {"R4390 90 Cyan", 0.0, 0.77, 0.77},
    {"R4415 15 Green", 0.8, 0.91, 0.72},
    {"R4430 30 Green", 0.66, 0.87, 0.52},
    {"R4460 60 Green", 0.45, 0.78, 0.26},
    {"R4490 90 Green", 0.25, 0.64, 0.0},
    {"R4515 15 Yellow", 0.95, 0.95, 0.75},
    {"R4530 30 Yellow", 0.93, 0.94, 0.59},
    {"R4560 60 Yellow", 0.94, 0.93, 0.3},
    {"R4590 90 Yellow", 0.96, 0.9, 0.0},
    {"R4615 15 Red", 0.92, 0.81, 0.77},
    {"R4630 30 Red", 0.9, 0.69, 0.62},
    {"R4660 60 Red", 0.88, 0.52, 0.4},
    {"R4690 90 Red", 0.84, 0.35, 0.23},
    {"R4715 15 Magenta", 0.87, 0.77, 0.88},
    {"R4730 30 Magenta", 0.83, 0.62, 0.84},
    {"R4760 60 Magenta", 0.74, 0.37, 0.77},
    {"R4790 90 Magenta", 0.7, 0.27, 0.73},
    {"R4815 15 Pink", 0.91, 0.79, 0.83},
    {"R4830 30 Pink", 0.89, 0.65, 0.74},
    {"R4860 60 Pink", 0.87, 0.5, 0.63},
    {"R4890 90 Pink", 0.84, 0.35, 0.49},
    {"R4915 15 Lavender", 0.76, 0.73, 0.86},
    {"R4930 30 Lavender", 0.69, 0.61, 0.83},
    {"R4960 60 Lavender", 0.54, 0.39, 0.76},
    {"R4990 90 Lavender", 0.39, 0.25, 0.69},
});

// 38 rows, not in code-number order. Rows 7 to 11 hold R3407, R3411, R3408, R3409 and R3410, so
// "R3411 Sun 3/4 CTO" is list index 9.
inline constexpr auto kRoscoCinegelRows = std::to_array<Gel>({
    {"R3202 Full Blue CTB", 0.43, 0.6, 0.82},
    {"R3203 3/4 Blue CTB", 0.53, 0.67, 0.84},
    {"R3204 1/2 Blue CTB", 0.63, 0.74, 0.85},
    {"R3206 1/3 Blue CTB", 0.7, 0.77, 0.86},
    {"R3208 1/4 Blue CTB", 0.75, 0.8, 0.86},
    {"R3216 1/8 Blue CTB", 0.85, 0.87, 0.89},
    {"R3220 Double Blue CTB", 0.12, 0.35, 0.72},
    {"R3407 Sun CTO", 0.91, 0.65, 0.36},
    {"R3411 Sun 3/4 CTO", 0.94, 0.71, 0.46},
    {"R3408 Sun 1/2 CTO", 0.94, 0.8, 0.6},
    {"R3409 Sun 1/4 CTO", 0.94, 0.87, 0.77},
    {"R3410 Sun 1/8 CTO", 0.93, 0.9, 0.83},
    {"R3420 Double CTO", 0.86, 0.45, 0.15},
    {"R3441 Full Straw CTS", 0.95, 0.72, 0.4},
    {"R3442 1/2 Straw CTS", 0.93, 0.82, 0.6},
    {"R3443 1/4 Straw CTS", 0.94, 0.89, 0.77},
    {"R3444 1/8 Straw 1/8 CTS", 0.93, 0.91, 0.84},
    {"R3415 N.15 (1/2 Stop)", 0.85, 0.85, 0.82},
    {"R3402 N.3 (1 Stop)", 0.72, 0.73, 0.69},
    {"R3403 N.6 (2 Stops)", 0.52, 0.53, 0.49},
    {"R3404 N.9 (3 Stops)", 0.37, 0.38, 0.34},
    {"R3401 Sun 85", 0.94, 0.71, 0.46},
    {"R3405 Sun 85N.3", 0.72, 0.54, 0.31},
    {"R3406 Sun 85N.6", 0.56, 0.38, 0.21},
    {"R3304 Tough Plusgreen", 0.77, 0.89, 0.6},
    {"R3315 Tough 1/2 Plusgreen", 0.83, 0.91, 0.74},
    {"R3316 Tough 1/4 Plusgreen", 0.89, 0.92, 0.82},
    {"R3317 Tough 1/8 Plusgreen", 0.92, 0.92, 0.85},
    {"R3308 Tough Minusgreen", 0.89, 0.71, 0.85},
    {"R3313 Tough 1/2 Minusgreen", 0.9, 0.79, 0.86},
    {"R3314 Tough 1/4 Minusgreen", 0.91, 0.85, 0.88},
    {"R3318 Tough 1/8 Minusgreen", 0.92, 0.88, 0.87},
    {"R3310 Fluorofilter", 0.93, 0.48, 0.43},
    {"R3114 Tough UV Filter", 0.94, 0.93, 0.9},
    {"R3107 Tough Y-1", 0.94, 0.92, 0.76},
    {"R3134 Tough MT 54", 0.93, 0.87, 0.71},
    {"R3106 Tough MTY", 1.0, 0.64, 0.44},
    {"R3102 Tough MT2", 1.0, 0.72, 0.5},
});

// A three-digit code can follow the two-digit code it extends: rows 3 and 4 hold R04 and R304, so
// R304 is list index 5. List index 1 selects R01.
inline constexpr auto kRoscoCineluxRows = std::to_array<Gel>({
    {"R01 Light Bstard Amber", 1.00, 0.65, 0.67},
    {"R02 Bstard Amber", 1.00, 0.82, 0.67},
    {"R03 Dark Bstard Amber", 0.98, 0.73, 0.60},
    {"R04 Medium Bstard Amber", 0.98, 0.69, 0.60},
    {"R304 Pale Apricot", 0.98, 0.74, 0.66},
    {"R05 Rose Tint", 1.00, 0.84, 0.83},
    {"R305 Rose Gold", 0.96, 0.73, 0.72},
    {"R06 No Color Straw", 0.99, 0.98, 0.86},
    {"R07 Pale Yellow", 0.99, 0.98, 0.82},
    {"R08 Pale Gold", 1.00, 0.88, 0.72},
    {"R09 Pale Amber Gold", 1.00, 0.80, 0.53},
    {"R10 Medium Yellow", 1.00, 0.95, 0.00},
    {"R11 Light Straw", 1.00, 0.82, 0.10},
    {"R12 Straw", 1.00, 0.96, 0.30},
    {"R312 Canary", 1.00, 0.92, 0.00},
    {"R13 Straw Tint", 1.00, 0.85, 0.56},
    {"R14 Medium Straw", 0.99, 0.83, 0.10},
    {"R15 Deep Straw", 1.00, 0.80, 0.00},
    {"R16 Light Amber", 1.00, 0.77, 0.49},
    {"R17 Light Flame", 1.00, 0.58, 0.29},
    {"R317 Apricot", 1.00, 0.45, 0.09},
    {"R18 Flame", 1.00, 0.58, 0.26},
    {"R318 Mayan Sun", 1.00, 0.44, 0.16},
    {"R19 Fire", 1.00, 0.22, 0.04},
    {"R20 Medium Amber", 1.00, 0.53, 0.11},
    {"R21 Golden Amber", 1.00, 0.40, 0.07},
    {"R321 Soft Golden Amber", 1.00, 0.58, 0.24},
    {"R22 Deep Amber", 1.00, 0.26, 0.04},
    {"R23 Orange", 1.00, 0.35, 0.00},
    {"R24 Scarlet", 0.96, 0.00, 0.08},
    {"R25 Orange Red", 0.90, 0.12, 0.00},
    {"R26 Light Red", 0.84, 0.01, 0.16},
    {"R27 Medium Red", 0.69, 0.01, 0.01},
    {"R30 Light Salmon Pink", 1.00, 0.48, 0.35},
    {"R31 Salmon Pink", 1.00, 0.52, 0.50},
    {"R32 Medium Salmon Pink", 1.00, 0.25, 0.24},
    {"R33 No Color Pink", 1.00, 0.76, 0.82},
    {"R333 Blush Pink", 0.98, 0.77, 0.85},
    {"R34 Flesh Pink", 1.00, 0.55, 0.55},
    {"R35 Light Pink", 1.00, 0.65, 0.73},
    {"R36 Medium Pink", 1.00, 0.43, 0.59},
    {"R336 Harrowby Pink", 1.00, 0.45, 0.72},
    {"R37 Pale Rose Pink", 0.97, 0.69, 0.80},
    {"R337 True Pink", 1.00, 0.69, 0.76},
    {"R38 Light Rose", 1.00, 0.73, 0.89},
    {"R39 Exotic Sangria", 0.91, 0.00, 0.74},
    {"R339 Broadway Pink", 1.00, 0.07, 0.51},
    {"R40 Light Salmon", 1.00, 0.31, 0.12},
    {"R41 Salmon", 1.00, 0.36, 0.19},
    {"R42 Deep Salmon", 1.00, 0.11, 0.15},
    {"R342 Rose Pink", 1.00, 0.08, 0.38},
    {"R43 Deep Pink", 1.00, 0.24, 0.58},
    {"R343 Neon Pink", 1.00, 0.22, 0.50},
    {"R44 Middle Rose", 1.00, 0.20, 0.71},
    {"R344 Follies Pink", 1.00, 0.02, 0.83},
    {"R45 Rose", 0.92, 0.00, 0.43},
    {"R46 Magenta", 0.74, 0.02, 0.36},
    {"R346 Tropical Magenta", 1.00, 0.18, 0.84},
    {"R47 Light Rose Purple", 0.80, 0.31, 0.73},
    {"R48 Rose Purple", 0.78, 0.00, 0.81},
    {"R49 Medium Purple", 0.79, 0.00, 0.90},
    {"R50 Mauve", 0.73, 0.00, 0.17},
    {"R51 Surprise Pink", 0.90, 0.80, 1.00},
    {"R351 Lavender Mist", 0.94, 0.86, 1.00},
    {"R52 Light Lavender", 0.87, 0.75, 1.00},
    {"R53 Pale Lavender", 0.89, 0.86, 1.00},
    {"R54 Special Lavender", 0.90, 0.78, 1.00},
    {"R55 Lilac", 0.75, 0.67, 0.99},
    {"R355 Pale Violet", 0.65, 0.56, 1.00},
    {"R56 Gypsy Lavender", 0.55, 0.18, 1.00},
    {"R356 Middle Lavender", 0.76, 0.55, 1.00},
    {"R57 Lavender", 0.71, 0.51, 1.00},
    {"R357 Royal Lavender", 0.54, 0.17, 1.00},
    {"R58 Deep Lavender", 0.58, 0.25, 0.99},
    {"R358 Rose Indigo", 0.56, 0.04, 0.92},
    {"R59 Indigo", 0.45, 0.00, 1.00},
    {"R359 Medium Light", 0.41, 0.25, 1.00},
    {"R60 No Color Blue", 0.80, 0.85, 1.00},
    {"R360 Clearwater", 0.79, 0.82, 1.00},
    {"R61 Mist Blue", 0.83, 0.92, 1.00},
    {"R62 Booster Blue", 0.63, 0.81, 1.00},
    {"R63 Pale Blue", 0.64, 0.83, 1.00},
    {"R363 Aquamarine", 0.67, 0.91, 1.00},
    {"R64 Light Steel Blue", 0.31, 0.68, 0.99},
    {"R65 Daylight Blue", 0.00, 0.66, 1.00},
    {"R365 Meloran Delft Blue", 0.56, 0.62, 1.00},
    {"R66 Cool Blue", 0.58, 0.92, 1.00},
    {"R67 Light Sky Blue", 0.08, 0.66, 1.00},
    {"R367 Slate Blue", 0.27, 0.65, 1.00},
    {"R68 Sky Blue", 0.27, 0.49, 1.00},
    {"R69 Brilliant Blue", 0.00, 0.64, 0.97},
    {"R70 Nile Blue", 0.42, 0.90, 1.00},
    {"R370 Italian Blue", 0.00, 0.80, 0.87},
    {"R71 Sea Blue", 0.00, 0.59, 0.78},
    {"R371 Theatre Booster 1", 0.64, 0.66, 1.00},
    {"R72 Azure Blue", 0.33, 0.80, 1.00},
    {"R372 Theatre Booster 2", 0.85, 0.86, 1.00},
    {"R73 Peacock Blue", 0.00, 0.64, 0.72},
    {"R373 Theatre Booster 3", 0.88, 0.91, 0.99},
    {"R74 Night Blue", 0.26, 0.00, 1.00},
    {"R76 Light Green Blue", 0.00, 0.34, 0.45},
    {"R77 Green Blue", 0.00, 0.31, 0.58},
    {"R78 Pelda Blue", 0.44, 0.44, 1.00},
    {"R79 Bright Blue", 0.09, 0.15, 1.00},
    {"R80 Primary Blue", 0.00, 0.28, 1.00},
    {"R81 Urban Blue", 0.28, 0.44, 1.00},
    {"R82 Surprise Blue", 0.31, 0.20, 0.97},
    {"R382 Congo Blue", 0.15, 0.00, 0.44},
    {"R83 Medium Blue", 0.01, 0.16, 0.93},
    {"R383 Sapphire Blue", 0.00, 0.13, 0.82},
    {"R84 Zephyr Blue", 0.34, 0.40, 1.00},
    {"R85 Deep Blue", 0.00, 0.29, 0.81},
    {"R385 Royal Blue", 0.31, 0.01, 0.81},
    {"R86 Pea Green", 0.54, 0.98, 0.10},
    {"R87 Pale Yellow Green", 0.94, 1.00, 0.73},
    {"R88 Light Green", 0.86, 1.00, 0.57},
    {"R388 Gaslight Green", 0.82, 0.96, 0.31},
    {"R89 Moss Green", 0.32, 0.96, 0.33},
    {"R389 Chroma Green", 0.16, 0.96, 0.20},
    {"R90 Dark Yellow Green", 0.00, 0.50, 0.02},
    {"R91 Primary Green", 0.00, 0.37, 0.17},
    {"R92 Turquoise", 0.10, 1.00, 0.76},
    {"R93 Blue Green", 0.00, 0.64, 0.63},
    {"R94 Kelly Green", 0.00, 0.60, 0.36},
    {"R95 Medium Blue Green", 0.00, 0.61, 0.57},
    {"R395 Teal Green", 0.00, 0.45, 0.42},
    {"R96 Lime", 0.95, 1.00, 0.42},
    {"R97 Light Grey", 0.75, 0.75, 0.75},
    {"R98 Medium Grey", 0.56, 0.54, 0.54},
    {"R398 NeutralGrey", 0.69, 0.71, 0.73},
    {"R99 Chocolate", 0.70, 0.55, 0.47},
});

// R2001 to R2010 in order, so code R20nn is row nn - 1 and list index nn.
inline constexpr auto kRoscoCalvaneRows = std::to_array<Gel>({
    {"R2001 ZN Red", 0.62, 0.12, 0.2},
    {"R2002 ZN Orange", 0.86, 0.45, 0.15},
    {"R2003 ZN Yellow", 1.0, 0.74, 0.0},
    {"R2004 ZN Green", 0.0, 0.46, 0.08},
    {"R2005 ZN Cyan", 0.0, 0.59, 0.6},
    {"R2006 ZN Azure", 0.0, 0.37, 0.79},
    {"R2007 ZN Blue", 0.12, 0.35, 0.72},
    {"R2008 ZN Indigo", 0.13, 0.09, 0.52},
    {"R2009 ZN Violet", 0.25, 0.1, 0.43},
    {"R2010 ZN Magenta", 0.7, 0.27, 0.73},
});

// Row 0 is the list's "Custom" entry; "Cranberry 1" is stored as exact fractions of 255.
inline constexpr auto kGradColorRows = std::to_array<Gel>({
    {"Custom", 0.9961, 0.7961, 0.4784},
    {"Cranberry 1", 243.0 / 255, 174.0 / 255, 188.0 / 255},
    {"Cranberry 2", 0.9059, 0.3647, 0.4745},  // chosen
    {"Cranberry 3", 0.8588, 0.0471, 0.2118},  // chosen
    {"Tangerine 1", 1.0, 0.8353, 0.7098},  // chosen
    {"Tangerine 2", 1.0, 0.6667, 0.4157},  // chosen
    {"Tangerine 3", 1.0, 0.502, 0.1255},  // chosen
    {"Straw 1", 1.0, 0.9176, 0.3922},  // chosen
    {"Straw 2", 1.0, 0.8314, 0.0},
    {"Straw 3", 0.9804, 0.7451, 0.0},  // chosen
    {"Tobacco 1", 0.8745, 0.8118, 0.7451},  // chosen
    {"Tobacco 2", 0.7529, 0.6196, 0.4902},  // chosen
    {"Tobacco 3", 0.6275, 0.4314, 0.2353},  // chosen
    {"Chocolate 1", 0.8235, 0.7725, 0.7373},  // chosen
    {"Chocolate 2", 0.6471, 0.5412, 0.4784},  // chosen
    {"Chocolate 3", 0.4706, 0.3137, 0.2157},  // chosen
    {"Plum 1", 0.851, 0.7333, 0.8235},  // chosen
    {"Plum 2", 0.7059, 0.4627, 0.6471},  // chosen
    {"Plum 3", 0.5569, 0.1961, 0.4706},  // chosen
    {"Grape 1", 0.8039, 0.7373, 0.8745},  // chosen
    {"Grape 2", 0.6078, 0.4784, 0.7529},  // chosen
    {"Grape 3", 0.4118, 0.2157, 0.6275},  // chosen
    {"Tropic Blue 1", 0.6667, 0.8745, 0.9529},  // chosen
    {"Tropic Blue 2", 0.3333, 0.7529, 0.9098},  // chosen
    {"Tropic Blue 3", 0.0, 0.6275, 0.8627},
    {"Coral 1/8", 1.0, 0.9961, 0.9882},  // chosen
    {"Coral 1/4", 1.0, 0.9882, 0.9725},  // chosen
    {"Coral 1/2", 1.0, 0.9804, 0.949},  // chosen
    {"Coral 1", 1.0, 0.9608, 0.8941},  // chosen
    {"Coral 2", 1.0, 0.9176, 0.7922},  // chosen
    {"Coral 3", 0.9961, 0.8784, 0.6863},  // chosen
    {"Coral 4", 0.9961, 0.8353, 0.5843},  // chosen
    {"Coral 5", 0.9961, 0.7961, 0.4784},
    {"Magenta 1", 0.9686, 0.8235, 0.9176},  // chosen
    {"Magenta 2", 0.9373, 0.6471, 0.8353},  // chosen
    {"Magenta 3", 0.9059, 0.4706, 0.7529},  // chosen
    {"Magenta 4", 0.8745, 0.2941, 0.6706},  // chosen
    {"Magenta 5", 0.8431, 0.1176, 0.5882},  // chosen
    {"Pink 1", 0.9922, 0.8824, 0.9294},  // chosen
    {"Pink 2", 0.9843, 0.7647, 0.8588},  // chosen
    {"Pink 3", 0.9765, 0.6471, 0.7882},  // chosen
    {"Pink 4", 0.9686, 0.5294, 0.7176},  // chosen
    {"Pink 5", 0.9608, 0.4118, 0.6471},  // chosen
    {"Red 1", 0.9843, 0.8196, 0.8471},  // chosen
    {"Red 2", 0.9725, 0.6392, 0.6902},  // chosen
    {"Red 3", 0.9569, 0.4588, 0.5373},  // chosen
    {"Red 4", 0.9451, 0.2784, 0.3804},  // chosen
    {"Red 5", 0.9294, 0.098, 0.2275},
    {"Yellow 1", 1.0, 0.9765, 0.8},  // chosen
    {"Yellow 2", 1.0, 0.9529, 0.6},  // chosen
    {"Yellow 3", 1.0, 0.9294, 0.4},  // chosen
    {"Yellow 4", 1.0, 0.9059, 0.2},  // chosen
    {"Yellow 5", 1.0, 0.8824, 0.0},  // chosen
    {"Green 1", 0.8471, 0.9333, 0.8627},  // chosen
    {"Green 2", 0.6941, 0.8667, 0.7255},  // chosen
    {"Green 3", 0.5412, 0.8, 0.5882},  // chosen
    {"Green 4", 0.3882, 0.7333, 0.451},  // chosen
    {"Green 5", 0.2353, 0.6667, 0.3137},  // chosen
    {"Cyan 1", 0.8, 0.9412, 0.9647},  // chosen
    {"Cyan 2", 0.6, 0.8824, 0.9294},  // chosen
    {"Cyan 3", 0.4, 0.8235, 0.8941},  // chosen
    {"Cyan 4", 0.2, 0.7647, 0.8588},  // chosen
    {"Cyan 5", 0.0, 0.7059, 0.8235},  // chosen
    {"Cool Blue 1", 0.8784, 0.9216, 0.9725},  // chosen
    {"Cool Blue 2", 0.7569, 0.8431, 0.9451},  // chosen
    {"Cool Blue 3", 0.6353, 0.7647, 0.9176},  // chosen
    {"Cool Blue 4", 0.5137, 0.6863, 0.8902},  // chosen
    {"Cool Blue 5", 0.3922, 0.6078, 0.8627},  // chosen
    {"Blue 1", 0.8, 0.898, 0.9529},  // chosen
    {"Blue 2", 0.6, 0.7961, 0.9098},  // chosen
    {"Blue 3", 0.4, 0.6941, 0.8627},  // chosen
    {"Blue 4", 0.2, 0.5922, 0.8196},  // chosen
    {"Blue 5", 0.0, 0.4902, 0.7725},
});

// 37 labels for the 36 rows: index 1 is "CC05R" and index 36 is "CC50M".
inline constexpr auto kColorCompensatingPresets = buildPresetList(kColorCompensatingRows);
// 11 labels: "Custom" and the 10 rows.
inline constexpr auto kColorConversionPresets = buildPresetList(kColorConversionRows);
// 11 labels: "Custom" and the 10 rows.
inline constexpr auto kLightBalancingPresets = buildPresetList(kLightBalancingRows);
// 95 rows and 96 labels. A copied row keeps its name, so "80A Blue" is index 33 here and index 1
// in the colour conversion list.
inline constexpr auto kPhotographicPresets = buildPresetList(kPhotographicRows);
// 31 labels: "Custom" and the 30 rows.
inline constexpr auto kGamCineFiltersPresets = buildPresetList(kGamCineFiltersRows);
inline constexpr auto kGamColorPresets = buildPresetList(kGamColorRows);
// 7 labels: "Custom" and the 6 rows.
inline constexpr auto kGamNakedCosmeticsPresets = buildPresetList(kGamNakedCosmeticsRows);
inline constexpr auto kLSeriesPresets = buildPresetList(kLSeriesRows);
// 33 labels: "Custom" and the 32 rows.
inline constexpr auto kRoscoCalcolorPresets = buildPresetList(kRoscoCalcolorRows);
// 39 labels: "Custom" and the 38 rows.
inline constexpr auto kRoscoCinegelPresets = buildPresetList(kRoscoCinegelRows);
inline constexpr auto kRoscoCineluxPresets = buildPresetList(kRoscoCineluxRows);
// 11 labels: "Custom" and the 10 rows.
inline constexpr auto kRoscoCalvanePresets = buildPresetList(kRoscoCalvaneRows);
// names rather than buildPresetList, so this list has exactly 73 labels, one per row, with no
// second "Custom".
inline constexpr auto kGradColorPresets = names(kGradColorRows);

} // namespace gelrows

// The thirteen catalogues.
inline constexpr GelCatalogue kColorCompensatingGels{"Color compensating", gelrows::kColorCompensatingRows,
                                                     gelrows::kColorCompensatingPresets};
// Each catalogue pairs a rows array with the list built from that same array. gelAt's offset is
// the difference in their lengths, so pairing a list with other rows would shift every lookup.
inline constexpr GelCatalogue kColorConversionGels{"Color conversion", gelrows::kColorConversionRows,
                                                   gelrows::kColorConversionPresets};
inline constexpr GelCatalogue kLightBalancingGels{"Light balancing", gelrows::kLightBalancingRows,
                                                  gelrows::kLightBalancingPresets};
// Here index 1 is "1A Pale Pink", indices 33 to 36 are the blue conversion filters, 37 to 46 the
// light balancing filters, 47 to 52 the amber conversion filters, and 95 is "CC50M".
inline constexpr GelCatalogue kPhotographicGels{"Photographic filter", gelrows::kPhotographicRows,
                                                gelrows::kPhotographicPresets};
inline constexpr GelCatalogue kGamCineFiltersGels{"GamColor CineFilters", gelrows::kGamCineFiltersRows,
                                                  gelrows::kGamCineFiltersPresets};
inline constexpr GelCatalogue kGamColorGels{"GamColor", gelrows::kGamColorRows, gelrows::kGamColorPresets};
inline constexpr GelCatalogue kGamNakedCosmeticsGels{"GamColor Naked Cosmetics", gelrows::kGamNakedCosmeticsRows,
                                                     gelrows::kGamNakedCosmeticsPresets};
inline constexpr GelCatalogue kLSeriesGels{"L-series gel", gelrows::kLSeriesRows, gelrows::kLSeriesPresets};
inline constexpr GelCatalogue kRoscoCalcolorGels{"Rosco Calcolor", gelrows::kRoscoCalcolorRows,
                                                 gelrows::kRoscoCalcolorPresets};
inline constexpr GelCatalogue kRoscoCinegelGels{"Rosco Cinegel", gelrows::kRoscoCinegelRows,
                                                gelrows::kRoscoCinegelPresets};
inline constexpr GelCatalogue kRoscoCineluxGels{"Rosco Cinelux", gelrows::kRoscoCineluxRows,
                                                gelrows::kRoscoCineluxPresets};
inline constexpr GelCatalogue kRoscoCalvaneGels{"Rosco Calvane Selection", gelrows::kRoscoCalvaneRows,
                                                gelrows::kRoscoCalvanePresets};
// The only catalogue whose list and rows have equal lengths. gelAt(0) still returns null, so row
// 0, whose values equal those of "Coral 5", is reached only by indexing rows directly.
inline constexpr GelCatalogue kGradColorGels{"Grad color", gelrows::kGradColorRows, gelrows::kGradColorPresets};

} // namespace imaging
