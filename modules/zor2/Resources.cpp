// The module's PiPL and AETE resources, encoded from its filter table at compile time.
#include "modules/zor2/ModuleTable.h"

static_assert(orvo::host::checkTable(orvo::modules::filmlab::kModule));

ORVO_MODULE_RESOURCES(orvo::modules::filmlab::kModule);
