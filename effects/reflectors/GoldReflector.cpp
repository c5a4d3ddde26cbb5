// "GoldReflector": a gold bounce card, (1.0, 0.5, 0.25) light added to the shadows.

#include "effects/reflectors/Reflector.h"

namespace orvo {

namespace {

struct GoldReflector : Reflector {
    static constexpr auto kParameters = Reflector::rows(1.0, 0.5, 0.25);
    GoldReflector() : Reflector(&GoldReflectorOps, kParameters) {}
};

} // namespace

const fx::EffectOps GoldReflectorOps = reflectorOps<GoldReflector>(fx::text<"Orvo Gold Reflector">);

} // namespace orvo
