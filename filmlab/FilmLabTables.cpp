/*
 * Looks up preset colours in the two catalogue tables and fills the multiply tables that map each
 * channel level to level × component, truncated and limited to the channel range. Grad list rows
 * index the grad table directly. Gel list rows are shifted by one, since gel row 0 is "Custom" and
 * takes the grad table's row 0.
 */
#include "filmlab/FilmLabTables.h"

namespace orvo::filmlab {

namespace {

fx::ColorD colorOf(const imaging::Gel& row)
{
    return {row.r, row.g, row.b};
}

// trunc(v) limited to 0..full; NaN gives 0.
int32_t entry(double v, int32_t full)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, gives 0
    // along with zero and negatives.
    if (!(v > 0))
        return 0;
    return v >= full ? full : static_cast<int32_t>(v);
}

} // namespace

fx::ColorD gradPresetColor(int32_t index)
{
    const auto& rows = imaging::gelrows::kGradColorRows;
    // Row 0 and any index past the table both give row 0's colour.
    if (index <= 0 || static_cast<std::size_t>(index) >= rows.size())
        return colorOf(rows[0]);
    return colorOf(rows[static_cast<std::size_t>(index)]);
}

fx::ColorD gelPresetColor(int32_t index)
{
    if (index <= 0 || static_cast<std::size_t>(index) >= kGelPresetCount)
        return gradPresetColor(0);
    // Gel list row i is GamColor row i - 1; row 0 was handled above.
    return colorOf(imaging::gelrows::kGamColorRows[static_cast<std::size_t>(index) - 1]);
}

void MultiplyTables::setIdentity()
{
    for (int c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < 256; ++i)
            table8[256 * c + i] = static_cast<uint8_t>(i);
        // A 16-bit channel has 32769 entries, so full scale (32768) has its own entry.
        for (int32_t i = 0; i <= 32768; ++i)
            table16[32769 * c + i] = static_cast<uint16_t>(i);
    }
}

void buildMultiplyTables(const fx::ColorD& color, MultiplyTables& tables)
{
    const double k = 1.0 / 255;  // 0.00392156862745098, the double nearest 1/255
    const double u = 1.0 / 32768;
    const double rgb[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < 256; ++i)
            tables.table8[256 * c + i] = static_cast<uint8_t>(entry(((i * k) * rgb[c]) * 255, 255));
        for (int32_t i = 0; i <= 32768; ++i)
            tables.table16[32769 * c + i] = static_cast<uint16_t>(entry(((i * u) * rgb[c]) * 32768, 32768));
    }
}

} // namespace orvo::filmlab
