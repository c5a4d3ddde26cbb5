#include "effects/OrvoEffects.h"

#include "framework/EffectRegistry.h"

namespace orvo {

namespace {
struct Registration {
    const char* name;
    const fx::EffectOps* ops;  // null while the effect is not built
};

const Registration kCollection[] = {
#define ORVO_EFFECT(name) {#name, &name##Ops},
#include "effects/Collection.def"
#undef ORVO_EFFECT
};
} // namespace

void registerEffects(fx::EffectRegistry& registry)
{
    for (const Registration& r : kCollection)
        if (r.ops)
            registry.registerEffect(r.name, r.ops);
}

} // namespace orvo
