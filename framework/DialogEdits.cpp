/*
 * Runs an effect's parameterChanged rule for NotifyOnChange records and turns anything the rule
 * throws into a false result.
 */
#include "framework/DialogEdits.h"

namespace fx {

bool applyEdit(Effect& effect, int index) noexcept
{
    if (index < 0 || index >= effect.parameterCount() || !(effect.parameterAt(index)->flags & ParamFlag::NotifyOnChange))
        return true;
    try {
        effect.ops->parameterChanged(effect, index);
        return true;
    } catch (...) {
        return false;
    }
}

bool settleEnabled(Effect& effect) noexcept
{
    bool settled = true;
    for (int i = 0; i < effect.parameterCount(); ++i)
        settled = applyEdit(effect, i) && settled;
    return settled;
}

} // namespace fx
