#pragma once

// What the matte-confined blurs of this folder share: their activity rule, their selection group
// (the short selection block without display marks, optionally a box group) and the union of two
// reaches.

#include "effects/blocks/BlurBlock.h"
#include "effects/blocks/ShortMatteBlock.h"
#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/Rect.h"

#include <algorithm>

namespace orvo::focus {

// Active unless the view shows the original; the first view (the output) only while the blur
// blurs, the views of a matte always.
inline bool active(const fx::Effect& e, int viewParam, const blocks::BlurBlock& blur)
{
    return !fx::showsOriginal(e, viewParam) && (fx::selectedView(e, viewParam) != 0 || blur.any(e));
}

constexpr fx::ParamRows<blocks::ShortMatteBlock::Count> selectionRows(double position, double range, bool boxGroup)
{
    fx::ParamRows<blocks::ShortMatteBlock::Count> rows = blocks::ShortMatteBlock::rows(position, range);
    for (fx::ParamRow& row : rows)
        row.setBits &= ~fx::ParamFlag::Percent;
    if (boxGroup)
        rows[blocks::ShortMatteBlock::Group] = rows[blocks::ShortMatteBlock::Group].with(fx::ParamFlag::BoxGroup);
    return rows;
}

// The smallest rect holding both.
constexpr fx::Rect covering(const fx::Rect& a, const fx::Rect& b)
{
    return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
            std::max(a.right, b.right)};
}

} // namespace orvo::focus
