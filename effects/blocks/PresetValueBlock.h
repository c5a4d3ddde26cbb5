#pragma once

// A preset list that stands for values of one control (light sources for a temperature, filters for a
// number of stops). In the host (effect flag HostCreated) choosing a preset writes its value into the
// control, marked changed, and the control is what renders; elsewhere a chosen preset's own value
// renders and the control is enabled only for "Custom" (entry 0). A stored index outside the list
// counts as "Custom".

#include "framework/Effect.h"
#include "framework/Parameter.h"

#include <cstdint>

namespace orvo::blocks {

struct PresetValueBlock {
    int list;                              // the preset list
    int control;                           // the Range the presets stand for
    double (*presetValue)(int32_t preset);  // the value of a preset other than "Custom"

    static bool hostCreated(const fx::Effect& e) { return (e.flags & fx::EffectFlag::HostCreated) != 0; }

    // The chosen preset, 0 for "Custom".
    int32_t preset(const fx::Effect& e) const
    {
        const fx::Parameter& p = e.params[list];
        const int32_t i = p.list.current;
        return i > 0 && i < p.list.count ? i : 0;
    }

    // The value a render uses.
    double value(const fx::Effect& e) const
    {
        const int32_t p = preset(e);
        return !hostCreated(e) && p != 0 ? presetValue(p) : e.valueAsDouble(control);
    }

    void parameterChanged(fx::Effect& e, int index) const
    {
        if (index != list)
            return;
        fx::Parameter& c = e.params[control];
        const int32_t p = preset(e);
        if (!hostCreated(e)) {
            c.setEnabled(p == 0);
        } else if (p != 0) {
            c.range.current = presetValue(p);
            c.orFlags(fx::ParamFlag::Dirty);
        }
    }
};

} // namespace orvo::blocks
