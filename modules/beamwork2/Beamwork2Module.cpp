// The lighting module: its one effect, registered as "Light", and its entry point, whose selectors
// run the lighting glue with the dialog-manager dialog and About box.
#include "framework/EffectRegistry.h"
#include "host/FilterCall.h"
#include "host/PSHost.h"
#include "lighting/LightingEffect.h"
#include "lighting/adm/ParamDialog.h"
#include "lighting/glue/LightFilterCall.h"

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
    orvo::host::setDialogRunner(orvo::lighting::ADM::runDialog);
    return true;
}();

} // namespace

#define ORVO_MODULE_DISPATCH ::orvo::lighting::dispatchLight
#define ORVO_MODULE_FILTERS "modules/beamwork2/Filters.def"
#include "modules/ModuleExports.inc"
