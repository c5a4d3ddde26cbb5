#pragma once

// The film-lab module's one effect, registered as "ZOR2": a photographic laboratory chain in one
// pass (black and white, colour correction, diffusion, colour grad and ND, gel, bleach bypass, cross
// processing, flashing, overexposure, grain, a final correction).

#include "framework/Effect.h"

namespace fx { class EffectRegistry; }

namespace orvo {

extern const fx::EffectOps FilmLabOps;

// Registers the film lab under "ZOR2".
void registerFilmLab(fx::EffectRegistry& registry);

} // namespace orvo
