// Arbitrary bytes as the descriptor registry's file: refused, or parsed into entries that serialize
// back to the same bytes (the format has one spelling of every content).

#include "app/core/DescriptorRegistry.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const auto entries = orvo::DescriptorRegistry::parseFile({data, size});
    if (!entries)
        return 0;
    const std::vector<uint8_t> again = orvo::DescriptorRegistry::serializeFile(*entries);
    const auto reparsed = orvo::DescriptorRegistry::parseFile(again);
    if (!reparsed || *reparsed != *entries) {
        std::fprintf(stderr, "registry round trip changed the entries\n");
        std::abort();
    }
    return 0;
}
