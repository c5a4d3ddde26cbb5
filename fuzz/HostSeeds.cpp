// Writes the starting corpora of the host's fuzz targets: HostSeeds DIR fills
//   DIR/image_reader_fuzzer/  small PNG (8/16-bit, alpha), JPEG and TIFF files, and the same cut
//                             short; with ORVO_CORPUS_DIR the small PNG, JPEG and TIFF files there;
//   DIR/registry_fuzzer/      registry files of a few entries;
//   DIR/resource_fuzzer/      the collection module's file, its resource section, PiPLs and AETEs;
//   DIR/effect_fuzzer/        every filter of every module with its default values (its default
//                             parameter blob), at 8 and 16 bits, with and without bands.

#include "EffectFuzzing.h"
#include "HostFuzzing.h"

#include "app/core/DescriptorRegistry.h"
#include "app/core/ResourceSection.h"
#include "app/io/ImageFile.h"
#include "platform/ModuleResources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates the folder when needed and overwrites any earlier seed of the same name.
void put(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Prepends the selector byte that each fuzz target reads first to choose what the rest of its
// input is.
std::vector<uint8_t> withPrefix(uint8_t prefix, std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.begin(), prefix);
    return bytes;
}

// Writes up to twelve generated seeds, one per extension, depth and alpha choice, each with a copy
// cut short, then copies the qualifying corpus files.
void imageSeeds(const fs::path& dir)
{
    const fs::path folder = dir / "image_reader_fuzzer";
    // The picture writer takes a path, so each picture goes through a scratch file that is
    // overwritten on every iteration and removed at the end.
    const fs::path scratch = dir / ".image-seeds";
    fs::create_directories(scratch);
    int n = 0;
    for (const char* ext : {".png", ".jpg", ".tif"})
        for (int depth : {8, 16})
            for (bool alpha : {false, true}) {
                orvo::Picture p;
                p.document = orvo::Document(9, 7, depth);
                p.fileDepth = depth;
                for (int32_t y = 0; y < 7; ++y)
                    for (int32_t x = 0; x < 9; ++x)
                        for (int c = 0; c < 3; ++c)
                            p.document.set(x, y, c, static_cast<uint16_t>((x * 31 + y * 17 + c * 7) % (p.document.maxValue() + 1)));
                if (alpha) {
                    // One alpha sample per pixel of the 9 by 7 document, with values 0, 3, ...
                    // 186.
                    p.alpha.assign(63, 0);
                    p.alphaDepth = depth;
                    for (size_t i = 0; i < p.alpha.size(); ++i)
                        p.alpha[i] = static_cast<uint16_t>(i * 3);
                }
                const fs::path file = scratch / (std::string("seed") + ext);
                // A combination the writer refuses is skipped without a seed and without advancing
                // n.
                if (!orvo::writeImage(file.string(), p))
                    continue;
                const std::vector<uint8_t> bytes = readAll(file);
                // ext + 1 drops the dot, so the first seed is named seed-0png.
                const std::string name = "seed-" + std::to_string(n++) + (ext + 1);
                // n has already been incremented, so the selector cycles 1, 2, 0 (8-bit, 16-bit,
                // the file's depth) over successive seeds.
                put(folder, name, withPrefix(static_cast<uint8_t>(n % 3), bytes));
                // The cut copy also sets bit 2 for lenient reading and keeps the first two thirds
                // of the file, so a 300-byte file yields 200 bytes.
                put(folder, name + "-cut",
                    withPrefix(static_cast<uint8_t>(4 + n % 3), {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 2 / 3)}));
            }
    fs::remove_all(scratch);
    // Third-party files of ORVO_CORPUS_DIR, when it names a folder (small ones: the fuzzer's limit).
    const char* corpus = std::getenv("ORVO_CORPUS_DIR");
    std::error_code ec;
    // Without the variable, or when it names no folder, only the generated seeds are written.
    if (!corpus || !fs::is_directory(corpus, ec))
        return;
    for (const auto& e : fs::recursive_directory_iterator(corpus, ec)) {
        const std::string ext = e.path().extension().string();
        // An entry whose type or size cannot be read is skipped; the strict < keeps a file plus
        // its prefix byte within MaxImageInput.
        if (!e.is_regular_file(ec) || (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".tif") ||
            e.file_size(ec) >= fuzz::MaxImageInput)
            continue;
        // Flattening the relative path keeps files from different subfolders apart in one folder.
        std::string name = fs::relative(e.path(), corpus, ec).string();
        for (char& c : name)
            c = c == '/' ? '_' : c;
        put(folder, "corpus-" + name, withPrefix(0, readAll(e.path())));
    }
}

// Writes three registry files with zero, one and two entries; the map is reused, so each file
// holds the previous file's entries plus one more.
void registrySeeds(const fs::path& dir)
{
    std::map<std::string, orvo::Descriptor> entries;
    put(dir / "registry_fuzzer", "empty", orvo::DescriptorRegistry::serializeFile(entries));
    orvo::Descriptor d;
    d.put(FP_FOURCC('p', 'a', 'r', 'M'), kFpTypeText, std::vector<uint8_t>{1, 0, 0, 0, 'x'});
    d.putInteger(FP_FOURCC('v', 'a', 'l', 'u'), -7);
    entries["d6591f3d-f5f6-4281-89a6-f77d7ac00044"] = d;
    put(dir / "registry_fuzzer", "one", orvo::DescriptorRegistry::serializeFile(entries));
    entries["second"] = orvo::Descriptor{};
    put(dir / "registry_fuzzer", "two", orvo::DescriptorRegistry::serializeFile(entries));
}

// The module file is written first, so it stays a seed even if reading its section throws; the
// exception is printed and the remaining resource seeds are skipped.
void resourceSeeds(const fs::path& dir)
{
    const fs::path folder = dir / "resource_fuzzer";
    const fs::path module = fs::path(ORVO_FUZZ_PLUGINS) / "QEV_ZOR2.so";
    const std::vector<uint8_t> file = readAll(module);
    put(folder, "module", withPrefix(fuzz::ElfFile, file));
    try {
        if (const auto section = orvo::elfSection(file, "modres", module.string())) {
            put(folder, "section", withPrefix(fuzz::ResourceSectionBytes, {section->begin(), section->end()}));
            int n = 0;
            for (const orvo::ModuleResource& r : orvo::parseResourceSection(*section, module.string())) {
                // AETE resources are tagged with AeteBytes and every other resource with
                // PiplBytes.
                const bool aete = r.type == kFpResourceAETE;
                put(folder, "resource-" + std::to_string(n++), withPrefix(aete ? fuzz::AeteBytes : fuzz::PiplBytes, r.data));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

// For each filter whose default blob can be obtained, writes four seeds, each a header followed by
// that blob.
void effectSeeds(const fs::path& dir)
{
    orvo::cli::Catalogue& catalogue = fuzz::moduleCatalogue();
    const fs::path folder = dir / "effect_fuzzer";
    for (size_t i = 0; i < catalogue.filters().size(); ++i) {
        const orvo::cli::CatalogueFilter& f = catalogue.filters()[i];
        std::vector<uint8_t> blob;
        try {
            blob = catalogue.edit(f, {}, -1, {}).blob;
        } catch (const std::exception&) {
            continue; // not built yet
        }
        // Mode 0 is 8-bit without bands, 1 is 16-bit, 3 adds the advance-state transport, and 9 is
        // 16-bit run twice, the second run keeping only the originals still needed.
        for (uint8_t mode : {0, 1, 3, 9}) {
            // Width byte 23 gives 24 pixels; height 40 gives 41 rows for mode 3 and 13 gives 14
            // otherwise; tile height is 5 for any nonzero mode and 0 (no bands) for mode 0. The
            // filter index is cut to a byte, and the fuzzer takes it modulo the filter count.
            const fuzz::EffectHeader h{static_cast<uint8_t>(i), mode, 23, static_cast<uint8_t>(mode == 3 ? 40 : 13),
                                       static_cast<uint8_t>(mode ? 5 : 0), static_cast<uint8_t>(i * 7)};
            std::vector<uint8_t> bytes(fuzz::EffectHeaderSize + blob.size());
            std::memcpy(bytes.data(), &h, sizeof h);
            if (!blob.empty())
                std::memcpy(bytes.data() + sizeof h, blob.data(), blob.size());
            put(folder, f.suffix() + "-" + std::to_string(i) + "-" + std::to_string(mode), bytes);
        }
    }
}

} // namespace

// Takes exactly one argument, the output folder; with any other count it prints the usage and
// returns 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path dir(argv[1]);
    imageSeeds(dir);
    registrySeeds(dir);
    resourceSeeds(dir);
    effectSeeds(dir);
    return 0;
}
