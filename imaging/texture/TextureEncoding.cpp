/*
 * Encodes in-memory samples into PNG or JPEG bytes through libpng and libjpeg. encodePng and
 * encodeJpeg validate the picture and throw std::runtime_error for shapes they do not handle;
 * encodePng packs every row at the requested depth before the library is created. The writer
 * structs hold the library objects and the growing output, so a library error longjmps back to
 * writePng or writeJpeg, which return false, and the destructors free the library state.
 */
#include "imaging/texture/TextureEncoding.h"

#include "imaging/texture/CodecErrors.h"

#include <csetjmp>
#include <cstddef>
#include <stdexcept>

namespace imaging {

namespace {

int componentsOf(PngColour colour)
{
    switch (colour) {
    case PngColour::Grey:
        return 1;
    case PngColour::GreyAlpha:
        return 2;
    case PngColour::Rgb:
        return 3;
    case PngColour::Rgba:
        return 4;
    }
    // Values outside the four enumerators give 0, which encodePng rejects.
    return 0;
}

// ---- PNG ----

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> out;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_bytep> rowPointers;

    ~PngWriter()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    // libpng calls this with each piece of compressed output, and all of it accumulates in out.
    w->out.insert(w->out.end(), data, data + length);
}

void pngFlush(png_structp) {}

// One row of samples packed at the picture's depth (several samples per byte below 8 bits, two
// bytes high first at 16).
std::vector<uint8_t> packRow(const PngPicture& p, const uint16_t* samples, std::size_t count)
{
    const int depth = p.bitDepth;
    // Row bytes round up: depth 2 with 5 samples needs 10 bits, so 2 bytes.
    std::vector<uint8_t> row((count * static_cast<std::size_t>(depth) + 7) / 8);
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t v = samples[i];
        if (depth == 16) {
            row[2 * i] = static_cast<uint8_t>(v >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(v);
        } else if (depth == 8) {
            row[i] = static_cast<uint8_t>(v);
        } else {
            const std::size_t bit = i * static_cast<std::size_t>(depth);
            // Sub-byte samples fill each byte from its high bits down: at depth 2, sample 4 starts
            // at bit 8 and lands in byte 1 with shift 6. Values are masked to their low depth
            // bits.
            const int shift = 8 - depth - static_cast<int>(bit % 8);
            row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | ((v & ((1 << depth) - 1)) << shift));
        }
    }
    return row;
}

bool writePng(PngWriter& w, const PngPicture& p)
{
    if (setjmp(png_jmpbuf(w.png)))
        return false;
    png_set_write_fn(w.png, &w, pngWrite, pngFlush);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.bitDepth,
                 static_cast<int>(p.colour), p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, 9);
    png_write_info(w.png, w.info);
    png_write_image(w.png, w.rowPointers.data());
    png_write_end(w.png, nullptr);
    return true;
}

// ---- JPEG ----

struct VectorDestination {
    jpeg_destination_mgr pub{};
    std::vector<uint8_t>* out = nullptr;
    JOCTET buffer[4096];
};

void initDestination(j_compress_ptr c)
{
    auto* d = reinterpret_cast<VectorDestination*>(c->dest);
    d->pub.next_output_byte = d->buffer;
    // libjpeg writes into the fixed buffer and calls emptyOutputBuffer only when it is full, so
    // that call appends all 4096 bytes.
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean emptyOutputBuffer(j_compress_ptr c)
{
    auto* d = reinterpret_cast<VectorDestination*>(c->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

void termDestination(j_compress_ptr c)
{
    auto* d = reinterpret_cast<VectorDestination*>(c->dest);
    // Only the used part is appended: with 100 bytes still free, 3996.
    d->out->insert(d->out->end(), d->buffer, d->buffer + (sizeof d->buffer - d->pub.free_in_buffer));
}

struct JpegWriter {
    jpeg_compress_struct c{};
    codec::JpegErrors errors;
    VectorDestination destination;
    std::vector<uint8_t> out;

    ~JpegWriter() { jpeg_destroy_compress(&c); }
};

bool writeJpeg(JpegWriter& w, const JpegPicture& p)
{
    w.c.err = w.errors.install();
    if (setjmp(w.errors.jump))
        return false;
    // As in decoding, err is installed first and the destination only after create, which zeroes
    // the struct.
    jpeg_create_compress(&w.c);
    w.destination.out = &w.out;
    w.destination.pub.init_destination = initDestination;
    w.destination.pub.empty_output_buffer = emptyOutputBuffer;
    w.destination.pub.term_destination = termDestination;
    w.c.dest = &w.destination.pub;
    w.c.image_width = static_cast<JDIMENSION>(p.width);
    w.c.image_height = static_cast<JDIMENSION>(p.height);
    w.c.input_components = p.components;
    w.c.in_color_space = p.components == 1 ? JCS_GRAYSCALE : (p.components == 3 ? JCS_RGB : JCS_CMYK);
    // jpeg_set_defaults reads in_color_space, so the colour space is set before it; quality and
    // progression then override the defaults.
    jpeg_set_defaults(&w.c);
    jpeg_set_quality(&w.c, p.quality, TRUE);
    if (p.progressive)
        jpeg_simple_progression(&w.c);
    jpeg_start_compress(&w.c, TRUE);
    const std::size_t stride = static_cast<std::size_t>(p.width) * p.components;
    while (w.c.next_scanline < w.c.image_height) {
        // Rows are taken one at a time from the packed samples at a stride of width × components;
        // the cast only drops const for the library's row type.
        auto row = const_cast<JSAMPROW>(p.samples.data() + stride * w.c.next_scanline);
        jpeg_write_scanlines(&w.c, &row, 1);
    }
    jpeg_finish_compress(&w.c);
    return true;
}

} // namespace

std::vector<uint8_t> encodePng(const PngPicture& p)
{
    const int components = componentsOf(p.colour);
    const bool greyDepth = p.bitDepth == 1 || p.bitDepth == 2 || p.bitDepth == 4;
    // Depths 1, 2 and 4 are accepted only for grey; 8 and 16 are accepted for every colour type.
    if (p.width < 1 || p.height < 1 || components == 0 || !(p.bitDepth == 8 || p.bitDepth == 16 || greyDepth) ||
        (greyDepth && p.colour != PngColour::Grey))
        throw std::runtime_error("encodePng: unsupported picture");
    const std::size_t perRow = static_cast<std::size_t>(p.width) * components;
    if (p.samples.size() != perRow * static_cast<std::size_t>(p.height))
        throw std::runtime_error("encodePng: wrong number of samples");

    PngWriter w;
    // Every row is packed before rowPointers is filled, so the pointers are taken once the rows
    // vector no longer grows.
    for (int32_t y = 0; y < p.height; ++y)
        w.rows.push_back(packRow(p, p.samples.data() + perRow * static_cast<std::size_t>(y), perRow));
    for (auto& row : w.rows)
        w.rowPointers.push_back(row.data());
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, codec::pngFail, codec::pngIgnore);
    if (!w.png || !(w.info = png_create_info_struct(w.png)) || !writePng(w, p))
        throw std::runtime_error("encodePng: the library refused the picture");
    return std::move(w.out);
}

std::vector<uint8_t> encodeJpeg(const JpegPicture& p)
{
    // Components 1, 3 and 4 map to grey, RGB and CMYK in writeJpeg; the sample count must match
    // exactly.
    if (p.width < 1 || p.height < 1 || (p.components != 1 && p.components != 3 && p.components != 4) ||
        p.samples.size() != static_cast<std::size_t>(p.width) * p.height * p.components)
        throw std::runtime_error("encodeJpeg: unsupported picture");
    JpegWriter w;
    if (!writeJpeg(w, p))
        throw std::runtime_error("encodeJpeg: the library refused the picture");
    return std::move(w.out);
}

} // namespace imaging
