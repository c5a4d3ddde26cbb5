#pragma once

// The collection's effects. Adding one touches its own source file only: it defines the entry
// table named after its registration name,
//
//     const fx::EffectOps WarmCoolOps = fx::effectOps<WarmCool>({ ... });
//
// and registration, resources and exports follow from the tables that already list every name
// (effects/Collection.def here, modules/orvo/Filters.def in the module).

#include "framework/Effect.h"

namespace fx { class EffectRegistry; }

namespace orvo {

// Declared weak: a name whose effect is not built yet resolves to no table.
#define ORVO_EFFECT(name) extern const fx::EffectOps name##Ops __attribute__((weak));
#include "effects/Collection.def"
#undef ORVO_EFFECT

// Registers the collection's built effects in registration order ("BlackMist", "BleachBypass",
// "BlackAndWhite", ... "WarmMist").
void registerEffects(fx::EffectRegistry& registry);

} // namespace orvo
