#pragma once

// The film-grain controls other effects carry: per channel size, amount and softness, then the
// "Film Response" group (position, range, minimum). Red, green and blue controls carry the red,
// green and blue marks; the sizes are whole numbers and the amounts percentages.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "imaging/grain/GrainEngine.h"

namespace orvo::blocks {

struct GrainBlock {
    // Rows from the block's first row ("grainRSize").
    enum Row : int {
        RedSize = 0, GreenSize, BlueSize,
        RedAmount, GreenAmount, BlueAmount,
        RedSoftness, GreenSoftness, BlueSoftness,
        ResponseGroup, Position, Range, Minimum, ResponseEnd,
        Count
    };

    int first;  // the table index of "grainRSize"

    // The block with the given setting as its defaults (by default the engine's own).
    static constexpr fx::ParamRows<Count> rows(const imaging::GrainSettings& d = {})
    {
        using namespace fx::ParamFlag;
        return {
            fx::range("grainRSize", "Red Size", 1, 10, d.size[0]).with(RedMark | IntegerValued),
            fx::range("grainGSize", "Green Size", 1, 10, d.size[1]).with(GreenMark | IntegerValued),
            fx::range("grainBSize", "Blue Size", 1, 10, d.size[2]).with(BlueMark | IntegerValued),
            fx::range("grainRAmount", "Red Amount", 0, 100, d.amount[0]).with(RedMark | Percent),
            fx::range("grainGAmount", "Green Amount", 0, 100, d.amount[1]).with(GreenMark | Percent),
            fx::range("grainBAmount", "Blue Amount", 0, 100, d.amount[2]).with(BlueMark | Percent),
            fx::range("grainRSoftness", "Red Softness", 0, 100, d.softness[0]).with(RedMark),
            fx::range("grainGSoftness", "Green Softness", 0, 100, d.softness[1]).with(GreenMark),
            fx::range("grainBSoftness", "Blue Softness", 0, 100, d.softness[2]).with(BlueMark),
            fx::group("grainResponse", "Film Response").with(RedMark),
            fx::range("grainPos", "Position", 0, 100, d.position),
            fx::range("grainRange", "Range", 0, 100, d.range),
            fx::range("grainMin", "Minimum", 0, 100, d.minimum),
            fx::groupEnd(),
        };
    }

    // The controls' values, for GrainEngine::set.
    imaging::GrainSettings read(const fx::Effect& effect) const
    {
        auto value = [&](int row) { return effect.valueAsDouble(first + row); };
        imaging::GrainSettings s;
        for (int c = 0; c < 3; ++c) {
            s.size[c] = value(RedSize + c);
            s.amount[c] = value(RedAmount + c);
            s.softness[c] = value(RedSoftness + c);
        }
        s.position = value(Position);
        s.range = value(Range);
        s.minimum = value(Minimum);
        return s;
    }
};

} // namespace orvo::blocks
