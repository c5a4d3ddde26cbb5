// A module with the parameter extension for the orvo program's tests. Its one filter, Reread, makes
// row y of the picture the source's row y - 40, reading above the band it renders, so that a host
// keeping only the originals around its band reads the original again. On its first tile it
// rewrites the file that ORVO_TEST_REWRITE names, in place, with the bytes of the file that
// ORVO_TEST_REWRITE_FROM names and puts the file's times back: a file changed during the run behind
// the host's back.
#include "tests/modules/BridgeTestEffects.h"

#include "framework/EffectRegistry.h"
#include "host/PSHost.h"
#include "tests/support/MinimalPipl.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void rewriteOnce()
{
    static bool done = false;
    const char* path = std::getenv("ORVO_TEST_REWRITE");
    const char* from = std::getenv("ORVO_TEST_REWRITE_FROM");
    if (done || !path || !from)
        return;
    done = true;
    struct stat before {};
    if (::stat(path, &before) != 0)
        return;
    std::ifstream in(from, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (std::FILE* f = std::fopen(path, "r+b")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path, times, 0);
}

struct RereadEffect : bridgetest::LookaheadEffect {
    static const fx::EffectOps ops;
    RereadEffect()
    {
        Effect::ops = &ops;
        table[Shift].initRange("lookShift", "Shift", -1000, 1000, -40, 0);
    }
    static void render(fx::Effect& e, fx::RenderInfo* info)
    {
        rewriteOnce();
        LookaheadEffect::render(e, info);
    }
};

const char* rereadTitle(fx::Effect*) { return "Orvo Test Reread"; }

const fx::EffectOps RereadEffect::ops = {
    fx::createSlot<RereadEffect>, fx::cloneSlot<RereadEffect>, fx::destroySlot<RereadEffect>, rereadTitle,
    fx::defaults::vendorName, fx::defaults::productTitle, fx::defaults::productKey, fx::defaults::description,
    nullptr, fx::defaults::version, fx::defaults::isActive, fx::defaults::beginRender, RereadEffect::render,
    fx::defaults::parameterChanged, fx::defaults::inputRect};

[[maybe_unused]] const bool registered = [] {
    orvo::host::PS_Host::instance();
    fx::effectRegistry().registerEffect("Reread", &RereadEffect::ops);
    return true;
}();

#define ORVO_FILTER TESTPIPL_FILTER_RESOURCE
#include "tests/app/plugins/RereadFilters.def"
#undef ORVO_FILTER

} // namespace

#define ORVO_MODULE_FILTERS "tests/app/plugins/RereadFilters.def"
#include "modules/ModuleExports.inc"
