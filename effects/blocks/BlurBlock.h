#pragma once

// The blur pair of the blurring effects: a horizontal and a vertical amount in thousandths of the
// image height and a gang box under which the vertical amount follows the horizontal one. The block
// takes three consecutive records: horizontal at `first`, vertical at first + 1, gang at first + 2.
// Effects label the three differently, so the labels and the default are the caller's.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/Rect.h"
#include "framework/RenderInfo.h"
#include "imaging/blur/SeparableBlur.h"

namespace orvo::blocks {

struct BlurBlock {
    int first;

    // "blurX", "blurY" 0..1000 at def, the vertical one starting disabled as it follows while
    // ganged, and the gang box (on, notifying so that the dialog can enable the vertical control).
    static constexpr fx::ParamRows<3> rows(const char* hLabel, const char* vLabel, const char* gangLabel, double def,
                                           const char* gangKey = "gang")
    {
        return {fx::range("blurX", hLabel, 0, 1000, def).notify(), fx::range("blurY", vLabel, 0, 1000, def).disabled(),
                fx::boolean(gangKey, gangLabel, true).notify()};
    }

    // The amounts in pixels (RenderInfo's unit conversions), the vertical one the horizontal while
    // ganged.
    struct Pixels {
        float horizontal = 0;
        float vertical = 0;
    };

    int horizontal() const { return first; }
    int vertical() const { return first + 1; }
    // The gang rule: a change of the gang enables the vertical control exactly when it is off; a
    // change of the horizontal amount while ganged copies it into the vertical one.
    fx::Gang gang() const { return {first + 2, first, {first + 1, -1}, true}; }

    // The vertical amount in use, in thousandths of the image height.
    double verticalValue(const fx::Effect& e) const { return gang().value(e, vertical()); }
    // Some amount > 0: the blur does something.
    bool any(const fx::Effect& e) const { return e.valueAsDouble(horizontal()) > 0 || verticalValue(e) > 0; }

    void parameterChanged(fx::Effect& e, int index) const { gang().parameterChanged(e, index); }

    // The amounts of a render.
    Pixels read(const fx::Effect& e, const fx::RenderInfo& info) const
    {
        return {info.unitsToPixelsX(static_cast<float>(e.valueAsDouble(horizontal()))),
                info.unitsToPixelsY(static_cast<float>(verticalValue(e)))};
    }

    // The blur set to the amounts and the render's pass count.
    void configure(imaging::SeparableBlur& blur, const fx::Effect& e, const fx::RenderInfo& info) const
    {
        const Pixels p = read(e, info);
        blur.setAmounts(p.horizontal, p.vertical);
        blur.setPasses(info.passes);
    }

    // rect grown by the blur's border on each side (imaging::blurBorder of the amounts in pixels and
    // the pass count), saturating at the int32 limits.
    fx::Rect reach(const fx::Effect& e, const fx::RenderInfo& info, const fx::Rect& rect) const
    {
        const Pixels p = read(e, info);
        return fx::grow(rect, imaging::blurBorder(p.horizontal, info.passes),
                        imaging::blurBorder(p.vertical, info.passes));
    }
};

} // namespace orvo::blocks
