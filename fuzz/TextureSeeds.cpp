// Writes the starting corpus of the texture fuzz target: TextureSeeds DIR fills DIR/texture_fuzzer/
// with small PNG and JPEG files drawn here (grey of every depth, interlaced, colour, four
// components, cut short). When ORVO_CORPUS_DIR names a folder of third-party test images, its PNG
// and JPEG files are added too.

#include "TextureFuzzing.h"

#include "imaging/texture/TextureEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Truncates any existing seed of the same name. The result is the stream state after writing, so
// it is false when the file cannot be opened or the write fails. The folder is not created here.
bool put(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A diagonal ramp, `components` samples per pixel, each below 2^depth.
std::vector<uint16_t> ramp(int width, int height, int components, int depth)
{
    std::vector<uint16_t> out;
    // Row-major order with the components of each pixel interleaved, giving
    // width*height*components samples. For example, at depth 1, pixel (1,0) with component 0 gives
    // 37 % 2 = 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                out.push_back(static_cast<uint16_t>(((x + y) * 37 + c * 91) % (1 << depth)));
    return out;
}

imaging::PngPicture png(int width, int height, imaging::PngColour colour, int components, int depth, bool interlaced)
{
    // The sample count follows components, so callers pass 1 for Grey, 2 for GreyAlpha and 3 for
    // Rgb.
    return {width, height, colour, depth, interlaced, ramp(width, height, components, depth)};
}

imaging::JpegPicture jpeg(int width, int height, int components, bool progressive)
{
    imaging::JpegPicture p{width, height, components, 75, progressive, {}};
    // A ramp at depth 8 keeps each sample below 256, so narrowing to uint8_t loses nothing.
    for (uint16_t v : ramp(width, height, components, 8))
        p.samples.push_back(static_cast<uint8_t>(v));
    return p;
}

// The third-party files of ORVO_CORPUS_DIR, when it names a folder; their names flattened.
bool addCorpus(const fs::path& folder)
{
    const char* dir = std::getenv("ORVO_CORPUS_DIR");
    std::error_code error;
    // An unset or empty variable, or a path that is not a folder, is not a failure: true is
    // returned so that the drawn seeds alone decide the exit code.
    if (!dir || !*dir || !fs::is_directory(dir, error))
        return true;
    bool ok = true;
    for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        // The extension is compared in lower case, so ".PNG" counts too. Files larger than
        // MaxTextureInput are skipped.
        if (!entry.is_regular_file() || (ext != ".png" && ext != ".jpg" && ext != ".jpeg") ||
            entry.file_size() > fuzz::MaxTextureInput)
            continue;
        std::string name = "corpus-" + fs::relative(entry.path(), dir).string();
        // Only '/' is replaced. For example, sub/a.png becomes corpus-sub_a.png.
        std::replace(name.begin(), name.end(), '/', '_');
        // Written anew rather than copied, so that the seed is writable whatever the source's mode.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // put runs before the && so that one failed write does not stop the remaining files.
        ok = put(folder, name, bytes) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks a usage error, unlike 1 for a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "texture_fuzzer";
    std::error_code error;
    // The error is ignored; if the folder cannot be made, every put fails and the exit code is 1.
    fs::create_directories(folder, error);
    using imaging::PngColour;
    try {
        // grey8 and colour are kept because the cut seeds are built from them.
        const auto grey8 = imaging::encodePng(png(16, 12, PngColour::Grey, 1, 8, false));
        const auto colour = imaging::encodeJpeg(jpeg(24, 16, 3, false));
        // The && chain stops at the first failed write, so later seeds are not written.
        bool ok = put(folder, "grey8.png", grey8) &&
                  put(folder, "grey16-interlaced.png", imaging::encodePng(png(9, 7, PngColour::Grey, 1, 16, true))) &&
                  put(folder, "grey1.png", imaging::encodePng(png(13, 5, PngColour::Grey, 1, 1, false))) &&
                  put(folder, "grey4-interlaced.png", imaging::encodePng(png(11, 9, PngColour::Grey, 1, 4, true))) &&
                  put(folder, "rgb8.png", imaging::encodePng(png(6, 6, PngColour::Rgb, 3, 8, false))) &&
                  put(folder, "grey-alpha.png", imaging::encodePng(png(6, 6, PngColour::GreyAlpha, 2, 8, false))) &&
                  put(folder, "grey.jpg", imaging::encodeJpeg(jpeg(17, 9, 1, false))) &&
                  put(folder, "colour.jpg", colour) &&
                  put(folder, "progressive.jpg", imaging::encodeJpeg(jpeg(20, 20, 3, true))) &&
                  put(folder, "cmyk.jpg", imaging::encodeJpeg(jpeg(8, 8, 4, false))) &&
                  put(folder, "grey8-cut.png", {grey8.begin(), grey8.begin() + static_cast<std::ptrdiff_t>(grey8.size() / 2)}) &&
                  put(folder, "colour-cut.jpg", {colour.begin(), colour.begin() + static_cast<std::ptrdiff_t>(colour.size() / 2)});
        // addCorpus is called first, so it runs even when a seed above failed.
        ok = addCorpus(folder) && ok;
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // Exceptions from the encoders or the filesystem end the program with this message and
        // exit code 1.
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
