// Arbitrary bytes through the module resource readers (no module code runs): the ELF section
// lookup, the resource container, PiPL and AETE decoding. Each refuses malformed input with a
// ModuleError or nullopt.

#include "HostFuzzing.h"

#include "app/core/Module.h"
#include "app/core/ResourceDecoder.h"
#include "app/core/ResourceSection.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > fuzz::MaxResourceInput)
        return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    try {
        switch (data[0] % fuzz::Readers) {
        case fuzz::ElfFile:
            if (const auto section = orvo::elfSection(bytes, "modres", "input"))
                orvo::parseResourceSection(*section, "input");
            break;
        case fuzz::ResourceSectionBytes:
            for (const orvo::ModuleResource& r : orvo::parseResourceSection(bytes, "input"))
                if (const auto pipl = orvo::decodePipl(r.data))
                    orvo::enabledModes(pipl->enableExpression);
            break;
        case fuzz::PiplBytes:
            if (const auto pipl = orvo::decodePipl(bytes))
                orvo::enabledModes(pipl->enableExpression);
            break;
        default: orvo::decodeAete(bytes); break;
        }
    } catch (const orvo::ModuleError&) {
    }
    return 0;
}
