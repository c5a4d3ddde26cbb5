/*
 * Decodes grey PNG and JPEG textures from memory or from a file into a one-channel image, widening
 * 8-bit levels to 16 bits when asked. loadTexture reads the whole file and hands it to
 * decodeTexture, which picks the decoder by the PNG signature. Each decoder keeps its state in a
 * reader struct owned outside the function that sets the jump point, so a library error longjmps
 * back there, that function returns false, and the struct's destructor frees the library objects.
 */
#include "imaging/texture/Texture.h"

#include "imaging/pixel/Arithmetic.h"

#include "imaging/texture/CodecErrors.h"

#include <array>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace imaging {

namespace {

// 8-bit levels widened to 16 bits: trunc(v × 128.5 + 0.5).
constexpr std::array<uint16_t, 256> kWiden = [] {
    // Each widening becomes a table lookup; for example, 255 becomes trunc(255 × 128.5 + 0.5) =
    // 32768, the top of the 16-bit range, and 1 becomes 129.
    std::array<uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = static_cast<uint16_t>(widen8to16(v));
    return t;
}();

bool withinLimits(uint64_t width, uint64_t height, const TextureLimits& limits)
{
    // Sides are checked first, so the product of two values of at most maxSide fits in 64 bits.
    // With the defaults, 32767 × 32767 passes the side test but fails the 2^27 pixel test; 16384 ×
    // 8192 = 2^27 passes.
    return width >= 1 && height >= 1 && width <= static_cast<uint64_t>(limits.maxSide) &&
           height <= static_cast<uint64_t>(limits.maxSide) &&
           width * height <= static_cast<uint64_t>(limits.maxPixels);
}

// A 16-bit image whose rows hold 8-bit levels in their first `width` bytes: each row widened in
// place, from its last pixel back to its first, so that no level is overwritten before it is read.
void widenRowsInPlace(fx::Image& image)
{
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* levels = image.row(y);
        uint16_t* out = image.rowAs<uint16_t>(y);
        // out[x] occupies bytes 2x and 2x+1, which hold only levels at indices ≥ x, all already
        // read; a forward walk would overwrite levels[1] while writing out[0].
        for (int32_t x = image.width - 1; x >= 0; --x)
            out[x] = kWiden[levels[x]];
    }
}

// ---- PNG ----

constexpr png_alloc_size_t kMaxChunkBytes = 8 << 20;

// The decoder's state; it lives outside the function that sets the jump point, so that nothing
// the library's error jump leaves behind is a local of that function.
struct PngReader {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t cursor = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    fx::ImageRef image;
    std::vector<png_bytep> rows;

    PngReader(const uint8_t* d, std::size_t n) : data(d), size(n) {}
    ~PngReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// Copies the requested bytes from the block; a request past its end is the library error "Read Error".
void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // cursor never exceeds size, so the subtraction cannot wrap; png_error reaches pngFail, which
    // jumps back to readPng.
    if (length > reader->size - reader->cursor)
        png_error(png, "Read Error");
    std::memcpy(out, reader->data + reader->cursor, length);
    reader->cursor += length;
}

bool readPng(PngReader& r, bool sixteenBit, const TextureLimits& limits)
{
    // A library error lands here with a nonzero result; the caller's PngReader destructor then
    // frees the read structs.
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r, pngRead);
    png_set_user_limits(r.png, static_cast<png_uint_32>(limits.maxSide), static_cast<png_uint_32>(limits.maxSide));
    // Ancillary chunks (text, profiles, gamma) are never used: they are skipped unread rather than
    // allocated for, whatever length they claim; whatever the library still keeps is limited.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
    png_set_chunk_cache_max(r.png, 128);
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    if (colour != PNG_COLOR_TYPE_GRAY || !withinLimits(width, height, limits))
        return false;
    if (depth == 16)
        png_set_strip_16(r.png);
    else if (depth < 8)
        png_set_expand_gray_1_2_4_to_8(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // The image rows are filled at one byte per pixel, so any other row size is refused before
    // reading.
    if (png_get_rowbytes(r.png, r.info) != width)
        return false;

    // For a 16-bit image the library writes 8-bit levels into the first width bytes of each row,
    // and widenRowsInPlace then spreads them.
    r.image = fx::makeImage(static_cast<int32_t>(width), static_cast<int32_t>(height), 1, sixteenBit ? 2 : 1);
    r.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        r.rows[y] = r.image->row(static_cast<int32_t>(y));
    png_read_image(r.png, r.rows.data());
    // Reading up to the end chunk makes a file cut short after its pixel data fail too.
    png_read_end(r.png, nullptr);
    if (sixteenBit)
        widenRowsInPlace(*r.image);
    return true;
}

fx::ImageRef decodePng(const uint8_t* data, std::size_t size, bool sixteenBit, const TextureLimits& limits)
{
    PngReader reader(data, size);
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, codec::pngFail, codec::pngIgnore);
    if (!reader.png)
        return {};
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info || !readPng(reader, sixteenBit, limits))
        return {};
    return std::move(reader.image);
}

// ---- JPEG ----

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// The memory source: the block from a cursor; at its end an end-of-image marker, as often as the
// decoder asks, and a note that the data ran out.
struct MemorySource {
    jpeg_source_mgr pub{};
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t cursor = 0;
    bool ranOut = false;
};

MemorySource& sourceOf(j_decompress_ptr c)
{
    return *reinterpret_cast<MemorySource*>(c->src);
}

void initSource(j_decompress_ptr c)
{
    c->src->next_input_byte = nullptr;
    c->src->bytes_in_buffer = 0;
}

boolean fillInputBuffer(j_decompress_ptr c)
{
    MemorySource& s = sourceOf(c);
    // The whole remaining block is handed over at once, so the cursor jumps to the end. A later
    // call means the data ran out: the end marker lets the library finish, and ranOut records the
    // shortfall.
    if (s.cursor < s.size) {
        s.pub.next_input_byte = s.data + s.cursor;
        s.pub.bytes_in_buffer = s.size - s.cursor;
        s.cursor = s.size;
    } else {
        s.ranOut = true;
        s.pub.next_input_byte = kEndOfImage;
        s.pub.bytes_in_buffer = sizeof kEndOfImage;
    }
    return TRUE;
}

void skipInputData(j_decompress_ptr c, long count)
{
    if (count <= 0)
        return;
    MemorySource& s = sourceOf(c);
    auto n = static_cast<std::size_t>(count);
    // A skip inside the buffer just advances it. A longer one empties the buffer and moves the
    // cursor by the rest, clamped to the block's end: with 10 bytes buffered and a skip of 25, the
    // cursor moves by at most 15.
    if (n <= s.pub.bytes_in_buffer) {
        s.pub.next_input_byte += n;
        s.pub.bytes_in_buffer -= n;
        return;
    }
    n -= s.pub.bytes_in_buffer;
    s.pub.next_input_byte = nullptr;
    s.pub.bytes_in_buffer = 0;
    s.cursor += n < s.size - s.cursor ? n : s.size - s.cursor;
}

void termSource(j_decompress_ptr) {}

// The decoder's state, outside the function that sets the jump point (see PngReader).
struct JpegReader {
    jpeg_decompress_struct c{};
    codec::JpegErrors errors;
    MemorySource source;
    fx::ImageRef image;
    std::vector<JSAMPLE> scratch;

    JpegReader(const uint8_t* data, std::size_t size)
    {
        source.data = data;
        source.size = size;
        source.pub.init_source = initSource;
        source.pub.fill_input_buffer = fillInputBuffer;
        source.pub.skip_input_data = skipInputData;
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.term_source = termSource;
    }
    // Safe on a never-created or half-created object: the library frees only what it allocated.
    ~JpegReader() { jpeg_destroy_decompress(&c); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
};

bool readJpeg(JpegReader& r, bool sixteenBit, const TextureLimits& limits)
{
    // jpeg_create_decompress needs err already set and zeroes the rest of the struct, so src is
    // assigned only after it.
    r.c.err = r.errors.install();
    if (setjmp(r.errors.jump))
        return false;
    jpeg_create_decompress(&r.c);
    r.c.src = &r.source.pub;
    jpeg_read_header(&r.c, TRUE);
    // Header dimensions are checked before jpeg_start_decompress allocates; output dimensions are
    // checked again afterwards, because the image is sized by them.
    if (!withinLimits(r.c.image_width, r.c.image_height, limits))
        return false;
    jpeg_start_decompress(&r.c);
    const int components = r.c.output_components;
    if ((components != 1 && components != 3) || !withinLimits(r.c.output_width, r.c.output_height, limits))
        return false;

    const auto width = static_cast<int32_t>(r.c.output_width);
    r.image = fx::makeImage(width, static_cast<int32_t>(r.c.output_height), 1, sixteenBit ? 2 : 1);
    // Only 8-bit grey output goes straight into the image rows; every other case decodes into a
    // scratch row of width × components samples and converts it.
    const bool direct = components == 1 && !sixteenBit;
    if (!direct)
        r.scratch.resize(static_cast<std::size_t>(width) * components);
    while (r.c.output_scanline < r.c.output_height) {
        const auto y = static_cast<int32_t>(r.c.output_scanline);
        JSAMPROW row = direct ? r.image->row(y) : r.scratch.data();
        if (jpeg_read_scanlines(&r.c, &row, 1) != 1)
            return false;
        if (direct)
            continue;
        const JSAMPLE* in = r.scratch.data();
        if (components == 1) {
            uint16_t* out = r.image->rowAs<uint16_t>(y);
            for (int32_t x = 0; x < width; ++x)
                out[x] = kWiden[in[x]];
        } else if (sixteenBit) {
            uint16_t* out = r.image->rowAs<uint16_t>(y);
            for (int32_t x = 0; x < width; ++x, in += 3)
                out[x] = kWiden[(in[0] + in[1] + in[2]) / 3];
        } else {
            uint8_t* out = r.image->row(y);
            for (int32_t x = 0; x < width; ++x, in += 3)
                out[x] = static_cast<uint8_t>((in[0] + in[1] + in[2]) / 3);
        }
    }
    jpeg_finish_decompress(&r.c);
    // A decode that needed the substituted end marker still completes, so the shortfall is
    // reported here instead.
    return !r.source.ranOut;
}

fx::ImageRef decodeJpeg(const uint8_t* data, std::size_t size, bool sixteenBit, const TextureLimits& limits)
{
    JpegReader reader(data, size);
    if (!readJpeg(reader, sixteenBit, limits))
        return {};
    return std::move(reader.image);
}

} // namespace

fx::ImageRef decodeTexture(const uint8_t* data, std::size_t size, bool sixteenBit, const TextureLimits& limits)
{
    // Null data with size 0 is let through; it is shorter than the signature and goes to the JPEG
    // decoder.
    if (!data && size > 0)
        return {};
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return decodePng(data, size, sixteenBit, limits);
    return decodeJpeg(data, size, sixteenBit, limits);
}

fx::ImageRef loadTexture(const char* path, bool sixteenBit, const TextureLimits& limits)
{
    if (!path)
        return {};
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return {};
    // The closer fcloses the file on every return; the reset closes it early, so the file is not
    // held open while decoding.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    std::vector<uint8_t> bytes;
    bool read = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // ftell gives -1 on failure, so size > 0 rejects errors and empty files alike; the read
        // must then fill the whole buffer.
        if (size > 0 && size <= limits.maxFileBytes && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<std::size_t>(size));
            read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        }
    }
    closer.reset();
    if (!read)
        return {};
    return decodeTexture(bytes.data(), bytes.size(), sixteenBit, limits);
}

} // namespace imaging
