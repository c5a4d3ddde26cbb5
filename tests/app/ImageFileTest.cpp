// Image files into documents and back: every PNG layout, read straight into the document's rows
// where it can be and through the row buffer otherwise, gives the samples its definition gives;
// JPEG rows decoded and encoded in place match the converted path.

#include "app/io/ImageFile.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvo {
namespace {

using test::TempFolder;

constexpr int32_t kWidth = 13, kHeight = 7;

// Sample c (0..3) of pixel (x, y) of the test files, at `bits` bits.
uint32_t fileSample(int32_t x, int32_t y, int c, int bits)
{
    const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + c * 59) * 2654435761u >> 7;
    return bits == 16 ? v % 65536 : v % 256;
}

struct PngCase {
    const char* name;
    int colorType;
    int bits;
    bool interlaced;
    bool transparentEntry;  // palette files: a tRNS chunk
};

// Writes a PNG of the case with libpng; returns the expected RGB file samples and alpha per pixel
// (alpha -1 when the file has none).
void writeCase(const std::string& path, const PngCase& c, std::vector<uint32_t>& rgb, std::vector<int32_t>& alpha)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, c.bits, c.colorType,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    png_byte trans[16];
    for (int i = 0; i < 16; ++i) {
        palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9), static_cast<png_byte>(i * 5)};
        trans[i] = static_cast<png_byte>(i * 17);
    }
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 16);
        if (c.transparentEntry)
            png_set_tRNS(png, info, trans, 16, nullptr);
    }
    png_write_info(png, info);
    if (c.bits == 16)
        png_set_swap(png);
    const int channels = png_get_channels(png, info);
    const bool hasAlpha = (c.colorType & PNG_COLOR_MASK_ALPHA) || c.transparentEntry;
    const int bytes = c.bits / 8;
    std::vector<std::vector<uint8_t>> rows(kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth * channels * bytes)));
    rgb.assign(static_cast<size_t>(kWidth * kHeight * 3), 0);
    alpha.assign(static_cast<size_t>(kWidth * kHeight), -1);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y * kWidth + x);
            for (int k = 0; k < channels; ++k) {
                uint32_t v = fileSample(x, y, k, c.bits);
                if (c.colorType == PNG_COLOR_TYPE_PALETTE)
                    v %= 16;
                if (bytes == 2) {
                    const auto w = static_cast<uint16_t>(v);
                    std::memcpy(&rows[y][static_cast<size_t>((x * channels + k) * 2)], &w, 2);
                } else {
                    rows[y][static_cast<size_t>(x * channels + k)] = static_cast<uint8_t>(v);
                }
            }
            const uint32_t first = fileSample(x, y, 0, c.bits) % (c.colorType == PNG_COLOR_TYPE_PALETTE ? 16 : 65536);
            for (int k = 0; k < 3; ++k) {
                uint32_t v;
                if (c.colorType == PNG_COLOR_TYPE_PALETTE)
                    v = k == 0 ? palette[first].red : k == 1 ? palette[first].green : palette[first].blue;
                else if (c.colorType & PNG_COLOR_MASK_COLOR)
                    v = fileSample(x, y, k, c.bits);
                else
                    v = fileSample(x, y, 0, c.bits);
                rgb[i * 3 + static_cast<size_t>(k)] = v;
            }
            if (c.colorType == PNG_COLOR_TYPE_PALETTE && c.transparentEntry)
                alpha[i] = trans[first];
            else if (hasAlpha)
                alpha[i] = static_cast<int32_t>(fileSample(x, y, channels - 1, c.bits));
        }
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST(ImageFile, EveryPngLayoutReadsAsItsSamplesAtEitherDepth)
{
    TempFolder tmp;
    const PngCase cases[] = {
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey+alpha 8 interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, true, true},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"rgba 16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (tmp.path / "case.png").string();
        std::vector<uint32_t> rgb;
        std::vector<int32_t> alpha;
        writeCase(path, c, rgb, alpha);
        for (int depth : {0, 8, 16}) {
            SCOPED_TRACE(depth);
            const Picture p = readImage(path, depth);
            const int docDepth = depth ? depth : c.bits;
            ASSERT_EQ(p.document.depth(), docDepth);
            EXPECT_EQ(p.fileDepth, c.bits);
            EXPECT_EQ(p.alpha.empty(), alpha[0] < 0);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const size_t i = static_cast<size_t>(y * kWidth + x);
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t v = rgb[i * 3 + static_cast<size_t>(k)];
                        const uint32_t wide = c.bits == 16 ? fileToDocument16(v) : widen8To16(v);
                        const uint32_t expected = docDepth == 16 ? wide : c.bits == 16 ? narrow16To8(wide) : v;
                        ASSERT_EQ(p.document.at(x, y, k), expected) << x << "," << y << " channel " << k;
                    }
                    if (!p.alpha.empty()) {
                        ASSERT_EQ(p.alpha[i], alpha[i]) << x << "," << y;
                    }
                }
        }
    }
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageFile, JpegRowsInPlaceMatchTheConvertedRows)
{
    TempFolder tmp;
    Picture eight;
    eight.document = test::patternDocument(61, 35, 8, 4);
    Picture sixteen;
    sixteen.document = Document(61, 35, 16);
    for (int32_t y = 0; y < 35; ++y)
        for (int32_t x = 0; x < 61; ++x)
            for (int c = 0; c < 3; ++c)
                sixteen.document.set(x, y, c, widen8To16(eight.document.at(x, y, c)));
    const std::string a = (tmp.path / "eight.jpg").string(), b = (tmp.path / "sixteen.jpg").string();
    ASSERT_TRUE(writeImage(a, eight));
    ASSERT_TRUE(writeImage(b, sixteen));
    EXPECT_EQ(fileBytes(a), fileBytes(b)) << "an 8-bit document encodes from its rows as the converted rows do";
    const Picture inPlace = readImage(a, 8), converted = readImage(a, 16);
    for (int32_t y = 0; y < 35; ++y)
        for (int32_t x = 0; x < 61; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(widen8To16(inPlace.document.at(x, y, c)), converted.document.at(x, y, c)) << x << "," << y;
}

// A write that runs out of room names the system's reason, leaves the old file and no temporary.
TEST(ImageFile, AWriteOutOfRoomSaysWhyAndLeavesTheOldFile)
{
    TempFolder tmp;
    Picture p;
    p.document = Document(300, 200, 16);
    p.fileDepth = 16;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
            for (int c = 0; c < 3; ++c)
                p.document.set(x, y, c, static_cast<uint16_t>(fileSample(x, y, c, 16) % 32769));
    for (const char* name : {"out.png", "out.jpg", "out.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (tmp.path / name).string();
        std::ofstream(path) << "old";
        std::string message;
        {
            rlimit saved{};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            auto handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = saved;
            limit.rlim_cur = 20000;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                writeImage(path, p, {.pngLevel = 0});
            } catch (const ImageError& e) {
                message = e.what();
            }
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, handler);
        }
        EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
        for (const auto& e : std::filesystem::directory_iterator(tmp.path))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}

// Bytes in memory read as the same file does, and a claimed size beyond the limit is refused
// before anything is allocated.
TEST(ImageFile, MemoryReadsMatchFileReadsAndKeepTheLimit)
{
    TempFolder tmp;
    Picture p;
    p.document = Document(kWidth, kHeight, 8);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                p.document.set(x, y, c, static_cast<uint16_t>(fileSample(x, y, c, 8)));
    for (const char* name : {"m.png", "m.jpg", "m.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (tmp.path / name).string();
        ASSERT_TRUE(writeImage(path, p));
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(readImageFromMemory(bytes.data(), bytes.size(), {}).document == readImage(path).document);
        ReadOptions small;
        small.maxPixels = kWidth * kHeight - 1;
        EXPECT_THROW(readImageFromMemory(bytes.data(), bytes.size(), small), ImageError);
        small.maxPixels = kWidth * kHeight;
        EXPECT_NO_THROW(readImageFromMemory(bytes.data(), bytes.size(), small));
    }
}

// TIFF files of a layout the reader does not take are refused with the layout named; strips that
// lie beyond the file are refused before the document is allocated.
TEST(ImageFile, UnreadTiffLayoutsAreNamed)
{
    TempFolder tmp;
    struct Case {
        const char* name;
        bool tiled;
        uint16_t planar;
        uint32_t claimedHeight;
        const char* message;
        uint16_t photometric = PHOTOMETRIC_RGB;
        uint16_t alpha = 0; // the kind of a fourth sample, when not 0
    };
    const std::vector<Case> cases = {
        {"tiled.tif", true, PLANARCONFIG_CONTIG, 32, "tiled TIFF files are not read"},
        {"planar.tif", false, PLANARCONFIG_SEPARATE, 32, "planar TIFF files (one plane per sample) are not read"},
        {"short.tif", false, PLANARCONFIG_CONTIG, 30000, "truncated TIFF file (strip 0 lies beyond its"},
        // The colour model is named, not taken for a sample layout; premultiplied colours would be
        // written back as straight ones.
        {"ycbcr.tif", false, PLANARCONFIG_CONTIG, 32, "unsupported TIFF colour model (YCbCr, photometric 6;",
         PHOTOMETRIC_YCBCR},
        {"cmyk.tif", false, PLANARCONFIG_CONTIG, 32, "unsupported TIFF colour model (separated, CMYK, photometric 5;",
         PHOTOMETRIC_SEPARATED},
        {"premultiplied.tif", false, PLANARCONFIG_CONTIG, 32, "premultiplied (associated) alpha is not read",
         PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (tmp.path / c.name).string();
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 32u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.claimedHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        const uint16_t samples = c.alpha ? 4 : 3;
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, c.planar);
        if (c.alpha)
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &c.alpha);
        std::vector<uint8_t> data(32u * 32u * samples, 77);
        if (c.tiled) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
            for (uint32_t tile = 0; tile < TIFFNumberOfTiles(t); ++tile)
                TIFFWriteEncodedTile(t, tile, data.data(), 16 * 16 * samples);
        } else {
            // One strip of 32 rows (or of 32 planes' rows), whatever the claimed height.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.claimedHeight);
            TIFFWriteRawStrip(t, 0, data.data(), static_cast<tmsize_t>(c.planar == PLANARCONFIG_SEPARATE ? 32 * 32 : data.size()));
        }
        TIFFClose(t);
        try {
            readImage(path);
            ADD_FAILURE() << "read";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// An ancillary chunk claiming a gigabyte (found by fuzzing: a 57-byte file made the reader allocate
// and fill 1 GB) is skipped unread: the read fails as truncated and the process does not grow.
TEST(ImageFile, AHugeAncillaryChunkIsNotAllocated)
{
    // A 1x1 palette image whose sCAL chunk claims 0x3fffffff bytes, as the fuzzer found it.
    const std::vector<uint8_t> found = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00, 0x25, 0xdb, 0x56, 0xca, 0x3f, 0xff, 0xff, 0xff, 0x73,
        0x43, 0x41, 0x4c, 0xbc, 0x1a, 0x90, 0x08, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::vector<std::vector<uint8_t>> files = {found};
    // The same claim by other ancillary chunks, known and unknown.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "abCd"}) {
        std::vector<uint8_t> file(found.begin(), found.begin() + 33);
        file.insert(file.end(), {0x3f, 0xff, 0xff, 0xff});
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), 16, 'x');
        files.push_back(file);
    }
    for (const std::vector<uint8_t>& file : files) {
        SCOPED_TRACE(std::string(file.begin() + 37, file.begin() + 41));
        const pid_t pid = ::fork();
        if (pid == 0) {
            rusage before{}, after{};
            ::getrusage(RUSAGE_SELF, &before);
            int code = 1;
            try {
                readImageFromMemory(file.data(), file.size(), {});
            } catch (const ImageError& e) {
                // Refused for what the file is, not for want of memory.
                code = std::string(e.what()).find("truncated") != std::string::npos ? 0 : 3;
            } catch (...) {
                code = 2;
            }
            ::getrusage(RUSAGE_SELF, &after);
            _exit(code == 0 && after.ru_maxrss - before.ru_maxrss > 64 * 1024 ? 4 : code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

} // namespace
} // namespace orvo
