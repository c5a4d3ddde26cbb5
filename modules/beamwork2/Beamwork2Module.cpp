// The lighting module: its one effect, registered as "Light", and its entry point.
#include "framework/EffectRegistry.h"
#include "host/PSHost.h"
#include "lighting/LightingEffect.h"

namespace {

// ---- Effect registration: the lighting effect under "Light" ----
void registerLightingEffect()
{
    fx::registerEffect("Light", &orvo::lighting::LightingOps);
}
// ---- end of effect registration ----

[[maybe_unused]] const bool started = [] {
    orvo::host::PS_Host::instance();
    registerLightingEffect();
    return true;
}();

} // namespace

#define ORVO_MODULE_FILTERS "modules/beamwork2/Filters.def"
#include "modules/ModuleExports.inc"
