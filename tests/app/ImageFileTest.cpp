// Image files into documents and back: every PNG layout, read straight into the document's rows
// where it can be and through the row buffer otherwise, gives the samples its definition gives;
// JPEG rows decoded and encoded in place match the converted path.

#include "app/io/ImageFile.h"

#include "HostTestSupport.h"
#include "app/PagedTiff.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// A held file is read through the descriptor first opened, never from a file that has taken its
// name since; it is read again only while it is as it was: rewritten in place, even at the same size
// and with its modification time put back, or replaced, it is refused.
TEST(ImageFile, AHeldFileIsReadAgainOnlyAsItWas)
{
    TempFolder tmp;
    auto picture = [](uint32_t shift) {
        Picture p;
        p.document = Document(kWidth, kHeight, 8);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    p.document.set(x, y, c, static_cast<uint16_t>(fileSample(x, y, c, 8) ^ shift));
        return p;
    };
    const Picture first = picture(0), second = picture(0x55);
    const std::string in = (tmp.path / "in.png").string(), other = (tmp.path / "other.png").string();
    ASSERT_TRUE(writeImage(other, second, {.pngLevel = 0}));
    auto rewriteInPlace = [&] {
        struct stat before {};
        ASSERT_EQ(::stat(in.c_str(), &before), 0);
        const std::vector<uint8_t> bytes = fileBytes(other);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(before.st_size)) << "stored PNGs of one size";
        // The change time moves with the clock's tick: written again until it has moved.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::FILE* f = std::fopen(in.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, in.c_str(), times, 0), 0);
            struct stat after {};
            ASSERT_EQ(::stat(in.c_str(), &after), 0);
            ASSERT_EQ(after.st_ino, before.st_ino);
            ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
                return;
            ::usleep(2000);
        }
        FAIL() << "the change time did not move";
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        const Picture& held; // what the file held holds then
        bool readAgain;
    } cases[] = {
        {"left alone", [] {}, first, true},
        {"replaced by another file of its name",
         [&] {
             std::filesystem::copy_file(other, in + ".new");
             std::filesystem::rename(in + ".new", in);
         },
         first, false},
        {"rewritten in place, its modification time put back", rewriteInPlace, second, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeImage(in, first, {.pngLevel = 0}));
        const HeldImageFile held(in);
        EXPECT_TRUE(held.read({}).document == first.document);
        c.change();
        EXPECT_TRUE(held.read({}).document == c.held.document);
        if (c.readAgain) {
            EXPECT_TRUE(held.readAgain({}).document == first.document);
            continue;
        }
        try {
            held.readAgain({});
            ADD_FAILURE() << "read again";
        } catch (const ImageError& e) {
            EXPECT_EQ(std::string(e.what()), in + ": changed on disk during the run");
            EXPECT_EQ(held.changed(), e.what());
        }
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
        std::vector<uint8_t> file;
        file.reserve(64); // (growing from exactly 33 bytes trips a false array-bounds warning in GCC 12)
        file.assign(found.begin(), found.begin() + 33);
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

// ---- EXIF orientation and the metadata carried through ----

// Bytes into a block in the byte order of a TIFF header.
struct ByteWriter {
    bool bigEndian;
    std::vector<uint8_t> bytes;
    void u16(uint32_t v)
    {
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        bytes.insert(bytes.end(), bigEndian ? std::initializer_list<uint8_t>{hi, lo} : std::initializer_list<uint8_t>{lo, hi});
    }
    void u32(uint32_t v)
    {
        bigEndian ? (u16(v >> 16), u16(v & 0xFFFF)) : (u16(v & 0xFFFF), u16(v >> 16));
    }
};

// An EXIF block (TIFF header on): IFD0 holds the image width as a LONG and the orientation.
constexpr size_t kOrientationValueAt = 8 + 2 + 12 + 8;
std::vector<uint8_t> exifBlock(bool bigEndian, uint32_t orientation, uint32_t type = 3, uint32_t nextIfd = 0)
{
    ByteWriter w{bigEndian, {}};
    w.bytes = bigEndian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
    w.u16(42);
    w.u32(8);
    w.u16(2);
    w.u16(0x0100), w.u16(4), w.u32(1), w.u32(kWidth);
    w.u16(0x0112), w.u16(type), w.u32(1);
    if (type == 3)
        w.u16(orientation), w.u16(0);
    else
        w.u32(orientation);
    w.u32(nextIfd);
    return w.bytes;
}

uint32_t orientationIn(const std::vector<uint8_t>& exif)
{
    if (exif.size() < kOrientationValueAt + 2)
        return 0;
    const uint8_t a = exif[kOrientationValueAt], b = exif[kOrientationValueAt + 1];
    return exif[0] == 'M' ? uint32_t(a) << 8 | b : uint32_t(b) << 8 | a;
}

// A segment (APPn marker, its payload) put right after a JPEG file's start.
std::vector<uint8_t> withSegment(std::vector<uint8_t> jpeg, uint8_t marker, const std::vector<uint8_t>& payload)
{
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> segment = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

std::vector<uint8_t> withExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& block)
{
    std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), block.begin(), block.end());
    return withSegment(jpeg, 0xE1, payload);
}

// The kWidth x kHeight pattern as a JPEG of quality 100, with the colour profile when given.
std::vector<uint8_t> plainJpeg(const TempFolder& tmp, const std::vector<uint8_t>& profile = {})
{
    Picture p;
    p.document = test::patternDocument(kWidth, kHeight, 8, 7);
    p.iccProfile = profile;
    const std::string path = (tmp.path / "plain.jpg").string();
    EXPECT_TRUE(writeImage(path, p, {.jpegQuality = 100}));
    return fileBytes(path);
}

// A small, valid monitor profile of the colour space given: its header, the white point and a
// private tag of varied bytes (the PNG reader refuses a profile chunk that compresses below its
// keyword's 81 bytes, which no real profile does).
std::vector<uint8_t> iccProfile(const char space[4])
{
    std::vector<uint8_t> p(400, 0);
    auto be32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    be32(0, 400);
    be32(128, 2);
    std::memcpy(&p[132], "wtpt", 4);
    be32(136, 156), be32(140, 20);
    std::memcpy(&p[144], "zzzz", 4);
    be32(148, 176), be32(152, 224);
    std::memcpy(&p[156], "XYZ ", 4);
    be32(164, 0x0000F6D6), be32(168, 0x00010000), be32(172, 0x0000D32D);
    for (size_t i = 176; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    be32(8, 0x02100000); // version 2.1
    std::memcpy(&p[12], "mntr", 4);
    std::memcpy(&p[16], space, 4);
    std::memcpy(&p[20], "XYZ ", 4);
    std::memcpy(&p[36], "acsp", 4);
    be32(68, 0x0000F6D6), be32(72, 0x00010000), be32(76, 0x0000D32D); // D50
    return p;
}

// Where pixel (x, y) of a w x h file shows once upright, from what the orientation says of the
// file's first row and first column.
std::pair<int32_t, int32_t> uprightAt(int orientation, int32_t x, int32_t y, int32_t w, int32_t h)
{
    struct Says {
        char firstRow;     // t, b: the top or bottom row; l, r: the left or right column
        char firstColumn;  // l, r: the left or right column; t, b: the top or bottom row
    };
    static const Says says[9] = {{}, {'t', 'l'}, {'t', 'r'}, {'b', 'r'}, {'b', 'l'},
                                 {'l', 't'}, {'r', 't'}, {'r', 'b'}, {'l', 'b'}};
    const Says s = says[orientation];
    if (s.firstRow == 't' || s.firstRow == 'b')
        return {s.firstColumn == 'l' ? x : w - 1 - x, s.firstRow == 't' ? y : h - 1 - y};
    return {s.firstRow == 'l' ? y : h - 1 - y, s.firstColumn == 't' ? x : w - 1 - x};
}

// The same compressed picture under orientations 1..8 (in either byte order) decodes to the
// mirror or rotation of its plain decode, at either depth; the block is kept with its orientation
// set to 1 and nothing else changed, and the pixel limit holds for the upright size.
TEST(ImageFile, ExifOrientationTurnsTheRowsUprightAsTheyArrive)
{
    TempFolder tmp;
    const std::vector<uint8_t> plain = plainJpeg(tmp);
    for (int depth : {8, 16}) {
        const Picture reference = readImageFromMemory(plain.data(), plain.size(), {.depth = depth});
        for (bool bigEndian : {false, true})
            for (uint32_t o = 1; o <= 8; ++o) {
                SCOPED_TRACE(std::to_string(depth) + (bigEndian ? " MM " : " II ") + std::to_string(o));
                const std::vector<uint8_t> block = exifBlock(bigEndian, o);
                const std::vector<uint8_t> file = withExif(plain, block);
                const Picture p = readImageFromMemory(file.data(), file.size(), {.depth = depth});
                const bool turned = o >= 5;
                ASSERT_EQ(p.document.width(), turned ? kHeight : kWidth);
                ASSERT_EQ(p.document.height(), turned ? kWidth : kHeight);
                ASSERT_EQ(p.document.depth(), depth);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x) {
                        const auto [u, v] = uprightAt(static_cast<int>(o), x, y, kWidth, kHeight);
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(p.document.at(u, v, c), reference.document.at(x, y, c)) << x << "," << y;
                    }
                ASSERT_EQ(p.exif.size(), block.size());
                EXPECT_EQ(orientationIn(p.exif), 1u);
                std::vector<uint8_t> rest = p.exif;
                std::copy(block.begin() + kOrientationValueAt, block.begin() + kOrientationValueAt + 2,
                          rest.begin() + kOrientationValueAt);
                EXPECT_EQ(rest, block);
                ReadOptions limit{.depth = depth, .maxPixels = kWidth * kHeight - 1};
                EXPECT_THROW(readImageFromMemory(file.data(), file.size(), limit), ImageError);
            }
    }
}

// EXIF blocks that cannot be read are ignored: the picture keeps its stored orientation, nothing
// outside the block is read, and a bad profile marker drops the profile but not the picture.
TEST(ImageFile, DamagedExifAndProfileMarkersAreIgnored)
{
    TempFolder tmp;
    const std::vector<uint8_t> plain = plainJpeg(tmp);
    const std::vector<uint8_t> good = exifBlock(false, 6);
    auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::vector<uint8_t> profileMarker = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 2, 1, 'x', 'y'};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int applied;      // the orientation applied
        bool kept;        // the block is carried
    };
    const std::vector<Case> cases = {
        {"entries cut short", withExif(plain, std::vector<uint8_t>(good.begin(), good.begin() + 30)), 1, false},
        {"IFD beyond the block", withExif(plain, edited(4, {0x88, 0x13, 0, 0})), 1, false},
        {"IFD offset past the end by one", withExif(plain, edited(4, {static_cast<uint8_t>(good.size() - 1), 0, 0, 0})), 1,
         false},
        {"IFD inside the header", withExif(plain, edited(4, {4, 0, 0, 0})), 1, false},
        {"IFD offset near 4 GiB", withExif(plain, edited(4, {0xFE, 0xFF, 0xFF, 0xFF})), 1, false},
        {"65535 entries", withExif(plain, edited(8, {0xFF, 0xFF})), 1, false},
        {"no byte order", withExif(plain, edited(0, {'I', 'M'})), 1, false},
        {"not a TIFF header", withExif(plain, edited(2, {43, 0})), 1, false},
        {"header cut", withExif(plain, std::vector<uint8_t>(good.begin(), good.begin() + 7)), 1, false},
        {"prefix only", withSegment(plain, 0xE1, {'E', 'x', 'i', 'f', 0, 0}), 1, false},
        {"prefix cut", withSegment(plain, 0xE1, {'E', 'x', 'i'}), 1, false},
        {"orientation 9", withExif(plain, exifBlock(false, 9)), 1, true},
        {"orientation 0", withExif(plain, exifBlock(true, 0)), 1, true},
        {"orientation as a LONG", withExif(plain, exifBlock(false, 6, 4)), 1, true},
        // The link to the next IFD is never followed: a chain that loops costs nothing.
        {"IFD0 linked to itself", withExif(plain, exifBlock(true, 6, 3, 8)), 6, true},
        {"profile marker 2 of 1", withSegment(plain, 0xE2, profileMarker), 1, false},
    };
    const Picture reference = readImageFromMemory(plain.data(), plain.size(), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        ReadOptions options;
        options.warning = [&](const std::string& w) { warnings.push_back(w); };
        const Picture p = readImageFromMemory(c.file.data(), c.file.size(), options);
        EXPECT_TRUE(p.iccProfile.empty());
        EXPECT_EQ(!p.exif.empty(), c.kept);
        if (c.applied == 1) {
            EXPECT_TRUE(p.document == reference.document);
            if (!c.kept && std::string(c.name) != "prefix cut") {
                EXPECT_EQ(warnings.size(), 1u) << "a damaged block or profile is said";
            }
        } else {
            EXPECT_EQ(p.document.width(), kHeight);
            EXPECT_EQ(orientationIn(p.exif), 1u);
        }
    }
}

// The EXIF block and the colour profile of a JPEG survive JPEG, PNG and (the profile) TIFF outputs,
// and PNG to PNG; an EXIF block is written without JPEG's prefix into PNG's eXIf chunk.
TEST(ImageFile, ExifAndProfileAreCarriedThroughEveryOutput)
{
    TempFolder tmp;
    const std::vector<uint8_t> profile = iccProfile("RGB ");
    const std::vector<uint8_t> file = withExif(plainJpeg(tmp, profile), exifBlock(true, 6));
    const Picture in = readImageFromMemory(file.data(), file.size(), {});
    ASSERT_EQ(in.iccProfile, profile);
    ASSERT_EQ(orientationIn(in.exif), 1u);
    ASSERT_EQ(in.document.width(), kHeight);
    auto through = [&](const Picture& p, const char* name) {
        const std::string path = (tmp.path / name).string();
        std::vector<std::string> warnings;
        WriteOptions options;
        options.warning = [&](const std::string& w) { warnings.push_back(w); };
        EXPECT_TRUE(writeImage(path, p, options));
        // TIFF output has no place for the EXIF block, and says so.
        if (formatForPath(path) == ImageFormat::Tiff && !p.exif.empty()) {
            EXPECT_EQ(warnings, std::vector<std::string>{path + ": left out of the file: the EXIF block (TIFF output "
                                                                "has no place for it)"});
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        return readImage(path);
    };
    const Picture jpeg = through(in, "a.jpg");
    EXPECT_EQ(jpeg.exif, in.exif);
    EXPECT_EQ(jpeg.iccProfile, profile);
    EXPECT_EQ(jpeg.document.width(), kHeight) << "written upright, read upright";
    const Picture png = through(in, "b.png");
    EXPECT_EQ(png.exif, in.exif);
    EXPECT_EQ(png.iccProfile, profile);
    EXPECT_TRUE(png.document == in.document);
    const Picture png2 = through(png, "c.png");
    EXPECT_EQ(png2.exif, in.exif);
    EXPECT_EQ(png2.iccProfile, profile);
    const Picture tiff = through(in, "d.tif");
    EXPECT_EQ(tiff.iccProfile, profile);
    EXPECT_TRUE(tiff.exif.empty());
    EXPECT_TRUE(tiff.document == in.document);
    const Picture fromTiff = through(tiff, "e.png");
    EXPECT_EQ(fromTiff.iccProfile, profile);
    const Picture jpegFromPng = through(png, "f.jpg");
    EXPECT_EQ(jpegFromPng.exif, in.exif);
    EXPECT_EQ(jpegFromPng.iccProfile, profile);

    // The PNG's eXIf chunk holds the TIFF header's bytes.
    std::FILE* f = std::fopen((tmp.path / "b.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png_);
    png_init_io(png_, f);
    png_read_info(png_, info);
    png_bytep exif = nullptr;
    png_uint_32 length = 0;
    ASSERT_TRUE(png_get_eXIf_1(png_, info, &length, &exif));
    EXPECT_EQ(std::vector<uint8_t>(exif, exif + length), in.exif);
    png_destroy_read_struct(&png_, &info, nullptr);
    std::fclose(f);
}

// A profile the PNG codec finds invalid is left out with a warning and the PNG is still written;
// a grey file's profile does not describe the RGB document and is left out on reading.
TEST(ImageFile, ProfilesThatDoNotFitAreLeftOutWithAWarning)
{
    TempFolder tmp;
    Picture p;
    p.document = test::patternDocument(kWidth, kHeight, 8, 3);
    std::vector<std::string> warnings;
    WriteOptions options;
    options.warning = [&](const std::string& w) { warnings.push_back(w); };
    for (const std::vector<uint8_t>& bad : {iccProfile("GRAY"), std::vector<uint8_t>(200, 'x')}) {
        warnings.clear();
        p.iccProfile = bad;
        const std::string path = (tmp.path / "bad.png").string();
        ASSERT_TRUE(writeImage(path, p, options));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("colour profile"), std::string::npos) << warnings[0];
        const Picture back = readImage(path);
        EXPECT_TRUE(back.iccProfile.empty());
        EXPECT_TRUE(back.document == p.document);
    }

    // A grey PNG and a grey TIFF with their grey profiles.
    const std::vector<uint8_t> grey = iccProfile("GRAY");
    const std::string png = (tmp.path / "grey.png").string(), tif = (tmp.path / "grey.tif").string();
    {
        std::FILE* f = std::fopen(png.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(w);
        png_init_io(w, f);
        png_set_IHDR(w, info, 2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_iCCP(w, info, "grey", PNG_COMPRESSION_TYPE_BASE, grey.data(), static_cast<png_uint_32>(grey.size()));
        ASSERT_TRUE(png_get_valid(w, info, PNG_INFO_iCCP));
        png_write_info(w, info);
        uint8_t row[2] = {10, 200};
        png_write_row(w, row);
        png_write_row(w, row);
        png_write_end(w, nullptr);
        png_destroy_write_struct(&w, &info);
        std::fclose(f);
        TIFF* t = TIFFOpen(tif.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(grey.size()), grey.data());
        TIFFWriteScanline(t, row, 0, 0);
        TIFFClose(t);
    }
    for (const std::string& path : {png, tif}) {
        SCOPED_TRACE(path);
        std::vector<std::string> readWarnings;
        ReadOptions read;
        read.warning = [&](const std::string& w) { readWarnings.push_back(w); };
        const Picture back = readImage(path, read);
        EXPECT_TRUE(back.iccProfile.empty());
        ASSERT_EQ(readWarnings.size(), 1u);
        EXPECT_NE(readWarnings[0].find("colour profile does not describe the RGB output"), std::string::npos) << readWarnings[0];
    }
}

// A PNG's EXIF block may be longer than a JPEG segment holds: the JPEG is written without it, with
// a warning, and a PNG output keeps it.
TEST(ImageFile, AnExifBlockTooLongForJpegIsLeftOutWithAWarning)
{
    TempFolder tmp;
    Picture p;
    p.document = test::patternDocument(kWidth, kHeight, 8, 5);
    p.exif = exifBlock(false, 1);
    p.exif.resize(65528, 0);
    std::vector<std::string> warnings;
    WriteOptions options;
    options.warning = [&](const std::string& w) { warnings.push_back(w); };
    const std::string jpeg = (tmp.path / "long.jpg").string(), png = (tmp.path / "long.png").string();
    ASSERT_TRUE(writeImage(jpeg, p, options));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("EXIF"), std::string::npos) << warnings[0];
    EXPECT_TRUE(readImage(jpeg).exif.empty());
    ASSERT_TRUE(writeImage(png, p, options));
    EXPECT_EQ(readImage(png).exif, p.exif);
    p.exif.resize(65527);
    ASSERT_TRUE(writeImage(jpeg, p, options));
    EXPECT_EQ(readImage(jpeg).exif, p.exif) << "the longest block a segment holds";
    EXPECT_EQ(warnings.size(), 1u);
}


// ---- EXIF sizes, PNG orientation, XMP, IPTC and comments ----

// An EXIF block whose IFD0 holds the width (a LONG), the height (a SHORT), the orientation and the
// link to the EXIF IFD, which holds the pixel dimensions (PixelXDimension a LONG, PixelYDimension a
// SHORT).
std::vector<uint8_t> exifWithSizes(bool bigEndian, uint32_t orientation, uint32_t width, uint32_t height)
{
    ByteWriter w{bigEndian, {}};
    w.bytes = bigEndian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
    w.u16(42);
    w.u32(8);
    w.u16(4);
    w.u16(0x0100), w.u16(4), w.u32(1), w.u32(width);
    w.u16(0x0101), w.u16(3), w.u32(1), w.u16(height), w.u16(0);
    w.u16(0x0112), w.u16(3), w.u32(1), w.u16(orientation), w.u16(0);
    w.u16(0x8769), w.u16(4), w.u32(1), w.u32(8 + 2 + 4 * 12 + 4);
    w.u32(0);
    w.u16(2);
    w.u16(0xA002), w.u16(4), w.u32(1), w.u32(width);
    w.u16(0xA003), w.u16(3), w.u32(1), w.u16(height), w.u16(0);
    w.u32(0);
    return w.bytes;
}

// The value of a SHORT or LONG entry of IFD0, or of the EXIF IFD for its tags (0xA000 on); 0 when
// there is none.
uint32_t exifValue(const std::vector<uint8_t>& b, uint32_t tag)
{
    const bool be = b.at(0) == 'M';
    auto u16 = [&](size_t at) { return be ? uint32_t(b.at(at)) << 8 | b.at(at + 1) : uint32_t(b.at(at + 1)) << 8 | b.at(at); };
    auto u32 = [&](size_t at) { return be ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at); };
    auto find = [&](size_t ifd, uint32_t wanted) -> size_t {
        for (size_t i = 0, count = u16(ifd); i < count; ++i)
            if (u16(ifd + 2 + 12 * i) == wanted)
                return ifd + 2 + 12 * i;
        return 0;
    };
    size_t e = find(u32(4), tag < 0xA000 ? tag : 0x8769);
    if (e && tag >= 0xA000)
        e = find(u32(e + 8), tag);
    if (!e)
        return 0;
    return u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
}

// A chunk of the type given put right after a PNG file's header chunk, or before its end chunk.
std::vector<uint8_t> withChunk(std::vector<uint8_t> png, const char type[5], const std::vector<uint8_t>& data,
                               bool afterImage = false)
{
    std::vector<uint8_t> chunk(4);
    for (int i = 0; i < 4; ++i)
        chunk[static_cast<size_t>(i)] = static_cast<uint8_t>(data.size() >> (24 - 8 * i));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    const size_t at = afterImage ? png.size() - 12 : 8 + 25;
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return png;
}

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> deflated(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
    out.resize(size);
    return out;
}

// A quarter turn swaps the sizes the EXIF block gives (IFD0's and the EXIF IFD's), in JPEG and PNG
// files alike; other orientations leave them. A width that no longer fits its SHORT becomes a LONG.
TEST(ImageFile, AQuarterTurnSwapsTheExifSizes)
{
    TempFolder tmp;
    const std::vector<uint8_t> jpeg = plainJpeg(tmp);
    Picture plain;
    plain.document = test::patternDocument(kWidth, kHeight, 8, 7);
    ASSERT_TRUE(writeImage((tmp.path / "plain.png").string(), plain));
    const std::vector<uint8_t> png = fileBytes((tmp.path / "plain.png").string());
    for (bool bigEndian : {false, true})
        for (uint32_t o = 1; o <= 8; ++o)
            for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{kWidth, kHeight}, {70000, 5}}) {
                const std::vector<uint8_t> block = exifWithSizes(bigEndian, o, width, height);
                for (const std::vector<uint8_t>& file : {withExif(jpeg, block), withChunk(png, "eXIf", block)}) {
                    SCOPED_TRACE((bigEndian ? "MM " : "II ") + std::to_string(o) + " " + std::to_string(width) +
                                 (file[1] == 'P' ? " png" : " jpeg"));
                    const Picture p = readImageFromMemory(file.data(), file.size(), {});
                    ASSERT_EQ(p.exif.size(), block.size());
                    const bool turned = o >= 5;
                    EXPECT_EQ(exifValue(p.exif, 0x0112), 1u);
                    EXPECT_EQ(exifValue(p.exif, 0x0100), turned ? height : width);
                    EXPECT_EQ(exifValue(p.exif, 0x0101), turned ? width : height);
                    EXPECT_EQ(exifValue(p.exif, 0xA002), turned ? height : width);
                    EXPECT_EQ(exifValue(p.exif, 0xA003), turned ? width : height);
                    EXPECT_EQ(p.document.width(), turned ? kHeight : kWidth);
                }
            }
}

// A PNG's EXIF orientation is applied as a JPEG's: every layout, read at either depth, its alpha
// with it, whether the eXIf chunk comes before the image data or after it.
TEST(ImageFile, APngsExifOrientationIsAppliedAsAJpegsIs)
{
    TempFolder tmp;
    const PngCase layouts[] = {
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgba 16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"grey+alpha 8 interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false},
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
    };
    for (const PngCase& c : layouts) {
        const std::string path = (tmp.path / "case.png").string();
        std::vector<uint32_t> rgb;
        std::vector<int32_t> alpha;
        writeCase(path, c, rgb, alpha);
        const std::vector<uint8_t> png = fileBytes(path);
        for (int depth : {8, 16}) {
            const Picture reference = readImageFromMemory(png.data(), png.size(), {.depth = depth});
            for (bool afterImage : {false, true})
                for (uint32_t o = 1; o <= 8; ++o) {
                    SCOPED_TRACE(std::string(c.name) + " read at " + std::to_string(depth) +
                                 (afterImage ? ", eXIf after the image data, " : ", eXIf first, ") + std::to_string(o));
                    const std::vector<uint8_t> file = withChunk(png, "eXIf", exifBlock(afterImage, o), afterImage);
                    const Picture p = readImageFromMemory(file.data(), file.size(), {.depth = depth});
                    const bool turned = o >= 5;
                    ASSERT_EQ(p.document.width(), turned ? kHeight : kWidth);
                    ASSERT_EQ(p.document.height(), turned ? kWidth : kHeight);
                    ASSERT_EQ(p.alpha.size(), reference.alpha.size());
                    for (int32_t y = 0; y < kHeight; ++y)
                        for (int32_t x = 0; x < kWidth; ++x) {
                            const auto [u, v] = uprightAt(static_cast<int>(o), x, y, kWidth, kHeight);
                            for (int k = 0; k < 3; ++k)
                                ASSERT_EQ(p.document.at(u, v, k), reference.document.at(x, y, k)) << x << "," << y;
                            if (!p.alpha.empty()) {
                                ASSERT_EQ(p.alpha[static_cast<size_t>(v * p.document.width() + u)],
                                          reference.alpha[static_cast<size_t>(y * kWidth + x)]);
                            }
                        }
                    EXPECT_EQ(orientationIn(p.exif), 1u);
                }
        }
    }
}

// The text chunks of a PNG: the XMP packet and the comments are taken in every encoding, other
// text is skipped, damaged or oversized text is left out with a warning and costs no memory.
TEST(ImageFile, APngsXmpAndCommentsAreReadFromItsTextChunks)
{
    TempFolder tmp;
    Picture plain;
    plain.document = test::patternDocument(kWidth, kHeight, 8, 9);
    ASSERT_TRUE(writeImage((tmp.path / "plain.png").string(), plain));
    const std::vector<uint8_t> png = fileBytes((tmp.path / "plain.png").string());
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    auto itxt = [](std::string_view keyword, bool compressed, std::string_view text) {
        std::vector<uint8_t> d = bytesOf(keyword);
        d.insert(d.end(), {0, static_cast<uint8_t>(compressed), 0});
        d.insert(d.end(), {'e', 'n', 0, 0});
        const std::vector<uint8_t> body = compressed ? deflated(bytesOf(text)) : bytesOf(text);
        d.insert(d.end(), body.begin(), body.end());
        return d;
    };
    auto ztxt = [](std::string_view keyword, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> d = bytesOf(keyword);
        d.insert(d.end(), {0, 0});
        d.insert(d.end(), body.begin(), body.end());
        return d;
    };
    std::vector<uint8_t> bomb = deflated(std::vector<uint8_t>((16u << 20) + 1, ' '));
    std::vector<uint8_t> cut = deflated(bytesOf("a comment cut short"));
    cut.resize(cut.size() - 6);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string xmp;
        std::vector<std::string> comments;
        size_t warnings;
    };
    const std::vector<Case> cases = {
        {"tEXt comment", withChunk(png, "tEXt", bytesOf(std::string_view("Comment\0plain", 13))), "", {"plain"}, 0},
        {"zTXt comment", withChunk(png, "zTXt", ztxt("Comment", deflated(bytesOf("packed")))), "", {"packed"}, 0},
        {"iTXt comment", withChunk(png, "iTXt", itxt("Comment", false, "Gr\xC3\xBC\xC3\x9F" "e")), "",
         {"Gr\xC3\xBC\xC3\x9F" "e"}, 0},
        {"iTXt comment after the image data", withChunk(png, "iTXt", itxt("Comment", true, "late"), true), "", {"late"}, 0},
        {"XMP", withChunk(png, "iTXt", itxt("XML:com.adobe.xmp", false, xmp)), xmp, {}, 0},
        {"XMP compressed", withChunk(png, "iTXt", itxt("XML:com.adobe.xmp", true, xmp)), xmp, {}, 0},
        {"XMP as tEXt is no XMP", withChunk(png, "tEXt", bytesOf(std::string_view("XML:com.adobe.xmp\0<x/>", 23))), "", {}, 0},
        {"other text", withChunk(png, "tEXt", bytesOf(std::string_view("Title\0a title", 13))), "", {}, 0},
        {"iTXt fields cut", withChunk(png, "iTXt", bytesOf(std::string_view("Comment\0\0\0en", 12))), "", {}, 0},
        {"damaged zTXt", withChunk(png, "zTXt", ztxt("Comment", cut)), "", {}, 1},
        {"zTXt inflating past 16 MiB", withChunk(png, "zTXt", ztxt("Comment", bomb)), "", {}, 1},
        {"two comments in file order",
         withChunk(withChunk(png, "tEXt", bytesOf(std::string_view("Comment\0one", 11))), "tEXt",
                   bytesOf(std::string_view("Comment\0two", 11)), true),
         "", {"one", "two"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        ReadOptions options;
        options.warning = [&](const std::string& w) { warnings.push_back(w); };
        const Picture p = readImageFromMemory(c.file.data(), c.file.size(), options);
        EXPECT_EQ(std::string(p.xmp.begin(), p.xmp.end()), c.xmp);
        EXPECT_EQ(p.comments, c.comments);
        EXPECT_EQ(warnings.size(), c.warnings) << (warnings.empty() ? "" : warnings[0]);
        EXPECT_TRUE(p.document == plain.document);
    }
}

// Which text chunks a PNG file holds, as keyword and kind (tEXt, zTXt or iTXt) with the text.
std::vector<std::string> pngTexts(const std::string& path)
{
    std::vector<std::string> found;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return found;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    png_textp text = nullptr;
    const int n = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < n; ++i)
        found.push_back(std::string(text[i].key) + (text[i].compression >= PNG_ITXT_COMPRESSION_NONE ? " iTXt " : " tEXt ") +
                        std::string(text[i].text, text[i].compression >= PNG_ITXT_COMPRESSION_NONE ? text[i].itxt_length
                                                                                                   : text[i].text_length));
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return found;
}

// A JPEG's XMP packet, IPTC record and comments go to every output that has a place for them (the
// IPTC record only to JPEG); what an output leaves out is named in one warning.
TEST(ImageFile, XmpIptcAndCommentsAreCarriedWhereTheOutputHoldsThem)
{
    TempFolder tmp;
    const std::string xmp = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e";
    std::vector<uint8_t> iptc = bytesOf(std::string_view("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x06\x1C\x02\x05\0\x01X\0", 32));
    std::vector<uint8_t> jpeg = plainJpeg(tmp);
    // Each segment goes right after the start: the last put is the first in the file.
    jpeg = withSegment(jpeg, 0xFE, bytesOf(utf8));
    jpeg = withSegment(jpeg, 0xFE, bytesOf("first"));
    jpeg = withSegment(jpeg, 0xED, iptc);
    std::vector<uint8_t> xmpSegment = bytesOf(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
    xmpSegment.insert(xmpSegment.end(), xmp.begin(), xmp.end());
    jpeg = withSegment(jpeg, 0xE1, xmpSegment);
    jpeg = withExif(jpeg, exifBlock(false, 1));
    const Picture in = readImageFromMemory(jpeg.data(), jpeg.size(), {});
    ASSERT_EQ(std::string(in.xmp.begin(), in.xmp.end()), xmp);
    ASSERT_EQ(in.iptc, std::vector<std::vector<uint8_t>>{iptc});
    ASSERT_EQ(in.comments, (std::vector<std::string>{"first", utf8}));
    ASSERT_FALSE(in.exif.empty());

    struct Case {
        const char* from;  // the input: the JPEG above, or an output of an earlier case
        const char* name;
        bool xmp, iptc, comments, exif;
        std::vector<const char*> leftOut; // the words of the one warning, if any
    };
    const Case cases[] = {
        {"", "a.jpg", true, true, true, true, {}},
        {"", "b.png", true, false, true, true, {"IPTC record", "PNG"}},
        {"b.png", "c.png", true, false, true, true, {}},
        {"b.png", "d.jpg", true, false, true, true, {}},
        {"", "e.tif", false, false, false, false, {"EXIF block", "XMP packet", "IPTC record", "2 comments", "TIFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture source = *c.from ? readImage((tmp.path / c.from).string()) : in;
        const std::string path = (tmp.path / c.name).string();
        std::vector<std::string> warnings;
        WriteOptions options;
        options.warning = [&](const std::string& w) { warnings.push_back(w); };
        ASSERT_TRUE(writeImage(path, source, options));
        ASSERT_EQ(warnings.size(), c.leftOut.empty() ? 0u : 1u);
        for (const char* word : c.leftOut)
            EXPECT_NE(warnings[0].find(word), std::string::npos) << warnings[0];
        const Picture out = readImage(path);
        EXPECT_EQ(out.xmp, c.xmp ? in.xmp : std::vector<uint8_t>{});
        EXPECT_EQ(out.iptc, c.iptc ? in.iptc : std::vector<std::vector<uint8_t>>{});
        EXPECT_EQ(out.comments, c.comments ? in.comments : std::vector<std::string>{});
        EXPECT_EQ(out.exif, c.exif ? in.exif : std::vector<uint8_t>{});
        EXPECT_TRUE(out.document.width() == in.document.width());
    }
    // PNG keeps the packet in iTXt, an ASCII comment in tEXt and a UTF-8 one in iTXt.
    EXPECT_EQ(pngTexts((tmp.path / "b.png").string()),
              (std::vector<std::string>{"XML:com.adobe.xmp iTXt " + xmp, "Comment tEXt first", "Comment iTXt " + utf8}));
}

// Metadata a JPEG segment cannot hold (and text PNG cannot hold) is named in one warning per file;
// the rest is written.
TEST(ImageFile, MetadataAnOutputCannotHoldIsNamedInOneWarning)
{
    TempFolder tmp;
    Picture p;
    p.document = test::patternDocument(kWidth, kHeight, 8, 5);
    p.exif = exifBlock(false, 1);
    p.exif.resize(65528, 0);
    p.xmp.assign(65505, 'x');
    p.iptc = {std::vector<uint8_t>(65534, 'i')};
    p.comments = {std::string(65534, 'c'), "kept", std::string("zero\0byte", 9)};
    std::vector<std::string> warnings;
    WriteOptions options;
    options.warning = [&](const std::string& w) { warnings.push_back(w); };
    const std::string jpeg = (tmp.path / "big.jpg").string(), png = (tmp.path / "big.png").string();
    ASSERT_TRUE(writeImage(jpeg, p, options));
    ASSERT_EQ(warnings.size(), 1u);
    for (const char* word : {"EXIF block of 65528 bytes", "XMP packet of 65505 bytes", "IPTC segment", "a comment"})
        EXPECT_NE(warnings[0].find(word), std::string::npos) << warnings[0];
    Picture back = readImage(jpeg);
    EXPECT_TRUE(back.exif.empty() && back.xmp.empty() && back.iptc.empty());
    EXPECT_EQ(back.comments, (std::vector<std::string>{"kept", p.comments[2]}));
    warnings.clear();
    ASSERT_TRUE(writeImage(png, p, options));
    ASSERT_EQ(warnings.size(), 1u);
    for (const char* word : {"IPTC record", "a comment (holding a zero byte"})
        EXPECT_NE(warnings[0].find(word), std::string::npos) << warnings[0];
    back = readImage(png);
    EXPECT_EQ(back.exif, p.exif);
    EXPECT_EQ(back.xmp, p.xmp);
    EXPECT_EQ(back.comments, (std::vector<std::string>{p.comments[0], "kept"}));
    p.xmp.resize(65504);
    warnings.clear();
    ASSERT_TRUE(writeImage(jpeg, p, options));
    EXPECT_EQ(readImage(jpeg).xmp, p.xmp) << "the longest packet a segment holds";
}

// A multi-page TIFF says how many pages it holds; its first page is read.
TEST(ImageFile, AMultiPageTiffSaysHowManyPagesItHolds)
{
    TempFolder tmp;
    const std::string many = (tmp.path / "many.tif").string(), one = (tmp.path / "one.tif").string();
    // Page p's first sample is 10 + p, its second 200.
    ASSERT_TRUE(test::writePagedTiff(many, 2, 1, 1, 3, [](int page, uint32_t, size_t i) {
        return static_cast<uint8_t>(i == 0 ? 10 + page : 200);
    }));
    Picture p;
    p.document = test::patternDocument(kWidth, kHeight, 8, 5);
    ASSERT_TRUE(writeImage(one, p));
    ASSERT_TRUE(writeImage((tmp.path / "one.png").string(), p));
    EXPECT_EQ(imagePageCount(many), 3);
    EXPECT_EQ(readImage(many).document.at(0, 0, 0), 10);
    EXPECT_EQ(imagePageCount(one), 1);
    EXPECT_EQ(imagePageCount((tmp.path / "one.png").string()), 1);
    EXPECT_EQ(imagePageCount((tmp.path / "missing.tif").string()), 1);
    EXPECT_EQ(imagePageCount(tmp.path.string()), 1);
}

} // namespace
} // namespace orvo
