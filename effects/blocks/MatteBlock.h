#pragma once

// The selection group of the effects that expose a whole matte: what it is keyed on ("Extract On"),
// the tent's position and range, a clip group, shrink/grow, a horizontal and a vertical blur with a
// gang box, and invert. The block takes twelve consecutive records from `first`, in the order of Row.
// Keys carry no prefix; an owner that needs one wraps the rows in fx::prefixed.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/Rect.h"
#include "framework/RenderInfo.h"
#include "imaging/matte/Selection.h"

namespace orvo::blocks {

struct MatteBlock {
    enum Row : int {
        ExtractOn = 0,
        Position,
        Range,
        ClipGroup,
        ClipBlack,
        ClipWhite,
        ClipGroupEnd,
        Adjust,
        BlurX,
        BlurY,
        Gang,
        Invert,
        Count,
    };

    int first;

    // The twelve rows. Their defaults come from `defaults`: "Extract On", "Position" = position × 100
    // and "Range" = range × 50 (both in single precision: a range of 1.6 shows as 80), the two blurs
    // and the gang; clip, shrink/grow and invert start at 0 and off. "Vertical Blur" starts disabled
    // while the gang is on.
    static constexpr fx::ParamRows<Count> rows(const imaging::SelectionSettings& defaults = {})
    {
        return {
            fx::list("extractOn", "Extract On", imaging::kExtractOnLabels, imaging::kExtractOnCount,
                     defaults.extractOn)
                .with(fx::ParamFlag::Chooser),
            fx::range("position", "Position", 0, 100, defaults.position * 100.0f),
            fx::range("range", "Range", 0, 100, defaults.range * 50.0f),
            fx::group("clip", "Clip", false),
            fx::range("clipBlack", "Clip Black", 0, 100, 0),
            fx::range("clipWhite", "Clip White", 0, 100, 0),
            fx::groupEnd(),
            fx::range("matteAdjust", "Shrink/Grow", -50, 50, 0),
            fx::range("matteBlurX", "Horizontal Blur", 0, 500, defaults.blurX),
            fx::range("matteBlurY", "Vertical Blur", 0, 500, defaults.blurY).enabledIf(!defaults.gang),
            fx::boolean("matteBlurGang", "Gang Blur", defaults.gang).notify(),
            fx::boolean("invert", "Invert", false),
        };
    }

    // The gang rule: a change of "Gang Blur" enables "Vertical Blur" exactly when the gang is off (the
    // vertical value is kept; the engine reads the horizontal one while ganged).
    fx::Gang gang() const { return {first + Gang, first + BlurX, {first + BlurY, -1}, false}; }

    void parameterChanged(fx::Effect& e, int index) const { gang().parameterChanged(e, index); }

    // The engine's settings: position × 0.01, range × 0.02, the clips × 0.01 (in single precision),
    // the rest as stored.
    imaging::SelectionSettings read(const fx::Effect& e) const
    {
        return {
            .extractOn = e.valueAsInt(first + ExtractOn),
            .position = static_cast<float>(e.valueAsDouble(first + Position) * 0.01),
            .range = static_cast<float>(e.valueAsDouble(first + Range) * 0.02),
            .clipBlack = static_cast<float>(e.valueAsDouble(first + ClipBlack) * 0.01),
            .clipWhite = static_cast<float>(e.valueAsDouble(first + ClipWhite) * 0.01),
            .adjust = e.valueAsDouble(first + Adjust),
            .blurX = e.valueAsDouble(first + BlurX),
            .blurY = e.valueAsDouble(first + BlurY),
            .gang = e.valueAsBool(first + Gang) != 0,
            .invert = e.valueAsBool(first + Invert) != 0,
        };
    }

    // rect grown by the matte's reach (imaging::matteReach: shrink/grow radius plus blur border) on
    // each side, saturating at the int32 limits.
    fx::Rect reach(const fx::Effect& e, const fx::RenderInfo& info, const fx::Rect& rect) const
    {
        const imaging::MatteReach r = imaging::matteReach(read(e), info);
        return fx::grow(rect, r.x, r.y);
    }
};

} // namespace orvo::blocks
