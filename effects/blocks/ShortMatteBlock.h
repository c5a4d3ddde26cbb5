#pragma once

// The short selection group: a "Selection" group with the tent's position and range (both
// percentages) and one blur for both directions. What the matte is keyed on is the owner's choice,
// not a control. The block takes five consecutive records from `first`, in the order of Row.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/Rect.h"
#include "framework/RenderInfo.h"
#include "imaging/matte/Selection.h"

namespace orvo::blocks {

struct ShortMatteBlock {
    enum Row : int { Group = 0, Position, Range, Blur, End, Count };

    int first;

    // The rows with the given "Position" and "Range" defaults (slider values); "Blur" starts at 0.
    static constexpr fx::ParamRows<Count> rows(double position, double range)
    {
        using fx::ParamFlag::Percent;
        return {
            fx::group("matte", "Selection"),
            fx::range("mattePosition", "Position", 0, 100, position).with(Percent),
            fx::range("matteRange", "Range", 0, 100, range).with(Percent),
            fx::range("matteBlur", "Blur", 0, 1000, 0),
            fx::groupEnd(),
        };
    }

    // The engine's settings keyed on extractOn: position × 0.01 and range × 0.02 (taken in double,
    // narrowed to single precision), the blur for both directions (ganged); no clip, no shrink/grow,
    // no invert.
    imaging::SelectionSettings read(const fx::Effect& e, int32_t extractOn) const
    {
        const double blur = e.valueAsDouble(first + Blur);
        return {
            .extractOn = extractOn,
            .position = static_cast<float>(e.valueAsDouble(first + Position) * 0.01),
            .range = static_cast<float>(e.valueAsDouble(first + Range) * 0.02),
            .blurX = blur,
            .blurY = blur,
            .gang = true,
        };
    }

    // rect grown by the matte's blur border on each side, saturating at the int32 limits.
    fx::Rect reach(const fx::Effect& e, const fx::RenderInfo& info, const fx::Rect& rect) const
    {
        const imaging::MatteReach r = imaging::matteReach(read(e, 0), info);
        return fx::grow(rect, r.x, r.y);
    }
};

} // namespace orvo::blocks
