#pragma once

// The lighting module's one effect, registered as "Light" ("QEV Beamwork 2").

#include "framework/Effect.h"

namespace orvo::lighting {

extern const fx::EffectOps LightingOps;

} // namespace orvo::lighting
