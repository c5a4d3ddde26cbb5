// Texture loading: grey PNG of every bit depth, JPEG grey and colour (checked against the library's
// own decode), the signature deciding the decoder, refused kinds, truncated and hostile files, the
// size limits, and the folders the build draws beside the modules.

#include "framework/Host.h"
#include "imaging/PixelTestImages.h"
#include "imaging/TextureReference.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/texture/Texture.h"
#include "imaging/texture/TextureEncoding.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using imaging::decodeTexture;
using imaging::JpegPicture;
using imaging::PngColour;
using imaging::PngPicture;
using fxtest::TempFolder;
using pixeltest::get;

// Passes the vector's data and size straight to decodeTexture, so each test can feed bytes held in
// memory; the default limits are a value-initialised TextureLimits, and an empty vector reaches
// the decoder with size 0.
fx::ImageRef decode(const std::vector<uint8_t>& bytes, bool sixteenBit, const imaging::TextureLimits& limits = {})
{
    return decodeTexture(bytes.data(), bytes.size(), sixteenBit, limits);
}

// Draws uniform levels from 0 to maximum inclusive with a seeded mt19937, so the same seed gives
// the same samples on every run; at depth 16 the top level is 65535, which still fits the uint16_t
// samples.
std::vector<uint16_t> randomSamples(std::size_t count, int maximum, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(0, maximum);
    std::vector<uint16_t> out(count);
    for (uint16_t& v : out)
        v = static_cast<uint16_t>(level(rng));
    return out;
}

// Sizes the sample list from the colour kind: Grey gives 1 component, GreyAlpha 2, Rgb 3 and any
// other kind 4. Each sample stays below 2 to the depth, for example at most 3 at depth 2 or 65535
// at depth 16.
PngPicture pngOf(int width, int height, PngColour colour, int depth, uint32_t seed = 1, bool interlaced = false)
{
    const int components = colour == PngColour::Grey ? 1 : colour == PngColour::GreyAlpha ? 2 : colour == PngColour::Rgb ? 3 : 4;
    PngPicture p{width, height, colour, depth, interlaced, {}};
    p.samples = randomSamples(static_cast<std::size_t>(width) * height * components, (1 << depth) - 1, seed);
    return p;
}

// Fills the samples row by row with the components interleaved; each level is (7x + 3y + 60c +
// noise) mod 256, so at x = 1, y = 0, c = 1 with no noise the level is 67, and channels sit 60
// levels apart.
JpegPicture jpegOf(int width, int height, int components, bool progressive = false, uint32_t seed = 2)
{
    JpegPicture p{width, height, components, 85, progressive, {}};
    // Smooth ramps with a little noise, so that the colours differ per channel and per pixel.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(0, 40);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                p.samples.push_back(static_cast<uint8_t>((x * 7 + y * 3 + c * 60 + noise(rng)) % 256));
    return p;
}

// The one-channel image of the given 8-bit levels, as the loader should give it at either width.
void expectLevels(const fx::Image* image, int width, int height, const std::vector<int>& levels, bool sixteenBit)
{
    // These ASSERTs end only this helper on failure, and the caller goes on running.
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    ASSERT_EQ(image->channels, 1);
    ASSERT_EQ(image->bytesPerChannel, sixteenBit ? 2 : 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = levels[static_cast<std::size_t>(y) * width + x];
            // Levels are indexed row-major; a 16-bit image must hold the widened level, for
            // example 255 gives 32768 and 128 gives 16448.
            ASSERT_EQ(get(*image, x, y, 0), sixteenBit ? imaging::widen8to16(v) : v) << x << "," << y;
        }
}

// The grey levels a JPEG should load as: the library's one component, or (R + G + B) / 3.
std::vector<int> expectedJpegLevels(const std::vector<uint8_t>& bytes)
{
    // EXPECT_TRUE records a failed reference decode without stopping the test, and the helper then
    // returns an empty list.
    const auto decoded = texturetest::libraryJpeg(bytes);
    EXPECT_TRUE(decoded);
    return decoded ? decoded->greyLevels() : std::vector<int>{};
}

TEST(TexturePng, GreyEightBitForBothWidths)
{
    // 255 -> 32768 and 128 -> 16448 in a 16-bit render.
    const std::vector<int> levels = {0, 1, 127, 128, 254, 255};
    // Six levels on a 3 x 2 picture, row-major: (2, 1) is the sixth level, 255, and (0, 1) is the
    // fourth, 128.
    PngPicture p{3, 2, PngColour::Grey, 8, false, {}};
    p.samples.assign(levels.begin(), levels.end());
    const auto bytes = imaging::encodePng(p);
    expectLevels(decode(bytes, false).get(), 3, 2, levels, false);
    const fx::ImageRef wide = decode(bytes, true);
    expectLevels(wide.get(), 3, 2, levels, true);
    EXPECT_EQ(get(*wide, 2, 1, 0), 32768);
    EXPECT_EQ(get(*wide, 0, 1, 0), 16448);
}

TEST(TexturePng, SixteenBitsAreReducedThenWidened)
{
    PngPicture p{6, 1, PngColour::Grey, 16, false, {0, 0x00FF, 0x0100, 0x7FFF, 0x8080, 0xFFFF}};
    const auto bytes = imaging::encodePng(p);
    // The 8-bit level is the sample shifted right by 8: 0x00FF drops to 0, 0x0100 to 1 and 0x8080
    // to 128.
    const std::vector<int> high = {0, 0, 1, 127, 128, 255};  // the high byte of each sample
    expectLevels(decode(bytes, false).get(), 6, 1, high, false);
    expectLevels(decode(bytes, true).get(), 6, 1, high, true);
    // The last sample, 0xFFFF, reduces to 255 and so widens to 32768.
    EXPECT_EQ(get(*decode(bytes, true), 5, 0, 0), 32768);
}

TEST(TexturePng, FewerThanEightBitsAreScaledUp)
{
    // Each expected level is the sample times 255 / (2^depth - 1): ×255 at depth 1, ×85 at depth
    // 2, ×17 at depth 4, so 7 becomes 119.
    const struct {
        int depth;
        std::vector<uint16_t> samples;
        std::vector<int> levels;
    } cases[] = {
        {1, {0, 1, 1, 0, 1}, {0, 255, 255, 0, 255}},
        {2, {0, 1, 2, 3, 2}, {0, 85, 170, 255, 170}},
        {4, {0, 7, 15, 1, 8}, {0, 119, 255, 17, 136}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        const auto bytes = imaging::encodePng({5, 1, PngColour::Grey, c.depth, false, c.samples});
        for (bool sixteen : {false, true})
            expectLevels(decode(bytes, sixteen).get(), 5, 1, c.levels, sixteen);
    }
}

TEST(TexturePng, InterlacedFilesReadWhole)
{
    for (int depth : {8, 16, 2}) {
        SCOPED_TRACE(depth);
        const PngPicture plain = pngOf(13, 11, PngColour::Grey, depth, 5);
        // The interlaced picture is a copy with the same samples, so any pixel difference comes
        // from reading the interlaced passes.
        PngPicture interlaced = plain;
        interlaced.interlaced = true;
        for (bool sixteen : {false, true}) {
            const fx::ImageRef a = decode(imaging::encodePng(plain), sixteen);
            const fx::ImageRef b = decode(imaging::encodePng(interlaced), sixteen);
            ASSERT_TRUE(a && b);
            EXPECT_TRUE(pixeltest::samePixels(*a, *b));
        }
    }
}

TEST(TexturePng, OnlyGreyFilesAreAccepted)
{
    // Every kind here other than grey is refused; RGBA is tried at 8 bits only.
    const PngPicture refused[] = {
        pngOf(4, 4, PngColour::Rgb, 8), pngOf(4, 4, PngColour::Rgb, 16), pngOf(4, 4, PngColour::GreyAlpha, 8),
        pngOf(4, 4, PngColour::GreyAlpha, 16), pngOf(4, 4, PngColour::Rgba, 8),
    };
    for (const PngPicture& p : refused)
        for (bool sixteen : {false, true})
            EXPECT_FALSE(decode(imaging::encodePng(p), sixteen)) << static_cast<int>(p.colour) << " " << p.bitDepth;
}

TEST(TextureJpeg, GreyAndColourAsTheLibraryDecodesThem)
{
    // Baseline grey and colour, progressive colour, and a progressive grey picture of a single 8 x
    // 8 block; every expected level comes from libjpeg's own decode through greyLevels.
    const JpegPicture pictures[] = {jpegOf(19, 13, 1), jpegOf(19, 13, 3), jpegOf(33, 17, 3, true), jpegOf(8, 8, 1, true)};
    for (const JpegPicture& p : pictures) {
        SCOPED_TRACE(::testing::Message() << p.components << " components, progressive " << p.progressive);
        const auto bytes = imaging::encodeJpeg(p);
        const std::vector<int> levels = expectedJpegLevels(bytes);
        for (bool sixteen : {false, true})
            expectLevels(decode(bytes, sixteen).get(), p.width, p.height, levels, sixteen);
    }
}

TEST(TextureJpeg, ColourIsThePlainAverage)
{
    // A flat colour decodes to (very nearly) itself; the level is the integer mean of what the
    // library gives, not a luminance.
    JpegPicture p{16, 16, 3, 100, false, {}};
    // 256 pixels fill the 16 x 16 picture with one colour, whose plain mean is (200 + 40 + 10) / 3
    // = 83; the tolerance of 2 leaves room for what the lossy coding changes.
    for (int i = 0; i < 256; ++i)
        p.samples.insert(p.samples.end(), {200, 40, 10});
    const auto bytes = imaging::encodeJpeg(p);
    const auto decoded = texturetest::libraryJpeg(bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->components, 3);
    const int mean = decoded->greyLevels()[0];
    EXPECT_NEAR(mean, 83, 2);
    EXPECT_EQ(get(*decode(bytes, false), 5, 5, 0), mean);
    // The 16-bit level is the mean times 128.5, rounded: a mean of 83 gives 10666.
    EXPECT_EQ(get(*decode(bytes, true), 5, 5, 0), static_cast<int>(mean * 128.5 + 0.5));
}

TEST(TextureJpeg, FourComponentsAreRefused)
{
    // libjpeg decodes this file with 4 components, as the next line checks; the loader must still
    // refuse it at both widths.
    JpegPicture cmyk{8, 8, 4, 90, false, std::vector<uint8_t>(8 * 8 * 4, 100)};
    const auto bytes = imaging::encodeJpeg(cmyk);
    EXPECT_EQ(texturetest::libraryJpeg(bytes)->components, 4);
    EXPECT_FALSE(decode(bytes, false));
    EXPECT_FALSE(decode(bytes, true));
}

TEST(Texture, TheSignatureDecidesTheDecoder)
{
    TempFolder tmp;
    const auto jpeg = imaging::encodeJpeg(jpegOf(10, 9, 3));
    const auto png = imaging::encodePng(pngOf(10, 9, PngColour::Grey, 8));
    // The names claim the other format, so a load can succeed only when the loader chooses the
    // decoder from the bytes.
    const std::string jpegAsPng = tmp.write("looks-like.png", jpeg);
    const std::string pngAsJpeg = tmp.write("looks-like.jpg", png);
    for (bool sixteen : {false, true}) {
        const fx::ImageRef a = imaging::loadTexture(jpegAsPng.c_str(), sixteen);
        ASSERT_TRUE(a);
        EXPECT_TRUE(pixeltest::samePixels(*a, *decode(jpeg, sixteen)));
        expectLevels(a.get(), 10, 9, expectedJpegLevels(jpeg), sixteen);
        const fx::ImageRef b = imaging::loadTexture(pngAsJpeg.c_str(), sixteen);
        ASSERT_TRUE(b);
        EXPECT_TRUE(pixeltest::samePixels(*b, *decode(png, sixteen)));
    }
}

TEST(Texture, TruncatedFilesGiveNone)
{
    const auto png = imaging::encodePng(pngOf(40, 30, PngColour::Grey, 8, 3));
    const auto png16 = imaging::encodePng(pngOf(40, 30, PngColour::Grey, 16, 3, true));
    const auto jpeg = imaging::encodeJpeg(jpegOf(40, 30, 3));
    const auto progressive = imaging::encodeJpeg(jpegOf(40, 30, 1, true));
    for (const auto* file : {&png, &png16, &jpeg, &progressive}) {
        // The uncut file must decode first, so any refusal below comes from the cut alone.
        ASSERT_TRUE(decode(*file, false));
        // Cuts 0 to 8 fall inside or at the end of the 8-byte PNG signature; n - 12 removes
        // exactly a PNG end chunk (length, type and CRC), and n - 2 removes a JPEG end marker.
        const std::size_t n = file->size();
        // Cuts inside the signature or header, in the middle of the data, before the end chunk or
        // marker, and one byte short.
        for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{7}, std::size_t{8}, std::size_t{20},
                                std::size_t{40}, n / 2, n - 12, n - 2, n - 1}) {
            const std::vector<uint8_t> shorter(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(cut));
            for (bool sixteen : {false, true})
                EXPECT_FALSE(decode(shorter, sixteen)) << "cut at " << cut << " of " << n;
        }
    }
    // Bytes after the end of a complete file do not matter.
    for (auto file : {png, jpeg}) {
        // The loop variable is a copy, so appending leaves png and jpeg as they were.
        file.insert(file.end(), {1, 2, 3, 4, 5});
        EXPECT_TRUE(decode(file, false));
    }
}

TEST(Texture, HostileInputsGiveNone)
{
    // 300 bytes from a fixed seed, so the garbage is the same on every run.
    std::vector<uint8_t> garbage(300);
    std::mt19937 rng(4);
    for (uint8_t& b : garbage)
        b = static_cast<uint8_t>(rng());
    EXPECT_FALSE(decode(garbage, false));
    // A null pointer is refused both with size 0 and with a non-zero size.
    EXPECT_FALSE(decodeTexture(nullptr, 0, false));
    EXPECT_FALSE(decodeTexture(nullptr, 10, true));
    EXPECT_FALSE(decode({}, true));
    // A PNG signature followed by nothing useful, and a JPEG start marker alone.
    EXPECT_FALSE(decode({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, false));
    // A start-of-image marker straight followed by end-of-image, with no frame between them.
    EXPECT_FALSE(decode({0xFF, 0xD8, 0xFF, 0xD9}, false));
    EXPECT_FALSE(imaging::loadTexture(nullptr, false));
    EXPECT_FALSE(imaging::loadTexture("/nonexistent/orvo/texture.png", false));
    TempFolder tmp;
    // A folder exists but is not a file, so it must be refused like a missing path.
    EXPECT_FALSE(imaging::loadTexture(tmp.path.c_str(), false));  // a folder
    EXPECT_FALSE(imaging::loadTexture(tmp.write("empty.png", {}).c_str(), false));
}

TEST(Texture, SizeLimits)
{
    const auto png = imaging::encodePng(pngOf(40, 30, PngColour::Grey, 8));
    const auto jpeg = imaging::encodeJpeg(jpegOf(40, 30, 1));
    for (const auto* file : {&png, &jpeg}) {
        // The picture is 40 x 30, 1200 pixels: a side of 40 is within the limit, 39 is not, and
        // one pixel fewer than 1200 refuses the file at either width.
        EXPECT_TRUE(decode(*file, false, {.maxSide = 40, .maxPixels = 1200}));
        EXPECT_FALSE(decode(*file, false, {.maxSide = 39, .maxPixels = 1200}));
        EXPECT_FALSE(decode(*file, true, {.maxSide = 40, .maxPixels = 1199}));
    }
    TempFolder tmp;
    const std::string path = tmp.write("small.png", png);
    // The file limit is inclusive: exactly the file's size loads, one byte less refuses it.
    EXPECT_TRUE(imaging::loadTexture(path.c_str(), false, {.maxFileBytes = static_cast<int64_t>(png.size())}));
    EXPECT_FALSE(imaging::loadTexture(path.c_str(), false, {.maxFileBytes = static_cast<int64_t>(png.size()) - 1}));
}

// ---- the folders the build draws beside the modules ----

TEST(PluginFolders, VignetteShapesLoadFromTheirFolder)
{
    // ORVO_PLUGIN_DIR comes from the build; the module file itself is only used as a path to
    // resolve the folder beside it.
    const std::string plugin = std::string(ORVO_PLUGIN_DIR) + "/Orvo.so";
    for (const char* name : {"circle.png", "square.png"})
        for (bool sixteen : {false, true}) {
            SCOPED_TRACE(name);
            // Named as the dialog spells the folder; the folder on disk is "Vignettes".
            const std::string path = fx::pathBesidePlugin(plugin, "vignettes", name);
            EXPECT_NE(path.find("/Vignettes/"), std::string::npos);
            const fx::ImageRef shape = imaging::loadTexture(path.c_str(), sixteen);
            ASSERT_TRUE(shape);
            // White is 255 at 8 bits and its widened value, 32768, at 16 bits.
            const int full = sixteen ? 32768 : 255;
            EXPECT_EQ(get(*shape, shape->width / 2, shape->height / 2, 0), full);  // white inside
            EXPECT_EQ(get(*shape, 0, 0, 0), 0);                                    // black outside
            EXPECT_EQ(get(*shape, shape->width - 1, shape->height - 1, 0), 0);
        }
}

TEST(PluginFolders, TexturesLoadFromTheirFolder)
{
    const fs::path folder = fx::pathBesidePlugin(std::string(ORVO_PLUGIN_DIR) + "/Orvo.so", "textures", nullptr);
    // Passes only when the returned path's last element sits directly inside a folder named
    // Textures.
    EXPECT_EQ(folder.parent_path().filename(), "Textures");
    int textures = 0;
    // Every entry of the folder must load, so any file in it that is not a texture fails the test.
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const fx::ImageRef t = imaging::loadTexture(entry.path().c_str(), false);
        ASSERT_TRUE(t);
        int low = 255, high = 0;
        for (int y = 0; y < t->height; ++y)
            for (int x = 0; x < t->width; ++x) {
                low = std::min(low, get(*t, x, y, 0));
                high = std::max(high, get(*t, x, y, 0));
            }
        // The spread is measured on the 8-bit scale, so a texture needs more than a quarter of the
        // full range.
        EXPECT_GT(high - low, 64);  // a pattern, not a flat grey
        ++textures;
    }
    // At least six textures must be in the folder, and every one of them must have loaded.
    EXPECT_GE(textures, 6);
}

} // namespace
