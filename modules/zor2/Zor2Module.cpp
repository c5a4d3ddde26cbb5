// The film-lab module: registers its one effect ("ZOR2") at load and exports PIMAIN_Lumenvat.
#include "filmlab/FilmLab.h"
#include "framework/EffectRegistry.h"
#include "host/PSHost.h"

namespace {

// Module start-up: the host object, then the effect. It lives in the module's own source so that
// the linker keeps it.
[[maybe_unused]] const bool registered = [] {
    orvo::host::PS_Host::instance();
    orvo::registerFilmLab(fx::effectRegistry());
    return true;
}();

} // namespace

#define ORVO_MODULE_FILTERS "modules/zor2/Filters.def"
#include "modules/ModuleExports.inc"
