#include "app/io/ImageFile.h"

#include "app/core/SafeFile.h"
#include "framework/AtomicFile.h"

#include <png.h>
#include <zlib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace orvo {

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

uint32_t readBE32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// ---- EXIF ----

// What an EXIF block (its TIFF header on) says about the orientation and the picture's size. Every
// offset and count is checked against the block; a block whose IFD0 cannot be read is not valid
// and is ignored. Only IFD0 and the EXIF IFD it points to are read: the link to the next IFD is
// never followed, so a chain that loops costs nothing.
struct ExifInfo {
    bool valid = false;
    int orientation = 1;     // 1..8; 1 when absent or not a SHORT of 1..8
    size_t valueAt = 0;      // where the orientation's inline value lies, when there is one
    bool bigEndian = false;
    // The entries of the picture's width and height (IFD0's ImageWidth and ImageLength, the EXIF
    // IFD's PixelXDimension and PixelYDimension), where each entry starts; 0 when the pair is
    // incomplete or not one SHORT or LONG each.
    size_t sizeAt[2][2] = {};
};

// Reads and writes the block's numbers in its byte order.
struct ExifBytes {
    uint8_t* b;
    size_t n;
    bool bigEndian;
    uint32_t u16(size_t at) const
    {
        return bigEndian ? uint32_t(b[at]) << 8 | b[at + 1] : uint32_t(b[at + 1]) << 8 | b[at];
    }
    uint32_t u32(size_t at) const
    {
        return bigEndian ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    }
    void put16(size_t at, uint32_t v) const
    {
        b[at + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
        b[at + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
    }
    void put32(size_t at, uint32_t v) const
    {
        put16(at + (bigEndian ? 0 : 2), v >> 16);
        put16(at + (bigEndian ? 2 : 0), v & 0xFFFF);
    }
    // The entries of the IFD at offset, when they all lie in the block: where the first starts and
    // how many there are.
    std::optional<std::pair<size_t, size_t>> entries(uint64_t ifd) const
    {
        if (ifd < 8 || ifd > n || n - ifd < 2)
            return std::nullopt;
        const uint64_t count = u16(static_cast<size_t>(ifd));
        if ((n - ifd - 2) / 12 < count)
            return std::nullopt; // the entries run past the block
        return std::pair(static_cast<size_t>(ifd + 2), static_cast<size_t>(count));
    }
    // A size entry's value: one SHORT or LONG.
    static constexpr uint32_t kShort = 3, kLong = 4;
    bool isSize(size_t e) const { return (u16(e + 2) == kShort || u16(e + 2) == kLong) && u32(e + 4) == 1; }
    uint32_t sizeValue(size_t e) const { return u16(e + 2) == kShort ? u16(e + 8) : u32(e + 8); }
    void setSize(size_t e, uint32_t v) const
    {
        if (u16(e + 2) == kShort && v <= 0xFFFF)
            return put16(e + 8, v);
        put16(e + 2, kLong);
        put32(e + 8, v);
    }
};

ExifInfo parseExif(const uint8_t* block, size_t n)
{
    ExifInfo info;
    if (n < 8)
        return info;
    if (block[0] == 'M' && block[1] == 'M')
        info.bigEndian = true;
    else if (!(block[0] == 'I' && block[1] == 'I'))
        return info;
    const ExifBytes b{const_cast<uint8_t*>(block), n, info.bigEndian};
    if (b.u16(2) != 42)
        return info;
    const auto ifd0 = b.entries(b.u32(4));
    if (!ifd0)
        return info;
    size_t found[2][2] = {};
    uint64_t exifIfd = 0;
    bool orientationSeen = false; // the first orientation entry counts
    for (size_t i = 0, e = ifd0->first; i < ifd0->second; ++i, e += 12) {
        const uint32_t tag = b.u16(e);
        if (tag == 0x0112 && !orientationSeen) {
            orientationSeen = true;
            const uint32_t value = b.u16(e + 8);
            if (b.u16(e + 2) == 3 && b.u32(e + 4) == 1 && value >= 1 && value <= 8) {
                info.orientation = static_cast<int>(value);
                info.valueAt = e + 8;
            }
        } else if ((tag == 0x0100 || tag == 0x0101) && b.isSize(e)) {
            found[0][tag - 0x0100] = e;
        } else if (tag == 0x8769 && b.u32(e + 4) == 1 && (b.u16(e + 2) == 4 || b.u16(e + 2) == 13)) {
            exifIfd = b.u32(e + 8);
        }
    }
    if (const auto sub = exifIfd ? b.entries(exifIfd) : std::nullopt)
        for (size_t i = 0, e = sub->first; i < sub->second; ++i, e += 12)
            if (const uint32_t tag = b.u16(e); (tag == 0xA002 || tag == 0xA003) && b.isSize(e))
                found[1][tag - 0xA002] = e;
    for (int k = 0; k < 2; ++k)
        if (found[k][0] && found[k][1])
            std::copy(found[k], found[k] + 2, info.sizeAt[k]);
    info.valid = true;
    return info;
}

// The picture is upright now: the orientation entry found by parseExif says 1, and after a quarter
// turn (or a mirror along a diagonal) the sizes are swapped.
void markUpright(std::vector<uint8_t>& exif, const ExifInfo& info)
{
    const ExifBytes b{exif.data(), exif.size(), info.bigEndian};
    if (info.valueAt != 0)
        b.put16(info.valueAt, 1);
    if (info.orientation < 5)
        return;
    for (const auto& pair : info.sizeAt)
        if (pair[0] != 0) {
            const uint32_t width = b.sizeValue(pair[0]), height = b.sizeValue(pair[1]);
            b.setSize(pair[0], height);
            b.setSize(pair[1], width);
        }
}

// An EXIF block read from a file into the picture, set upright; returns the orientation to apply
// (1 when there is none or the block is damaged, which is then said in notes).
int takeExif(const uint8_t* block, size_t size, Picture& p, std::vector<std::string>& notes)
{
    const ExifInfo info = parseExif(block, size);
    if (!info.valid) {
        notes.push_back("damaged EXIF data ignored (the picture keeps the orientation it is stored in)");
        return 1;
    }
    p.exif.assign(block, block + size);
    markUpright(p.exif, info);
    return info.orientation;
}

// Where pixel x of file row y of a w x h file lies in the upright document, as the place of x = 0
// and the step per pixel.
struct Placement {
    int32_t u, v, du, dv;
};

Placement uprightPlace(int orientation, int32_t y, int32_t w, int32_t h)
{
    switch (orientation) {
    case 2: return {w - 1, y, -1, 0};          // mirrored left to right
    case 3: return {w - 1, h - 1 - y, -1, 0};  // turned 180 degrees
    case 4: return {0, h - 1 - y, 1, 0};       // mirrored top to bottom
    case 5: return {y, 0, 0, 1};               // mirrored along the main diagonal
    case 6: return {h - 1 - y, 0, 0, 1};       // turned 90 degrees clockwise to be upright
    case 7: return {h - 1 - y, w - 1, 0, -1};  // mirrored along the other diagonal
    case 8: return {y, w - 1, 0, -1};          // turned 90 degrees anticlockwise to be upright
    default: return {0, y, 1, 0};
    }
}

// Conversion tables between file samples and document samples.
struct SampleMaps {
    std::vector<uint16_t> in16to16, in16to8, in8to16, out16to16, out16to8;
    SampleMaps() : in16to16(65536), in16to8(65536), in8to16(256), out16to16(32769), out16to8(32769)
    {
        for (uint32_t v = 0; v < 65536; ++v) {
            in16to16[v] = fileToDocument16(v);
            in16to8[v] = narrow16To8(in16to16[v]);
        }
        for (uint32_t v = 0; v < 256; ++v)
            in8to16[v] = widen8To16(v);
        for (uint32_t v = 0; v <= 32768; ++v) {
            out16to16[v] = documentToFile16(v);
            out16to8[v] = narrow16To8(v);
        }
    }
    static const SampleMaps& get()
    {
        static const SampleMaps maps;
        return maps;
    }
};

// One file row (channels 1..4: grey, grey+alpha, RGB, RGBA; samples uint8 or native uint16) of
// width pixels into the document and the alpha plane, each pixel where `at` places it (file row y
// of a picture read as it is stored goes to document row y; see uprightPlace).
void storeRow(Picture& p, const Placement& at, int32_t width, const void* row, int channels, int fileDepth)
{
    Document& d = p.document;
    const SampleMaps& m = SampleMaps::get();
    const bool hasAlpha = channels == 2 || channels == 4;
    const int colors = hasAlpha ? channels - 1 : channels;
    // Positions as offsets from the first pixel, so that no pointer leaves the planes.
    const auto stride = static_cast<ptrdiff_t>(d.width());
    const ptrdiff_t first = at.v * stride + at.u, step = at.dv * stride + at.du;
    auto convert = [&](auto* src, auto* base, const uint16_t* map) {
        using T = std::remove_pointer_t<decltype(base)>;
        ptrdiff_t i = first;
        for (int32_t x = 0; x < width; ++x, src += channels, i += step) {
            T* out = base + i * Document::kSamplesPerPixel;
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = src[colors == 1 ? 0 : c];
                out[c] = static_cast<T>(map ? map[v] : v);
            }
            if (hasAlpha)
                p.alpha[static_cast<size_t>(i)] = src[colors];
        }
    };
    if (d.depth() == 8) {
        if (fileDepth == 8)
            convert(static_cast<const uint8_t*>(row), d.rowAs<uint8_t>(0), nullptr);
        else
            convert(static_cast<const uint16_t*>(row), d.rowAs<uint8_t>(0), m.in16to8.data());
    } else {
        if (fileDepth == 8)
            convert(static_cast<const uint8_t*>(row), d.rowAs<uint16_t>(0), m.in8to16.data());
        else
            convert(static_cast<const uint16_t*>(row), d.rowAs<uint16_t>(0), m.in16to16.data());
    }
}

// Document row y (and the alpha when channels is 4) as a file row of outDepth bits.
void loadRow(const Picture& p, int32_t y, void* row, int channels, int outDepth)
{
    const Document& d = p.document;
    const SampleMaps& m = SampleMaps::get();
    const uint16_t* alpha =
        channels == 4 ? p.alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(d.width()) : nullptr;
    auto alphaOut = [&](uint32_t a) -> uint32_t {
        if (p.alphaDepth == outDepth)
            return a;
        return outDepth == 16 ? a * 257u : (a * 255u + 32767u) / 65535u;
    };
    auto convert = [&](auto* in, auto* dst, const uint16_t* map) {
        using T = std::remove_pointer_t<decltype(dst)>;
        for (int32_t x = 0; x < d.width(); ++x, in += Document::kSamplesPerPixel, dst += channels) {
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<T>(map ? map[std::min<uint32_t>(in[c], 32768)] : in[c]);
            if (alpha)
                dst[3] = static_cast<T>(alphaOut(alpha[x]));
        }
    };
    if (d.depth() == 8) {
        convert(d.rowAs<uint8_t>(y), static_cast<uint8_t*>(row), nullptr);
    } else {
        if (outDepth == 8)
            convert(d.rowAs<uint16_t>(y), static_cast<uint8_t*>(row), m.out16to8.data());
        else
            convert(d.rowAs<uint16_t>(y), static_cast<uint16_t*>(row), m.out16to16.data());
    }
}

// The alpha of an 8-bit file read straight into an 8-bit document row (RGBA): its fourth samples.
void takeAlpha(Picture& p, int32_t y)
{
    const uint8_t* px = p.document.rowAs<uint8_t>(y);
    uint16_t* alpha = p.alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(p.document.width());
    for (int32_t x = 0; x < p.document.width(); ++x)
        alpha[x] = px[Document::kSamplesPerPixel * x + 3];
}

void preparePicture(Picture& p, int32_t width, int32_t height, int fileDepth, int depth, bool alpha,
                    const std::string& path)
{
    if (width < 1 || height < 1 || width > Document::kMaxSide || height > Document::kMaxSide)
        throw ImageError(path + ": the image is " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels; each side must be 1.." + std::to_string(Document::kMaxSide));
    p.fileDepth = fileDepth;
    p.document = Document(width, height, depth ? depth : fileDepth);
    p.alphaDepth = fileDepth;
    p.alpha.clear();
    if (alpha)
        p.alpha.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

// The claimed size against the limits, before anything is allocated for it.
void checkClaim(const std::string& name, uint64_t width, uint64_t height, const ReadOptions& o)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1 || width > static_cast<uint64_t>(Document::kMaxSide) ||
        height > static_cast<uint64_t>(Document::kMaxSide))
        throw ImageError(name + ": the image is " + size + " pixels; each side must be 1.." +
                         std::to_string(Document::kMaxSide));
    if (o.maxPixels > 0 && width * height > static_cast<uint64_t>(o.maxPixels))
        throw ImageError(name + ": the image is " + size + " = " + std::to_string(width * height) +
                         " pixels, more than the limit of " + std::to_string(o.maxPixels) + " (--max-pixels)");
}

// A file of `available` bytes whose data cannot expand to `needed` bytes is cut or damaged: refused
// before the document is allocated.
void checkData(const std::string& name, uint64_t available, uint64_t maxRatio, uint64_t needed, uint64_t width,
               uint64_t height)
{
    if (available * maxRatio < needed)
        throw ImageError(name + ": the file's " + std::to_string(available) + " bytes cannot hold a " +
                         std::to_string(width) + "x" + std::to_string(height) +
                         " image; it is truncated or damaged");
}

// What the system said when a codec's write failed for want of room, for its message.
std::string diskError(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG ? std::string(": ") + std::strerror(err) : std::string();
}

// Where a reader takes its bytes: a file opened by name or bytes in memory, with their size.
struct Source {
    std::FILE* file = nullptr;
    uint64_t size = 0;
    std::string name;
    const ReadOptions* options = nullptr;
};

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// ---- PNG ----

struct PngErrors {
    char message[256] = "";
    bool own = false; // the message is ours, not the library's
    char profileWarning[256] = ""; // why libpng dropped a colour profile, when it did
};

struct PngInput {
    std::FILE* file = nullptr;
    uint64_t offset = 0;
    int error = 0;
    int colorType = 0; // as the file's header says, before the expansion to RGB
};

// Reads through stdio, saying what happened when the bytes run out.
void pngRead(png_structp png, png_bytep data, size_t length)
{
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    const size_t n = std::fread(data, 1, length, in->file);
    in->offset += n;
    if (n == length)
        return;
    auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
    e->own = true;
    if (std::ferror(in->file))
        std::snprintf(e->message, sizeof e->message, "cannot read: %s", std::strerror(errno));
    else
        std::snprintf(e->message, sizeof e->message, "not a valid PNG file: truncated (it ends after %llu bytes)",
                      static_cast<unsigned long long>(in->offset));
    png_longjmp(png, 1);
}

struct PngOutput {
    std::FILE* file = nullptr;
};

// Writes through stdio, naming the system's reason (no space left, ...) when a write fails.
void pngWrite(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, out->file) == length)
        return;
    auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
    e->own = true;
    std::snprintf(e->message, sizeof e->message, "cannot write: %s", std::strerror(errno ? errno : EIO));
    png_longjmp(png, 1);
}

void pngFlush(png_structp) {}

void pngError(png_structp png, png_const_charp text)
{
    auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", text ? text : "error");
    png_longjmp(png, 1);
}
// Warnings are dropped, but for the reason a colour profile was refused.
void pngWarning(png_structp png, png_const_charp text)
{
    auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
    if (text && e->profileWarning[0] == 0 && std::strstr(text, "iCCP"))
        std::snprintf(e->profileWarning, sizeof e->profileWarning, "%s", text);
}

struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The XMP packet and the comments of a PNG file's text chunks, together at most 16 MiB.
constexpr size_t kMaxPngText = 16u << 20;
const char kXmpKeyword[] = "XML:com.adobe.xmp";

// A zlib stream inflated, or nullopt when it is damaged or inflates to more than limit bytes (it is
// inflated no further).
std::optional<std::string> inflated(const uint8_t* data, size_t size, size_t limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::string out;
    char buffer[16384];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END)
            break;
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() > limit || (r == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            r = Z_DATA_ERROR; // too long, or the stream ends early
    }
    inflateEnd(&z);
    if (r != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// The text chunks of a PNG file as the reader meets them: the XMP packet (iTXt) and the comments
// (tEXt, zTXt or iTXt "Comment") go to the picture, what cannot be kept to notes; other chunks
// are skipped.
struct PngText {
    Picture* picture = nullptr;
    std::vector<std::string> notes;
    size_t left = kMaxPngText;

    void take(const png_unknown_chunk& chunk)
    {
        const std::string_view name(reinterpret_cast<const char*>(chunk.name), 4);
        const bool latin = name == "tEXt", compressed = name == "zTXt", international = name == "iTXt";
        if (!latin && !compressed && !international)
            return;
        const auto* b = static_cast<const uint8_t*>(chunk.data);
        const uint8_t* end = b + chunk.size;
        // The fields up to the text: keyword, then for iTXt the compression flag and method, the
        // language tag and the translated keyword; zTXt's text is always compressed.
        auto field = [&](const uint8_t*& at) -> std::optional<std::string_view> {
            const uint8_t* zero = std::find(at, end, uint8_t(0));
            if (zero == end)
                return std::nullopt;
            const std::string_view f(reinterpret_cast<const char*>(at), static_cast<size_t>(zero - at));
            at = zero + 1;
            return f;
        };
        const uint8_t* at = b;
        const auto keyword = field(at);
        if (!keyword)
            return;
        const bool xmp = international && *keyword == kXmpKeyword;
        if (!xmp && *keyword != "Comment")
            return;
        bool deflated = compressed;
        if (compressed || international) {
            if (end - at < (compressed ? 1 : 2))
                return;
            if (international)
                deflated = *at++ != 0;
            ++at; // the method: zlib is the only one
            if (international && (!field(at) || !field(at)))
                return;
        }
        std::optional<std::string> text;
        if (!deflated)
            text.emplace(reinterpret_cast<const char*>(at), static_cast<size_t>(end - at));
        else
            text = inflated(at, static_cast<size_t>(end - at), left);
        if (!text || text->size() > left)
            return notes.push_back(std::string(xmp ? "the XMP packet" : "a comment") +
                                   " is damaged or beyond the 16 MiB of text read; it was left out");
        if (xmp && !picture->xmp.empty())
            return;
        left -= text->size();
        if (xmp)
            picture->xmp.assign(text->begin(), text->end());
        else
            picture->comments.push_back(std::move(*text));
    }
};

// libpng hands over every chunk it does not read itself: the text chunks are taken, other ancillary
// chunks skipped; an unknown critical chunk is left to libpng, which refuses the file.
int pngChunk(png_structp png, png_unknown_chunkp chunk)
{
    if (!(chunk->name[0] & 0x20))
        return 0;
    try {
        static_cast<PngText*>(png_get_user_chunk_ptr(png))->take(*chunk);
    } catch (const std::bad_alloc&) {
        // left out: the picture matters more than its text
    }
    return 1;
}

// The libpng calls of a read; returns false (message in errors) when libpng reports an error. No
// object with a destructor lives in this frame, so the error jump skips nothing. An 8-bit file read
// into an 8-bit document goes straight into the document's rows (RGB with a filler sample, or RGBA
// whose fourth sample is then taken out as the alpha); other files pass through one row buffer
// (all rows for an interlaced file). The rows are placed upright by the orientation given, or
// when it is 0, by the EXIF block found before the image data; `orientation` says which was used.
bool pngReadRows(PngReadState& s, PngInput& input, const Source& src, Picture& p, PngText& text,
                 std::vector<uint8_t>& rows, PngErrors& errors, int& orientation)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    const int depth = src.options->depth;
    const std::string& path = src.name;
    png_set_read_fn(s.png, &input, pngRead);
    png_set_user_limits(s.png, Document::kMaxSide, Document::kMaxSide);
    // Ancillary chunks the pixels do not need are skipped (a chunk may claim a gigabyte), but for
    // the text chunks that hold the XMP packet and comments, and no chunk (or its decompressed
    // text) may take more than 8 MiB.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0sCAL\0pCAL\0hIST\0tIME\0";
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, skipped, static_cast<int>(sizeof skipped / 5));
    png_set_read_user_chunk_fn(s.png, &text, pngChunk);
    png_set_chunk_malloc_max(s.png, 8u << 20);
    png_read_info(s.png, s.info);
    input.colorType = png_get_color_type(s.png, s.info);
    {
        // Deflate expands at most 1032 times: a file too short for its rows is refused before the
        // document is allocated.
        const uint64_t w = png_get_image_width(s.png, s.info), h = png_get_image_height(s.png, s.info);
        const uint64_t needed = h * (png_get_rowbytes(s.png, s.info) + 1);
        if (src.size * 1032 + 4096 < needed) {
            errors.own = true;
            std::snprintf(errors.message, sizeof errors.message,
                          "%s: the file's %llu bytes cannot hold a %llux%llu image; it is truncated or damaged",
                          path.c_str(), static_cast<unsigned long long>(src.size), static_cast<unsigned long long>(w),
                          static_cast<unsigned long long>(h));
            return false;
        }
    }
    if (orientation == 0) {
        png_bytep exif = nullptr;
        png_uint_32 exifLength = 0;
        orientation = png_get_eXIf_1(s.png, s.info, &exifLength, &exif) && exif ? parseExif(exif, exifLength).orientation
                                                                                : 1;
    }
    png_set_expand(s.png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_gray_to_rgb(s.png);
    const bool wide = png_get_bit_depth(s.png, s.info) == 16;
    if (wide)
        png_set_swap(s.png);
    const bool alpha =
        (png_get_color_type(s.png, s.info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(s.png, s.info, PNG_INFO_tRNS);
    const bool direct = !wide && (depth == 0 || depth == 8) && orientation == 1;
    if (direct && !alpha)
        png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    const int channels = png_get_channels(s.png, s.info);
    const int fileDepth = png_get_bit_depth(s.png, s.info);
    const auto width = static_cast<int32_t>(png_get_image_width(s.png, s.info));
    const auto height = static_cast<int32_t>(png_get_image_height(s.png, s.info));
    const bool turned = orientation >= 5;
    try {
        preparePicture(p, turned ? height : width, turned ? width : height, fileDepth, depth, alpha, path);
    } catch (const ImageError& e) {
        std::snprintf(errors.message, sizeof errors.message, "%s", e.what());
        errors.own = true;
        return false;
    }
    if (direct) {
        for (int pass = 0; pass < passes; ++pass)
            for (int32_t y = 0; y < height; ++y)
                png_read_row(s.png, p.document.row(y), nullptr);
        if (alpha)
            for (int32_t y = 0; y < height; ++y)
                takeAlpha(p, y);
        png_read_end(s.png, s.info);
        return true;
    }
    const size_t rowBytes = png_get_rowbytes(s.png, s.info);
    rows.assign(rowBytes * (passes > 1 ? static_cast<size_t>(height) : 1), 0);
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = rows.data() + (passes > 1 ? static_cast<size_t>(y) * rowBytes : 0);
            png_read_row(s.png, row, nullptr);
            if (passes == 1)
                storeRow(p, uprightPlace(orientation, y, width, height), width, row, channels, fileDepth);
        }
    if (passes > 1)
        for (int32_t y = 0; y < height; ++y)
            storeRow(p, uprightPlace(orientation, y, width, height), width,
                     rows.data() + static_cast<size_t>(y) * rowBytes, channels, fileDepth);
    png_read_end(s.png, s.info); // an eXIf chunk may follow the image data
    return true;
}

// One reading of a PNG file with its metadata; returns the orientation its EXIF block asks for.
// The rows are placed by `orientation`, or when it is 0 by the block found before the image data;
// it is set to the one used.
int readPngOnce(const Source& src, Picture& p, int& orientation, std::vector<std::string>& notes)
{
    const std::string& path = src.name;
    PngErrors errors;
    PngReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, pngError, pngWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (!s.info)
        throw ImageError(path + ": out of memory");
    std::vector<uint8_t> rows;
    PngInput input{src.file, 0, 0};
    PngText text{&p, {}};
    if (!pngReadRows(s, input, src, p, text, rows, errors, orientation)) {
        if (!errors.own)
            throw ImageError(path + ": not a valid PNG file: " + errors.message);
        const std::string message = errors.message;
        throw ImageError(message.rfind(path + ":", 0) == 0 ? message : path + ": " + message);
    }
    notes = std::move(text.notes);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &length) && profile && length > 0) {
        if (!(input.colorType & PNG_COLOR_MASK_COLOR))
            notes.push_back("the grey picture's colour profile does not describe the RGB output; it was left out");
        else if (length > kMaxIccProfile)
            notes.push_back("the colour profile of " + std::to_string(length) + " bytes is larger than 16 MiB; it was left out");
        else
            p.iccProfile.assign(profile, profile + length);
    } else if (errors.profileWarning[0]) {
        notes.push_back(std::string("the colour profile is damaged; it was left out (") + errors.profileWarning + ")");
    }
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(s.png, s.info, &exifLength, &exif) && exif && exifLength > 0)
        return takeExif(exif, exifLength, p, notes);
    return orientation;
}

Picture readPng(const Source& src)
{
    const std::string& path = src.name;
    // The header's claimed size is judged before the library sees it.
    unsigned char head[24] = {};
    const size_t n = std::fread(head, 1, sizeof head, src.file);
    std::rewind(src.file);
    if (n == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0)
        checkClaim(path, readBE32(head + 16), readBE32(head + 20), *src.options);
    Picture p;
    std::vector<std::string> notes;
    int placed = 0;
    if (const int asked = readPngOnce(src, p, placed, notes); asked != placed) {
        // The EXIF block follows the image data: the rows are read once more, placed by it.
        std::rewind(src.file);
        p = Picture{};
        placed = asked;
        readPngOnce(src, p, placed, notes);
    }
    for (const std::string& note : notes)
        if (src.options->warning)
            src.options->warning(path + ": " + note);
    return p;
}

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteState() { png_destroy_write_struct(&png, &info); }
};

// Says once what an output left out of the picture's metadata, each item with its reason.
void sayLeftOut(const WriteOptions& o, const std::string& path, const std::vector<std::string>& items)
{
    if (items.empty() || !o.warning)
        return;
    std::string text = path + ": left out of the file: ";
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : "; ") + items[i];
    o.warning(text);
}

// "2 comments", "a comment"
std::string countedComments(size_t n)
{
    return n == 1 ? "a comment" : std::to_string(n) + " comments";
}

// Whether text is UTF-8 beyond ASCII (PNG keeps it in an iTXt chunk; other text is Latin-1, tEXt).
bool wideUtf8(std::string_view text)
{
    bool wide = false;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || text.size() - i < n)
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        wide = wide || n > 1;
        i += n;
    }
    return wide;
}

// The text chunks of a PNG output: the XMP packet (iTXt) and the comments (tEXt, or iTXt when
// they are UTF-8 beyond ASCII). libpng takes text up to a zero byte: text holding one is left out
// (an XMP packet's trailing zero bytes are padding and dropped).
struct PngTextOut {
    std::vector<std::string> texts;
    std::vector<png_text> chunks;
    size_t refusedComments = 0;
    bool xmpRefused = false;

    explicit PngTextOut(const Picture& p)
    {
        texts.reserve(p.comments.size() + 1);
        if (!p.xmp.empty()) {
            std::string packet(p.xmp.begin(), p.xmp.end());
            packet.erase(packet.find_last_not_of('\0') + 1);
            if (packet.find('\0') != std::string::npos)
                xmpRefused = true;
            else
                texts.push_back(std::move(packet));
        }
        const bool xmp = !texts.empty();
        for (const std::string& comment : p.comments) {
            if (comment.find('\0') != std::string::npos)
                ++refusedComments;
            else
                texts.push_back(comment);
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            png_text t{};
            const bool packet = xmp && i == 0;
            t.compression = packet || wideUtf8(texts[i]) ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
            t.key = const_cast<png_charp>(packet ? kXmpKeyword : "Comment");
            t.text = texts[i].data();
            chunks.push_back(t);
        }
    }
};

// 1 written, 0 cancelled, -1 libpng error. An 8-bit document without alpha is written from its own
// rows (libpng drops the fourth sample); others go through the row buffer.
int pngWriteRows(PngWriteState& s, PngOutput& output, const Picture& p, PngTextOut& text, int level, uint8_t* row,
                 const std::function<bool()>& cancelled, bool& profileRefused)
{
    if (setjmp(png_jmpbuf(s.png)))
        return -1;
    const Document& d = p.document;
    const bool alpha = !p.alpha.empty();
    png_set_write_fn(s.png, &output, pngWrite, pngFlush);
    png_set_compression_level(s.png, level);
    if (level <= 2)
        png_set_filter(s.png, 0, PNG_FILTER_SUB);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(d.width()), static_cast<png_uint_32>(d.height()),
                 d.depth(), alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!p.iccProfile.empty()) {
        // A profile libpng finds invalid is left out with a warning instead of failing the write.
        png_set_benign_errors(s.png, 1);
        png_set_iCCP(s.png, s.info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, p.iccProfile.data(),
                     static_cast<png_uint_32>(p.iccProfile.size()));
        profileRefused = !png_get_valid(s.png, s.info, PNG_INFO_iCCP);
    }
    if (!p.exif.empty())
        png_set_eXIf_1(s.png, s.info, static_cast<png_uint_32>(p.exif.size()), const_cast<png_bytep>(p.exif.data()));
    if (!text.chunks.empty())
        png_set_text(s.png, s.info, text.chunks.data(), static_cast<int>(text.chunks.size()));
    png_write_info(s.png, s.info);
    if (d.depth() == 16)
        png_set_swap(s.png);
    const bool direct = d.depth() == 8 && !alpha;
    if (direct)
        png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    for (int32_t y = 0; y < d.height(); ++y) {
        if (cancelled && (y & 63) == 0 && cancelled())
            return 0;
        if (direct) {
            png_write_row(s.png, d.row(y));
            continue;
        }
        loadRow(p, y, row, alpha ? 4 : 3, d.depth());
        png_write_row(s.png, row);
    }
    png_write_end(s.png, nullptr);
    return 1;
}

bool writePng(fx::AtomicFile& file, const Picture& p, const WriteOptions& o, const std::function<bool()>& cancelled)
{
    PngErrors errors;
    PngWriteState s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, pngError, pngWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (!s.info)
        throw ImageError(file.path() + ": out of memory");
    std::vector<uint8_t> row(static_cast<size_t>(p.document.width()) * 4 * 2);
    PngOutput output{file.stream()};
    PngTextOut text(p);
    bool profileRefused = false;
    const int r = pngWriteRows(s, output, p, text, std::clamp(o.pngLevel, 0, 9), row.data(), cancelled, profileRefused);
    if (r < 0)
        throw ImageError(file.path() + ": cannot write PNG: " + errors.message);
    if (r == 0)
        return false;
    std::vector<std::string> left;
    if (profileRefused)
        left.push_back("the colour profile (not valid for PNG" +
                       (errors.profileWarning[0] ? std::string(": ") + errors.profileWarning : std::string()) + ")");
    if (!p.iptc.empty())
        left.push_back("the IPTC record (PNG has no place for it)");
    if (text.xmpRefused)
        left.push_back("the XMP packet (it holds a zero byte, which PNG text cannot)");
    if (text.refusedComments)
        left.push_back(countedComments(text.refusedComments) + " (holding a zero byte, which PNG text cannot)");
    sayLeftOut(o, file.path(), left);
    return true;
}

// ---- JPEG ----

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 64] = "";
    bool own = false;          // the message is complete (ours), not the library's bare text
    bool lenient = false;      // warnings are collected, not fatal
    int warnings = 0;
    char firstWarning[JMSG_LENGTH_MAX] = "";
};

void jpegError(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// The codec's warnings are damaged data (a premature end, corrupt entropy data): the read fails,
// unless it is lenient. An unknown JFIF revision is no damage.
void jpegMessage(j_common_ptr cinfo, int level)
{
    // A bad colour profile marker is no damage to the picture: the profile is dropped.
    if (level >= 0 || cinfo->err->msg_code == JWRN_JFIF_MAJOR || cinfo->err->msg_code == JWRN_BOGUS_ICC)
        return;
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    if (e->lenient) {
        if (e->warnings++ == 0)
            std::snprintf(e->firstWarning, sizeof e->firstWarning, "%s", text);
        return;
    }
    e->own = true;
    std::snprintf(e->message, sizeof e->message, "damaged JPEG data: %s (--lenient reads it anyway)", text);
    std::longjmp(e->jump, 1);
}

// libjpeg-turbo can fill and drain rows of four samples (RGB and a filler); then an 8-bit
// document's rows go to and from the codec as they are.
#ifdef JCS_EXTENSIONS
constexpr bool kJpegRowsInPlace = true;
constexpr J_COLOR_SPACE kJpegDocumentSpace = JCS_EXT_RGBX;
#else
constexpr bool kJpegRowsInPlace = false;
constexpr J_COLOR_SPACE kJpegDocumentSpace = JCS_RGB;
#endif

// Up to 16 consecutive rows from y on, for the codec's batch calls.
struct RowBatch {
    JSAMPROW rows[16];
    JDIMENSION count = 0;
};

RowBatch documentRows(const Document& d, int32_t y, int32_t end)
{
    RowBatch b;
    for (; y < end && b.count < 16; ++y)
        b.rows[b.count++] = const_cast<JSAMPROW>(d.row(y));
    return b;
}

// The prefixes of the metadata segments of a JPEG file: APP1 for EXIF and XMP (an extended XMP
// packet continues in segments of its own), APP13 for the IPTC record.
constexpr std::string_view kJpegExif{"Exif\0\0", 6};
constexpr std::string_view kJpegXmp{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kJpegXmpExtension{"http://ns.adobe.com/xmp/extension/\0", 35};
constexpr std::string_view kJpegIptc{"Photoshop 3.0\0", 14};

bool hasPrefix(const jpeg_saved_marker_ptr m, std::string_view prefix)
{
    return m->data_length >= prefix.size() && std::memcmp(m->data, prefix.data(), prefix.size()) == 0;
}

// The metadata of a JPEG file's saved markers into the picture: the EXIF block (set upright), the
// colour profile, the XMP packet, the IPTC record and the comments; returns the orientation to apply
// (1 when there is none or the block is damaged). What is dropped is added to notes.
int takeJpegMetadata(jpeg_decompress_struct& c, Picture& p, std::vector<std::string>& notes)
{
    int orientation = 1;
    bool icc = false, exif = false, extendedXmp = false;
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= 14 && std::memcmp(m->data, "ICC_PROFILE", 12) == 0) {
            icc = true;
        } else if (m->marker == JPEG_APP0 + 1 && !exif && hasPrefix(m, kJpegExif)) {
            exif = true; // the first block counts
            orientation = takeExif(m->data + kJpegExif.size(), m->data_length - kJpegExif.size(), p, notes);
        } else if (m->marker == JPEG_APP0 + 1 && p.xmp.empty() && hasPrefix(m, kJpegXmp)) {
            p.xmp.assign(m->data + kJpegXmp.size(), m->data + m->data_length);
        } else if (m->marker == JPEG_APP0 + 1 && hasPrefix(m, kJpegXmpExtension)) {
            extendedXmp = true;
        } else if (m->marker == JPEG_APP0 + 13 && hasPrefix(m, kJpegIptc)) {
            p.iptc.emplace_back(m->data, m->data + m->data_length);
        } else if (m->marker == JPEG_COM) {
            p.comments.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
        }
    }
    if (extendedXmp)
        notes.push_back("the extended XMP packet (beyond the main packet's segment) was left out");
    if (!icc)
        return orientation;
    JOCTET* data = nullptr;
    unsigned int length = 0;
    if (!jpeg_read_icc_profile(&c, &data, &length) || !data)
        notes.push_back("the colour profile is damaged; it was left out");
    else if (c.jpeg_color_space == JCS_GRAYSCALE)
        notes.push_back("the grey picture's colour profile does not describe the RGB output; it was left out");
    else if (length > kMaxIccProfile)
        notes.push_back("the colour profile of " + std::to_string(length) + " bytes is larger than 16 MiB; it was left out");
    else
        p.iccProfile.assign(data, data + length);
    std::free(data);
    return orientation;
}

bool jpegReadRows(jpeg_decompress_struct& c, JpegErrors& errors, const Source& src, Picture& p,
                  std::vector<uint8_t>& row, std::vector<std::string>& notes)
{
    if (setjmp(errors.jump))
        return false;
    const int depth = src.options->depth;
    const std::string& path = src.name;
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, src.file);
    jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF); // EXIF, XMP
    jpeg_save_markers(&c, JPEG_APP0 + 2, 0xFFFF); // colour profile
    jpeg_save_markers(&c, JPEG_APP0 + 13, 0xFFFF); // IPTC
    jpeg_save_markers(&c, JPEG_COM, 0xFFFF);
    jpeg_read_header(&c, TRUE);
    if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK) {
        std::snprintf(errors.message, sizeof errors.message, "CMYK JPEG files are not supported");
        return false;
    }
    // The limits below hold for the upright size too: the same sides, swapped.
    const int orientation = takeJpegMetadata(c, p, notes);
    try {
        checkClaim(path, c.image_width, c.image_height, *src.options);
        // Huffman coding spends at least one bit on every 8x8 block of every component.
        if (!c.arith_code && c.num_components > 0) {
            uint64_t blocks = UINT64_MAX;
            for (int i = 0; i < c.num_components; ++i)
                blocks = std::min<uint64_t>(blocks, uint64_t(c.comp_info[i].width_in_blocks) *
                                                        c.comp_info[i].height_in_blocks);
            checkData(path, src.size, 8, blocks, c.image_width, c.image_height);
        }
    } catch (const ImageError& e) {
        std::snprintf(errors.message, sizeof errors.message, "%s", e.what());
        errors.own = true;
        return false;
    }
    const bool direct = kJpegRowsInPlace && depth != 16 && orientation == 1;
    c.out_color_space = direct ? kJpegDocumentSpace : JCS_RGB;
    jpeg_start_decompress(&c);
    const auto fileWidth = static_cast<int32_t>(c.output_width), fileHeight = static_cast<int32_t>(c.output_height);
    const bool turned = orientation >= 5;
    try {
        preparePicture(p, turned ? fileHeight : fileWidth, turned ? fileWidth : fileHeight, 8, depth, false, path);
        row.resize(static_cast<size_t>(c.output_width) * 3);
    } catch (const ImageError& e) {
        std::snprintf(errors.message, sizeof errors.message, "%s", e.what());
        errors.own = true;
        return false;
    }
    const auto height = static_cast<int32_t>(c.output_height);
    while (c.output_scanline < c.output_height) {
        const auto y = static_cast<int32_t>(c.output_scanline);
        if (direct) {
            RowBatch b = documentRows(p.document, y, height);
            jpeg_read_scanlines(&c, b.rows, b.count);
            continue;
        }
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
        storeRow(p, uprightPlace(orientation, y, fileWidth, fileHeight), fileWidth, row.data(), 3, 8);
    }
    jpeg_finish_decompress(&c);
    return true;
}

Picture readJpeg(const Source& src)
{
    const std::string& path = src.name;
    jpeg_decompress_struct c{};
    JpegErrors errors;
    c.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegError;
    errors.mgr.emit_message = jpegMessage;
    errors.lenient = src.options->lenient;
    Picture p;
    std::vector<uint8_t> row;
    std::vector<std::string> notes;
    const bool ok = jpegReadRows(c, errors, src, p, row, notes);
    jpeg_destroy_decompress(&c);
    if (!ok) {
        const std::string message = errors.message;
        if (message.rfind(path + ":", 0) == 0)
            throw ImageError(message);
        throw ImageError(path + (errors.own ? ": " : ": not a valid JPEG file: ") + message);
    }
    if (errors.warnings > 0 && src.options->warning)
        src.options->warning(path + ": damaged JPEG data read leniently (" + std::to_string(errors.warnings) +
                             (errors.warnings == 1 ? " problem: " : " problems, the first: ") + errors.firstWarning +
                             ")");
    for (const std::string& note : notes)
        if (src.options->warning)
            src.options->warning(path + ": " + note);
    return p;
}

// The metadata a JPEG file can hold: each segment at most 65533 bytes with its prefix (the EXIF
// block, the XMP packet, each IPTC segment and comment), the colour profile in at most 255 APP2
// segments of 65519 bytes.
constexpr size_t kJpegMaxSegment = 65533;
constexpr size_t kJpegMaxIcc = 255u * 65519u;

struct JpegSegment {
    int marker;
    std::vector<uint8_t> bytes;
};

// The picture's metadata as the segments of a JPEG file, in the order they are written (the colour
// profile goes between the APP1 and the later segments); what does not fit is added to left.
std::vector<JpegSegment> jpegSegments(const Picture& p, std::vector<std::string>& left)
{
    std::vector<JpegSegment> segments;
    auto add = [&](int marker, std::string_view prefix, const auto& bytes, const char* what) {
        if (prefix.size() + bytes.size() > kJpegMaxSegment)
            return left.push_back(std::string(what) + " of " + std::to_string(bytes.size()) +
                                  " bytes (more than a JPEG segment holds)");
        JpegSegment& s = segments.emplace_back(JpegSegment{marker, {prefix.begin(), prefix.end()}});
        s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
    };
    if (!p.exif.empty())
        add(JPEG_APP0 + 1, kJpegExif, p.exif, "the EXIF block");
    if (!p.xmp.empty())
        add(JPEG_APP0 + 1, kJpegXmp, p.xmp, "the XMP packet");
    for (const std::vector<uint8_t>& block : p.iptc)
        add(JPEG_APP0 + 13, {}, block, "an IPTC segment");
    size_t longComments = 0;
    for (const std::string& comment : p.comments) {
        if (comment.size() > kJpegMaxSegment)
            ++longComments;
        else
            add(JPEG_COM, {}, comment, "");
    }
    if (longComments)
        left.push_back(countedComments(longComments) + " (longer than a JPEG segment holds)");
    if (p.iccProfile.size() > kJpegMaxIcc)
        left.push_back("the colour profile of " + std::to_string(p.iccProfile.size()) +
                       " bytes (more than JPEG's profile segments hold)");
    return segments;
}

int jpegWriteRows(jpeg_compress_struct& c, JpegErrors& errors, std::FILE* file, const Picture& p, int quality,
                  uint8_t* row, const std::vector<JpegSegment>& segments, const std::function<bool()>& cancelled)
{
    if (setjmp(errors.jump))
        return -1;
    const Document& d = p.document;
    const bool direct = kJpegRowsInPlace && d.depth() == 8;
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = static_cast<JDIMENSION>(d.width());
    c.image_height = static_cast<JDIMENSION>(d.height());
    c.input_components = direct ? Document::kSamplesPerPixel : 3;
    c.in_color_space = direct ? kJpegDocumentSpace : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&c, TRUE);
    bool profile = p.iccProfile.empty() || p.iccProfile.size() > kJpegMaxIcc; // written, or none to write
    for (const JpegSegment& s : segments) {
        if (!profile && s.marker != JPEG_APP0 + 1) {
            jpeg_write_icc_profile(&c, p.iccProfile.data(), static_cast<unsigned int>(p.iccProfile.size()));
            profile = true;
        }
        jpeg_write_marker(&c, s.marker, s.bytes.data(), static_cast<unsigned int>(s.bytes.size()));
    }
    if (!profile)
        jpeg_write_icc_profile(&c, p.iccProfile.data(), static_cast<unsigned int>(p.iccProfile.size()));
    for (int32_t y = 0; y < d.height();) {
        if (cancelled && (y & 63) == 0 && cancelled())
            return 0;
        if (direct) {
            // Batches of 16 rows keep to the 64-row cancellation grid.
            RowBatch b = documentRows(d, y, d.height());
            jpeg_write_scanlines(&c, b.rows, b.count);
            y += static_cast<int32_t>(b.count);
            continue;
        }
        loadRow(p, y, row, 3, 8);
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
        ++y;
    }
    jpeg_finish_compress(&c);
    return 1;
}

bool writeJpeg(fx::AtomicFile& file, const Picture& p, const WriteOptions& o, const std::function<bool()>& cancelled)
{
    jpeg_compress_struct c{};
    JpegErrors errors;
    c.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegError;
    errors.mgr.emit_message = jpegMessage;
    std::vector<uint8_t> row(static_cast<size_t>(p.document.width()) * 3);
    std::vector<std::string> left;
    const std::vector<JpegSegment> segments = jpegSegments(p, left);
    const int r = jpegWriteRows(c, errors, file.stream(), p, o.jpegQuality, row.data(), segments, cancelled);
    jpeg_destroy_compress(&c);
    if (r < 0)
        throw ImageError(file.path() + ": cannot write JPEG: " + errors.message +
                         diskError(errno));
    if (r == 1)
        sayLeftOut(o, file.path(), left);
    return r == 1;
}

// ---- TIFF ----

thread_local std::string tiffMessage;

void tiffError(const char* module, const char* format, va_list args)
{
    char buf[512];
    std::vsnprintf(buf, sizeof buf, format, args);
    tiffMessage = module ? std::string(module) + ": " + buf : std::string(buf);
}

struct TiffCloser {
    void operator()(TIFF* t) const
    {
        if (t)
            TIFFClose(t);
    }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

void installTiffHandlers()
{
    static const bool installed = [] {
        TIFFSetErrorHandler(tiffError);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)installed;
}

// libtiff reads through these procedures from the source's stdio stream (a file or bytes in memory).
tmsize_t tiffRead(thandle_t h, void* buf, tmsize_t size)
{
    return static_cast<tmsize_t>(std::fread(buf, 1, static_cast<size_t>(size), static_cast<const Source*>(h)->file));
}
tmsize_t tiffNoWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiffSeek(thandle_t h, toff_t offset, int whence)
{
    std::FILE* f = static_cast<const Source*>(h)->file;
    if (offset > static_cast<toff_t>(INT64_MAX) || ::fseeko(f, static_cast<off_t>(offset), whence) != 0)
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(::ftello(f));
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<const Source*>(h)->size; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// The colour models a TIFF file may name, for the message that refuses one.
std::string tiffColourModel(uint16_t photometric)
{
    const char* name = photometric == PHOTOMETRIC_MINISWHITE ? "grey with white as zero"
                       : photometric == PHOTOMETRIC_PALETTE  ? "palette"
                       : photometric == PHOTOMETRIC_MASK     ? "transparency mask"
                       : photometric == PHOTOMETRIC_SEPARATED ? "separated, CMYK"
                       : photometric == PHOTOMETRIC_YCBCR    ? "YCbCr"
                       : photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB ||
                               photometric == PHOTOMETRIC_ITULAB
                           ? "Lab"
                           : "unknown";
    return std::string(name) + ", photometric " + std::to_string(photometric);
}

Picture readTiff(const Source& src)
{
    const std::string& path = src.name;
    installTiffHandlers();
    tiffMessage.clear();
    TiffPtr t(TIFFClientOpen(path.c_str(), "rm", const_cast<Source*>(&src), tiffRead, tiffNoWrite, tiffSeek, tiffClose,
                             tiffSize, tiffMap, tiffUnmap));
    auto fail = [&](const std::string& why) {
        return ImageError(path + ": " + why + (tiffMessage.empty() ? "" : " (" + tiffMessage + ")"));
    };
    if (!t)
        throw fail("not a valid TIFF file");
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_RGB, format = 1;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK;
    const int colors = grey ? 1 : 3;
    const char* const readable =
        "only contiguous, striped grey or RGB images of 8 or 16 bits, with or without alpha, are read";
    if (TIFFIsTiled(t.get()))
        throw fail(std::string("tiled TIFF files are not read (") + readable + ")");
    if (planar != PLANARCONFIG_CONTIG)
        throw fail(std::string("planar TIFF files (one plane per sample) are not read (") + readable + ")");
    if (!grey && photometric != PHOTOMETRIC_RGB)
        throw fail("unsupported TIFF colour model (" + tiffColourModel(photometric) + "; " + readable + ")");
    if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT || samples < colors || samples > colors + 1)
        throw fail("unsupported TIFF samples (" + std::to_string(samples) + " samples of " + std::to_string(bits) +
                   " bits; " + readable + ")");
    // Premultiplied colours would be filtered as they are and written back as straight ones.
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (samples > colors && TIFFGetField(t.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount > 0 &&
        extraKinds && extraKinds[0] == EXTRASAMPLE_ASSOCALPHA)
        throw fail(std::string("premultiplied (associated) alpha is not read (") + readable + ")");
    checkClaim(path, width, height, *src.options);
    const tmsize_t scanline = TIFFScanlineSize(t.get());
    const size_t needed = static_cast<size_t>(width) * samples * (bits / 8);
    if (scanline < 0 || static_cast<size_t>(scanline) < needed)
        throw fail("inconsistent TIFF row size");
    // The strips must lie in the file and hold the rows (compressed data expands at most 4096
    // times), checked before the document is allocated.
    uint64_t stripBytes = 0;
    const uint32_t strips = TIFFNumberOfStrips(t.get());
    for (uint32_t i = 0; i < strips; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(t.get(), i), count = TIFFGetStrileByteCount(t.get(), i);
        if (offset > src.size || count > src.size - offset)
            throw fail("truncated TIFF file (strip " + std::to_string(i) + " lies beyond its " +
                       std::to_string(src.size) + " bytes)");
        stripBytes += count;
    }
    checkData(path, stripBytes, compression == COMPRESSION_NONE ? 1 : 4096,
              static_cast<uint64_t>(scanline) * height, width, height);
    Picture p;
    preparePicture(p, static_cast<int32_t>(width), static_cast<int32_t>(height), bits, src.options->depth,
                   samples > colors, path);
    std::vector<uint8_t> row(static_cast<size_t>(scanline));
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(t.get(), row.data(), y, 0) < 0)
            throw fail("cannot read row " + std::to_string(y));
        storeRow(p, uprightPlace(1, static_cast<int32_t>(y), p.document.width(), p.document.height()),
                 p.document.width(), row.data(), samples, bits);
    }
    uint32_t profileLength = 0;
    void* profile = nullptr;
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile && profileLength > 0) {
        const std::string why = grey ? "the grey picture's colour profile does not describe the RGB output"
                                : profileLength > kMaxIccProfile
                                    ? "the colour profile of " + std::to_string(profileLength) + " bytes is larger than 16 MiB"
                                    : std::string();
        if (why.empty())
            p.iccProfile.assign(static_cast<const uint8_t*>(profile), static_cast<const uint8_t*>(profile) + profileLength);
        else if (src.options->warning)
            src.options->warning(path + ": " + why + "; it was left out");
    }
    return p;
}

// The metadata a TIFF output has no place for (it carries the colour profile only), as one phrase.
std::string tiffLeftOut(const Picture& p)
{
    std::vector<std::string> items;
    if (!p.exif.empty())
        items.push_back("the EXIF block");
    if (!p.xmp.empty())
        items.push_back("the XMP packet");
    if (!p.iptc.empty())
        items.push_back("the IPTC record");
    if (!p.comments.empty())
        items.push_back(countedComments(p.comments.size()));
    std::string list;
    for (size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    if (list.empty())
        return list;
    return list + (items.size() == 1 ? " (TIFF output has no place for it)" : " (TIFF output has no place for them)");
}

bool writeTiff(fx::AtomicFile& file, const Picture& p, const WriteOptions& o, const std::function<bool()>& cancelled)
{
    installTiffHandlers();
    tiffMessage.clear();
    const Document& d = p.document;
    // libtiff writes by name: the temporary is closed before the library opens it again.
    file.closeStream();
    TiffPtr t(TIFFOpen(file.tempPath().c_str(), "w"));
    auto fail = [&](const char* why) {
        const std::string system = diskError(errno);
        return ImageError(file.path() + ": " + why + (tiffMessage.empty() ? "" : " (" + tiffMessage + ")") + system);
    };
    if (!t)
        throw fail("cannot write TIFF");
    const bool alpha = !p.alpha.empty();
    const uint16_t samples = alpha ? 4 : 3;
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(d.width()));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(d.height()));
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(d.depth()));
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t.get(), 0));
    if (alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!p.iccProfile.empty())
        TIFFSetField(t.get(), TIFFTAG_ICCPROFILE, static_cast<uint32_t>(p.iccProfile.size()), p.iccProfile.data());
    std::vector<uint8_t> row(static_cast<size_t>(d.width()) * samples * 2);
    for (int32_t y = 0; y < d.height(); ++y) {
        if (cancelled && (y & 63) == 0 && cancelled())
            return false;
        loadRow(p, y, row.data(), samples, d.depth());
        if (TIFFWriteScanline(t.get(), row.data(), static_cast<uint32_t>(y), 0) < 0)
            throw fail("cannot write TIFF");
    }
    if (!TIFFFlush(t.get()))
        throw fail("cannot write TIFF");
    if (const std::string left = tiffLeftOut(p); !left.empty())
        sayLeftOut(o, file.path(), {left});
    return true;
}

} // namespace

std::optional<ImageFormat> formatForPath(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    const std::string ext = lower(path.substr(dot + 1));
    if (ext == "png")
        return ImageFormat::Png;
    if (ext == "jpg" || ext == "jpeg")
        return ImageFormat::Jpeg;
    if (ext == "tif" || ext == "tiff")
        return ImageFormat::Tiff;
    return std::nullopt;
}

const char* formatName(ImageFormat f)
{
    switch (f) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Tiff: return "TIFF";
    }
    return "?";
}

namespace {

// Whether a file's first n bytes start a TIFF file (classic or big).
bool isTiff(const unsigned char* magic, size_t n)
{
    return n >= 4 && ((magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0) ||
                      (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43)));
}

Picture readSource(const Source& src)
{
    const int depth = src.options->depth;
    if (depth != 0 && depth != 8 && depth != 16)
        throw ImageError("depth must be 8 or 16");
    unsigned char magic[8] = {};
    const size_t n = std::fread(magic, 1, sizeof magic, src.file);
    std::rewind(src.file);
    if (n == 8 && png_sig_cmp(magic, 0, 8) == 0)
        return readPng(src);
    if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return readJpeg(src);
    if (isTiff(magic, n))
        return readTiff(src);
    throw ImageError(src.name + (n == 0 ? ": the file is empty" : ": not a PNG, JPEG or TIFF file"));
}

} // namespace

Picture readImage(const std::string& path, const ReadOptions& options)
{
    return HeldImageFile(path).read(options);
}

HeldImageFile::HeldImageFile(std::string path) : path_(std::move(path))
{
    try {
        fd_ = openRegularFile(path_, "image");
    } catch (const FileProblem& e) {
        throw ImageError(e.what());
    }
    try {
        version_ = fileVersion(fd_, path_);
    } catch (const FileProblem& e) {
        ::close(fd_);
        throw ImageError(e.what());
    }
}

HeldImageFile::~HeldImageFile() { ::close(fd_); }

Picture HeldImageFile::read(const ReadOptions& options) const
{
    // The stream reads through a descriptor of its own, from the start, with a fresh buffer.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    FilePtr file(fd < 0 ? nullptr : ::fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw ImageError(path_ + ": cannot read: " + std::strerror(error));
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        throw ImageError(path_ + ": cannot read: " + std::strerror(errno));
    Source src;
    src.name = path_;
    src.options = &options;
    src.size = static_cast<uint64_t>(version_.size);
    src.file = file.get();
    return readSource(src);
}

int imagePageCount(const std::string& path)
{
    const ReadOptions options;
    Source src;
    src.name = path;
    src.options = &options;
    try {
        src.size = checkRegularFile(path, "image");
    } catch (const FileProblem&) {
        return 1;
    }
    FilePtr file(std::fopen(path.c_str(), "rb"));
    unsigned char magic[4] = {};
    if (!file || !isTiff(magic, std::fread(magic, 1, sizeof magic, file.get())))
        return 1;
    std::rewind(file.get());
    src.file = file.get();
    installTiffHandlers();
    TiffPtr t(TIFFClientOpen(path.c_str(), "rm", &src, tiffRead, tiffNoWrite, tiffSeek, tiffClose, tiffSize,
                             tiffMap, tiffUnmap));
    return t ? std::max(1, static_cast<int>(TIFFNumberOfDirectories(t.get()))) : 1;
}

Picture HeldImageFile::readAgain(const ReadOptions& options) const
{
    const auto unchanged = [this] {
        try {
            return fileVersion(fd_, path_) == version_;
        } catch (const FileProblem&) {
            return false;
        }
    };
    if (!unchanged())
        throw ImageError(changed());
    Picture picture = read(options);
    if (!unchanged())
        throw ImageError(changed()); // written while it was read
    return picture;
}

std::string HeldImageFile::changed() const { return path_ + ": changed on disk during the run"; }

Picture readImage(const std::string& path, int depth)
{
    ReadOptions options;
    options.depth = depth;
    return readImage(path, options);
}

Picture readImageFromMemory(const void* bytes, size_t size, const ReadOptions& options, const std::string& name)
{
    if (size == 0)
        throw ImageError(name + ": the file is empty");
    FilePtr file(::fmemopen(const_cast<void*>(bytes), size, "rb"));
    if (!file)
        throw ImageError(name + ": out of memory");
    Source src;
    src.name = name;
    src.options = &options;
    src.size = size;
    src.file = file.get();
    return readSource(src);
}

std::unique_ptr<fx::AtomicFile> encodeImage(const std::string& path, const Picture& picture,
                                            const WriteOptions& options, const std::function<bool()>& cancelled)
{
    const auto format = formatForPath(path);
    if (!format)
        throw ImageError(path + ": unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)");
    std::unique_ptr<fx::AtomicFile> file;
    try {
        file = openReplacement(checkOutput(path));
    } catch (const FileProblem& e) {
        throw ImageError(e.what());
    }
    bool written = false;
    switch (*format) {
    case ImageFormat::Png: written = writePng(*file, picture, options, cancelled); break;
    case ImageFormat::Jpeg: written = writeJpeg(*file, picture, options, cancelled); break;
    case ImageFormat::Tiff: written = writeTiff(*file, picture, options, cancelled); break;
    }
    if (!written)
        return nullptr; // the AtomicFile removes the temporary
    return file;
}

void commitImage(fx::AtomicFile& file)
{
    std::string error;
    if (!file.commit(&error))
        throw ImageError(error);
}

bool writeImage(const std::string& path, const Picture& picture, const WriteOptions& options,
                const std::function<bool()>& cancelled)
{
    std::unique_ptr<fx::AtomicFile> file = encodeImage(path, picture, options, cancelled);
    if (!file)
        return false;
    commitImage(*file);
    return true;
}

} // namespace orvo
