// The filter collection: the filter table of Filters.def with the module's menu category.
#pragma once

#include "host/resources/ResourceEncoder.h"

namespace orvo::modules::collection {

inline constexpr host::FilterRow kFilters[] = {
#define ORVO_FILTER(id, menu, suffix, registration, guid, about) \
    {id, menu, FP_ENTRY_PREFIX #suffix, registration, guid, (about) != 0},
#include "modules/orvo/Filters.def"
#undef ORVO_FILTER
};

inline constexpr host::ModuleTable kModule{"Tessmark Orvo v5", "Orvo", kFilters};

} // namespace orvo::modules::collection
