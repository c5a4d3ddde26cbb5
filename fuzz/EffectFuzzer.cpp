// Arbitrary bytes as a run of one of the modules' filters: a header choosing the filter, the
// document (1..64 pixels a side, 8 or 16 bits, a generated pattern), the transport and the band
// height, then a parameter blob played as the recorded action. The run goes through the module's
// entry point with the in-process host (Parameters, Prepare, Start, Continue, Finish; About first
// when asked): whatever the blob holds, it must end with a result code, the document keeps its
// size and every sample stays in the document's range. Asked to, the run is made again with the
// host keeping only the originals of the rows it may still read (and the original at hand should
// the filter read further back): both runs must give the same pixels.

#include "EffectFuzzing.h"
#include "HostFuzzing.h"

#include "app/core/HostSession.h"
#include "app/core/Module.h"
#include "platform/Suites.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

const std::filesystem::path& registryFolder()
{
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/effect-fuzzer-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::filesystem::path(made ? made : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < fuzz::EffectHeaderSize || size > fuzz::MaxEffectInput)
        return 0;
    orvo::cli::Catalogue& catalogue = fuzz::moduleCatalogue();
    if (catalogue.filters().empty())
        std::abort(); // the build's modules must be there
    fuzz::EffectHeader h;
    std::memcpy(&h, data, sizeof h);
    const orvo::cli::CatalogueFilter& f = catalogue.filters()[h.filter % catalogue.filters().size()];

    const int depth = (h.mode & 1) ? 16 : 8;
    orvo::Document document(1 + h.width % 64, 1 + h.height % 64, depth);
    for (int32_t y = 0; y < document.height(); ++y)
        for (int32_t x = 0; x < document.width(); ++x)
            for (int c = 0; c < orvo::Document::kChannels; ++c) {
                const uint32_t v = (static_cast<uint32_t>(x * 73 + y * 151 + c * 29) ^ (h.seed * 2654435761u)) >> 3;
                document.set(x, y, c, static_cast<uint16_t>(v % (document.maxValue() + 1u)));
            }
    const int32_t width = document.width(), height = document.height();

    const orvo::Document original = document;

    orvo::HostOptions options;
    options.registryFolder = registryFolder();
    options.tileHeight = h.tileHeight;
    options.tileWidth = static_cast<int16_t>(h.tileHeight ? width : 0);
    if (h.mode & 2)
        options.withheldSuites = {kFpBufferSuite, kFpChannelPortsSuite};
    options.maxAllocation = 64 << 20;

    orvo::Descriptor script;
    script.put(FP_FOURCC('p', 'a', 'r', 'M'), kFpTypeText,
               std::vector<uint8_t>(data + fuzz::EffectHeaderSize, data + size));
    auto runOn = [&](orvo::Document& target, const orvo::HostOptions& hostOptions) {
        if (h.mode & 8) { // both runs start from no last-used values
            std::error_code ec;
            std::filesystem::remove_all(registryFolder(), ec);
            std::filesystem::create_directories(registryFolder(), ec);
        }
        orvo::HostSession session(target, hostOptions);
        const orvo::Module& module = catalogue.module(f);
        if (h.mode & 4) {
            orvo::RunOptions about;
            about.about = true;
            orvo::runFilter(session, module, f.entryName, about);
        }
        orvo::RunOptions run;
        run.playScript = &script;
        run.playInfo = kFpDialogSilent;
        return orvo::runFilter(session, module, f.entryName, run).result;
    };
    const int16_t result = runOn(document, options);
    if (h.mode & 8) {
        orvo::Document again = original;
        orvo::HostOptions windowed = options;
        windowed.reloadOriginal = [&] { return original; };
        // The pixels must agree. The result codes may not: a module that checks the host's suites
        // once per process fails the first run only.
        const int16_t resultAgain = runOn(again, windowed);
        if (!(again == document)) {
            std::fprintf(stderr, "%s: keeping only the originals still needed gives other pixels (results %d, "
                                 "keeping them all %d)\n",
                         f.entryName.c_str(), resultAgain, result);
            std::abort();
        }
    }
    if (document.width() != width || document.height() != height)
        std::abort();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < orvo::Document::kChannels; ++c)
                if (document.at(x, y, c) > document.maxValue()) {
                    std::fprintf(stderr, "%s: sample %u at (%d, %d) channel %d beyond %u\n", f.entryName.c_str(),
                                 document.at(x, y, c), x, y, c, document.maxValue());
                    std::abort();
                }
    return 0;
}
