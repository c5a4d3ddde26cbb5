// "SilverReflector": a silver bounce card, white light added to the shadows.

#include "effects/reflectors/Reflector.h"

namespace orvo {

namespace {

struct SilverReflector : Reflector {
    static constexpr auto kParameters = Reflector::rows(1.0, 1.0, 1.0);
    SilverReflector() : Reflector(&SilverReflectorOps, kParameters) {}
};

} // namespace

const fx::EffectOps SilverReflectorOps = reflectorOps<SilverReflector>(fx::text<"Orvo Silver Reflector">);

} // namespace orvo
