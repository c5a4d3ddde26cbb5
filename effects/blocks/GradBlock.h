#pragma once

// The "Grad" group of the graduated effects: "Enable", "ND Brightness", "Direction", "Size" and the
// four corner points (hidden; the viewer's handles place them), each stored centred on the image.
// "Enable" turns the gradient on and enables the controls that follow it. The block takes ten
// consecutive records from `first`, in the order of Row.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/RenderInfo.h"
#include "imaging/gradient/Gradient.h"

namespace orvo::blocks {

struct GradBlock {
    enum Row : int {
        Group = 0,
        Enable,
        ND,
        Direction,
        Size,
        UpperLeft,
        UpperRight,
        LowerRight,
        LowerLeft,
        End,
        Count,
    };
    static constexpr const char* const kDirections[] = {"Top-to-bottom", "Bottom-to-top", "Left-to-right",
                                                        "Right-to-left"};

    int first;

    // The rows, "Enable" on or off by default and the controls after it enabled to match; `boxed` puts
    // BoxGroup on the group's begin and the same bit on its end.
    static constexpr fx::ParamRows<Count> rows(bool enable, bool boxed = true)
    {
        const uint32_t box = boxed ? fx::ParamFlag::BoxGroup : 0;
        return {
            fx::group("Grad", "Grad").with(box),
            fx::boolean("gradEnable", "Enable", enable).notify(),
            fx::range("grad_nd", "ND Brightness", 0, 100, 0).enabledIf(enable),
            fx::list("dir", "Direction", kDirections).enabledIf(enable),
            fx::range("grad_size", "Size", 1, 199, 100).enabledIf(enable),
            fx::point("ul", "Upper-Left", -0.5, -0.5).hidden().enabledIf(enable),
            fx::point("ur", "Upper-Right", 0.5, -0.5).hidden().enabledIf(enable),
            fx::point("lr", "Lower-Right", 0.5, 0.5).hidden().enabledIf(enable),
            fx::point("ll", "Lower-Left", -0.5, 0.5).hidden().enabledIf(enable),
            fx::groupEnd().with(box),
        };
    }

    // A change of "Enable" enables "ND Brightness" through the corners exactly when it is on.
    void parameterChanged(fx::Effect& e, int index) const
    {
        if (index != first + Enable)
            return;
        for (int row = ND; row <= LowerLeft; ++row)
            e.params[first + row].setEnabled(enabled(e));
    }

    bool enabled(const fx::Effect& e) const { return e.valueAsBool(first + Enable) != 0; }
    // "ND Brightness" / 100.
    double nd(const fx::Effect& e) const { return e.valueAsDouble(first + ND) / 100.0; }

    // The gradient of a render: the corners in whole-image pixels, x = width × (x + 0.5) and
    // y = height × (y + 0.5) in double precision (the render's image size, scaled in a preview), Size / 100
    // and the direction's index.
    imaging::GradientSettings read(const fx::Effect& e, const fx::RenderInfo& info) const
    {
        imaging::GradientSettings s;
        for (int k = 0; k < 4; ++k) {
            const fx::PointD p = e.pointValue(first + UpperLeft + k);
            s.corners[k] = {info.imageWidth * (p.x + 0.5), info.imageHeight * (p.y + 0.5)};
        }
        s.size = e.valueAsDouble(first + Size) / 100.0;
        s.direction = e.valueAsInt(first + Direction);
        return s;
    }
};

} // namespace orvo::blocks
