// The module's PiPL and AETE resources, encoded from its filter table at compile time.
#include "modules/beamwork2/ModuleTable.h"

static_assert(orvo::host::checkTable(orvo::modules::lighting::kModule));

ORVO_MODULE_RESOURCES(orvo::modules::lighting::kModule);
