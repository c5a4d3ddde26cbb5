#pragma once

// The modules the effect fuzz target runs, found as the orvo program finds them, in one order for
// the target and its seed tool.

#include "app/cli/Catalogue.h"

#include <memory>

namespace fuzz {

// The catalogue of the build's modules (the folder of the collection's module).
inline orvo::cli::Catalogue& moduleCatalogue()
{
    static orvo::cli::Catalogue catalogue(std::vector<std::filesystem::path>{ORVO_FUZZ_PLUGINS});
    return catalogue;
}

} // namespace fuzz
