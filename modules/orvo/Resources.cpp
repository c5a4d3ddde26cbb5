// The module's PiPL and AETE resources, encoded from its filter table at compile time.
#include "modules/orvo/ModuleTable.h"

static_assert(orvo::host::checkTable(orvo::modules::collection::kModule));

ORVO_MODULE_RESOURCES(orvo::modules::collection::kModule);
