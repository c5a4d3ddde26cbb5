#pragma once

// The tint controls: the "Tint Mode" list ("HSV", "HLS", "Replace"; "HLS" by default) and the
// "Preserve Highlights" amount right after it, which only "HLS" uses and which is enabled exactly in
// that mode. Two consecutive records from `first`; the keys are the owner's (the defaults are
// "tintMode" and "highlights").

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "imaging/gradient/Tint.h"

#include <cstdint>

namespace orvo::blocks {

struct TintModeBlock {
    enum Row : int { Mode = 0, Highlights, Count };
    static constexpr const char* const kModes[] = {"HSV", "HLS", "Replace"};
    static constexpr int32_t kDefaultMode = static_cast<int32_t>(imaging::TintMode::HLS);

    int first;

    // The rows with "Preserve Highlights" at highlights (0..100); modes = 2 offers "HSV" and "HLS" only.
    static constexpr fx::ParamRows<Count> rows(double highlights, const char* modeKey = "tintMode",
                                               const char* highlightsKey = "highlights", int32_t modes = 3)
    {
        return {
            fx::list(modeKey, "Tint Mode", kModes, modes, kDefaultMode).notify(),
            fx::range(highlightsKey, "Preserve Highlights", 0, 100, highlights),
        };
    }

    // The mode in use: the stored index, or "HLS" for an index outside the list.
    imaging::TintMode mode(const fx::Effect& e) const
    {
        const fx::Parameter& p = e.params[first + Mode];
        const int32_t i = p.list.current;
        return static_cast<imaging::TintMode>(i >= 0 && i < p.list.count ? i : kDefaultMode);
    }
    // "Preserve Highlights" / 100.
    double highlights(const fx::Effect& e) const { return e.valueAsDouble(first + Highlights) / 100.0; }

    // A change of the mode enables "Preserve Highlights" exactly in "HLS".
    void parameterChanged(fx::Effect& e, int index) const
    {
        if (index == first + Mode)
            e.params[first + Highlights].setEnabled(mode(e) == imaging::TintMode::HLS);
    }
};

} // namespace orvo::blocks
