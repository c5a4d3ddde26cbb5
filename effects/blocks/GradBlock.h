#pragma once

// The "Grad" group of the graduated effects: "Enable", "ND Brightness", "Direction", "Size" and the
// four corner points (hidden; the viewer's handles place them), each stored centred on the image.
// "Enable" turns the gradient on and enables the controls that follow it. Some effects leave out "ND
// Brightness", or both it and "Enable" (their gradient is always on); the block takes the records of
// its Controls consecutively from `first`, in the order of Row without the left-out ones.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/RenderInfo.h"
#include "imaging/gradient/Gradient.h"

#include <cstdint>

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
    // The optional controls the group carries.
    enum class Controls : uint8_t {
        EnableAndND,  // all ten records
        EnableOnly,   // no "ND Brightness"
        None,         // neither "Enable" nor "ND Brightness": the gradient is always on
    };
    static constexpr const char* const kDirections[] = {"Top-to-bottom", "Bottom-to-top", "Left-to-right",
                                                        "Right-to-left"};

    int first;
    Controls controls = Controls::EnableAndND;

    // The number of records of a group with the given controls.
    static constexpr int count(Controls c)
    {
        return Count - (c == Controls::EnableOnly ? 1 : c == Controls::None ? 2 : 0);
    }
    static constexpr bool has(Controls c, Row row)
    {
        if (row == ND)
            return c == Controls::EnableAndND;
        return row != Enable || c != Controls::None;
    }
    bool has(Row row) const { return has(controls, row); }
    // The table index of a row the group carries.
    constexpr int at(Row row) const
    {
        int i = first;
        for (int r = Group; r < row; ++r)
            i += has(controls, static_cast<Row>(r)) ? 1 : 0;
        return i;
    }

    // The rows, "Enable" on or off by default and the controls after it enabled to match (without
    // "Enable" they are always enabled); `boxed` puts BoxGroup on the group's begin and the same bit
    // on its end.
    template <Controls C = Controls::EnableAndND>
    static constexpr fx::ParamRows<count(C)> rows(bool enable, bool boxed = true)
    {
        const uint32_t box = boxed ? fx::ParamFlag::BoxGroup : 0;
        const bool on = enable || C == Controls::None;
        const fx::ParamRows<Count> all = {
            fx::group("Grad", "Grad").with(box),
            fx::boolean("gradEnable", "Enable", enable).notify(),
            fx::range("grad_nd", "ND Brightness", 0, 100, 0).enabledIf(on),
            fx::list("dir", "Direction", kDirections).enabledIf(on),
            fx::range("grad_size", "Size", 1, 199, 100).enabledIf(on),
            fx::point("ul", "Upper-Left", -0.5, -0.5).hidden().enabledIf(on),
            fx::point("ur", "Upper-Right", 0.5, -0.5).hidden().enabledIf(on),
            fx::point("lr", "Lower-Right", 0.5, 0.5).hidden().enabledIf(on),
            fx::point("ll", "Lower-Left", -0.5, 0.5).hidden().enabledIf(on),
            fx::groupEnd().with(box),
        };
        fx::ParamRows<count(C)> out{};
        int at = 0;
        for (int r = Group; r < Count; ++r)
            if (has(C, static_cast<Row>(r)))
                out[at++] = all[r];
        return out;
    }

    // A change of "Enable" enables the controls after it through the corners exactly when it is on.
    void parameterChanged(fx::Effect& e, int index) const
    {
        if (!has(Enable) || index != at(Enable))
            return;
        for (int row = ND; row <= LowerLeft; ++row)
            if (has(static_cast<Row>(row)))
                e.params[at(static_cast<Row>(row))].setEnabled(enabled(e));
    }

    // Whether the gradient is on: "Enable", or always without it.
    bool enabled(const fx::Effect& e) const { return !has(Enable) || e.valueAsBool(at(Enable)) != 0; }
    // "ND Brightness" / 100; 0 without it.
    double nd(const fx::Effect& e) const { return has(ND) ? e.valueAsDouble(at(ND)) / 100.0 : 0.0; }

    // The gradient of a render: the corners in whole-image pixels, x = width × (x + 0.5) and
    // y = height × (y + 0.5) in double precision (the render's image size, scaled in a preview), Size / 100
    // and the direction's index.
    imaging::GradientSettings read(const fx::Effect& e, const fx::RenderInfo& info) const
    {
        imaging::GradientSettings s;
        for (int k = 0; k < 4; ++k) {
            const fx::PointD p = e.pointValue(at(static_cast<Row>(UpperLeft + k)));
            s.corners[k] = {info.imageWidth * (p.x + 0.5), info.imageHeight * (p.y + 0.5)};
        }
        s.size = e.valueAsDouble(at(Size)) / 100.0;
        s.direction = e.valueAsInt(at(Direction));
        return s;
    }

    // A new one-channel mask of the input's size, channel width and bounds holding the gradient of the
    // render over rect.
    fx::ImageRef mask(const fx::Effect& e, const fx::RenderInfo& info, const fx::Image& input,
                      const fx::Rect& rect) const
    {
        fx::ImageRef m = fx::makeImage(input.width, input.height, 1, input.bytesPerChannel);
        m->bounds = input.bounds;
        imaging::makeGradientMask(*m, read(e, info), rect);
        return m;
    }
};

} // namespace orvo::blocks
