// Every PNG and JPEG of a third-party corpus through the texture loader, when ORVO_CORPUS_DIR names
// the corpus folder (CI points it at the shared test data; without it the test is skipped). Each
// file loads or is refused, never crashes; a loaded file gives the same levels as the libraries'
// own decode, at both channel widths; the files whose verdict is known get it.

#include "imaging/TextureReference.h"
#include "imaging/PixelTestImages.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/texture/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pixeltest::get;

// The corpus folder, or an empty path when it is not given or not there.
fs::path corpusFolder()
{
    const char* dir = std::getenv("ORVO_CORPUS_DIR");
    std::error_code error;
    if (!dir || !*dir || !fs::is_directory(dir, error))
        return {};
    return dir;
}

bool isImageFile(const fs::path& p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::vector<uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool pngSignature(const std::vector<uint8_t>& b)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::equal(signature, signature + 8, b.begin());
}

TEST(TextureCorpus, EveryFileLoadsOrIsRefused)
{
    const fs::path root = corpusFolder();
    if (root.empty())
        GTEST_SKIP() << "ORVO_CORPUS_DIR does not name a folder";

    int loaded = 0, refused = 0;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && isImageFile(entry.path()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const fs::path& file : files) {
        SCOPED_TRACE(fs::relative(file, root).string());
        const fx::ImageRef narrow = imaging::loadTexture(file.c_str(), false);
        const fx::ImageRef wide = imaging::loadTexture(file.c_str(), true);
        ASSERT_EQ(static_cast<bool>(narrow), static_cast<bool>(wide)) << "the two widths disagree";
        if (!narrow) {
            ++refused;
            continue;
        }
        ++loaded;
        ASSERT_EQ(narrow->channels, 1);
        ASSERT_EQ(wide->width, narrow->width);
        ASSERT_EQ(wide->height, narrow->height);
        const std::vector<uint8_t> bytes = readFile(file);
        const auto reference = pngSignature(bytes) ? texturetest::libraryPng(bytes) : texturetest::libraryJpeg(bytes);
        ASSERT_TRUE(reference) << "loaded, but the library's own decode fails";
        ASSERT_EQ(reference->width, narrow->width);
        ASSERT_EQ(reference->height, narrow->height);
        const std::vector<int> levels = reference->greyLevels();
        for (int y = 0; y < narrow->height; ++y)
            for (int x = 0; x < narrow->width; ++x) {
                const int v = levels[static_cast<std::size_t>(y) * narrow->width + x];
                ASSERT_EQ(get(*narrow, x, y, 0), v) << x << "," << y;
                ASSERT_EQ(get(*wide, x, y, 0), imaging::widen8to16(v)) << x << "," << y;
            }
    }
    std::printf("texture corpus: %d files loaded, %d refused\n", loaded, refused);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST(TextureCorpus, KnownVerdicts)
{
    const fs::path root = corpusFolder();
    if (root.empty())
        GTEST_SKIP() << "ORVO_CORPUS_DIR does not name a folder";
    const struct {
        const char* file;
        bool loads;
    } verdicts[] = {
        // Grey PNG of 8 and 16 bits, interlaced, IDAT split, transparency: load.
        {"png/pngsuite/basn0g08.png", true},
        {"png/pngsuite/basi0g08.png", true},
        {"png/pngsuite/basn0g16.png", true},
        {"png/pngsuite/basi0g16.png", true},
        {"png/pngsuite/oi9n0g16.png", true},
        {"png/pngsuite/tbwn0g16.png", true},
        {"png/pngsuite/basn0g01.png", true},
        {"png/pngsuite/basn0g04.png", true},
        // JPEG data under a .png name, and colour JPEGs: decoded as JPEG.
        {"png/derived/testorig_jpeg_data.png", true},
        {"png/derived/testimggray_jpeg_data.png", true},
        {"jpeg/libjpeg-turbo/testimggray.jpg", true},
        {"jpeg/libjpeg-turbo/testorig.jpg", true},
        {"jpeg/libjpeg-turbo/testimgp.jpg", true},
        {"jpeg/libjpeg-turbo/testimgari.jpg", true},
        // Not grey PNG (RGB, palette, grey with alpha, RGBA), PNG data under a .jpg name.
        {"png/pngsuite/basn2c08.png", false},
        {"png/pngsuite/basn2c16.png", false},
        {"png/pngsuite/basn3p08.png", false},
        {"png/pngsuite/basn4a08.png", false},
        {"png/pngsuite/basn6a08.png", false},
        {"jpeg/jpeg-decoder/unsupported/jpg-size-6x6.jpg", false},
        // JPEGs of 4 components, 12 bits, lossless.
        {"jpeg/jpeg-decoder/unsupported/jpg-cmyk-1.jpg", false},
        {"jpeg/jpeg-decoder/unsupported/jpeg_lossless_sel1.jpg", false},
        {"jpeg/libjpeg-turbo/testorig12.jpg", false},
        // A progressive scan cut short before its end marker: the decoder finishes with what it has.
        {"jpeg/jpeg-decoder/corrupt/partial_progressive.jpg", true},
        // Corrupt, truncated and oversized files.
        {"png/pngsuite/xcsn0g01.png", false},
        {"png/pngsuite/xhdn0g08.png", false},
        {"png/derived/basn0g08_truncated_after_IHDR.png", false},
        {"png/derived/basn0g08_truncated_in_IDAT.png", false},
        {"png/derived/basn0g16_truncated_in_IDAT.png", false},
        {"jpeg/derived/testimggray_truncated_half.jpg", false},
        {"jpeg/derived/testimgp_truncated_half.jpg", false},
        {"jpeg/derived/testorig_truncated_after_SOS.jpg", false},
        {"jpeg/derived/testorig_truncated_half.jpg", false},
        {"jpeg/jpeg-decoder/corrupt/empty.jpg", false},
        {"jpeg/jpeg-decoder/corrupt/max_size.jpg", false},
        {"jpeg/jpeg-decoder/corrupt/missing-sof.jpg", false},
    };
    int checked = 0;
    for (const auto& v : verdicts) {
        const fs::path file = root / v.file;
        if (!fs::exists(file))
            continue;
        ++checked;
        for (bool sixteen : {false, true})
            EXPECT_EQ(static_cast<bool>(imaging::loadTexture(file.c_str(), sixteen)), v.loads) << v.file;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
