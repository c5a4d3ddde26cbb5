// The collection's module: registers the effects that are built (effects/Collection.def lists all
// 62 names) at load and exports one PIMAIN_ entry point per row of Filters.def; an entry point
// whose effect is not built answers that the filter is not available.
#include "effects/OrvoEffects.h"
#include "framework/EffectRegistry.h"
#include "host/PSHost.h"

namespace {

// Module start-up: the host object, then every effect in registration order. It lives in the
// module's own source so that the linker keeps it.
[[maybe_unused]] const bool registered = [] {
    orvo::host::PS_Host::instance();
    orvo::registerEffects(fx::effectRegistry());
    return true;
}();

} // namespace

#define ORVO_MODULE_FILTERS "modules/orvo/Filters.def"
#include "modules/ModuleExports.inc"
