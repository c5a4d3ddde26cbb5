#pragma once

// Reference decodes for the texture tests, through the libraries' own whole-file paths: libjpeg with
// its standard memory source and default settings, libpng's png_read_png with its expand and
// strip-16 transforms. Errors end the decode (none), as the loader's do.

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace texturetest {

struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> samples;  // row by row, components interleaved

    // Grey levels: the one component, or (R + G + B) / 3 of three; with more (grey and alpha, or
    // RGB and alpha) the first component (grey) only when there are two.
    std::vector<int> greyLevels() const
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < samples.size(); i += components)
            out.push_back(components == 3 ? (samples[i] + samples[i + 1] + samples[i + 2]) / 3 : samples[i]);
        return out;
    }
};

namespace detail {
struct JpegFailure {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
    [[noreturn]] static void fail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1); }
    static void silent(j_common_ptr) {}
};
struct JpegState {
    jpeg_decompress_struct c{};
    JpegFailure errors;
    Decoded out;
    ~JpegState() { jpeg_destroy_decompress(&c); }
};
inline bool runJpeg(JpegState& s, const std::vector<uint8_t>& bytes)
{
    s.c.err = jpeg_std_error(&s.errors.mgr);
    s.errors.mgr.error_exit = JpegFailure::fail;
    s.errors.mgr.output_message = JpegFailure::silent;
    if (setjmp(s.errors.jump))
        return false;
    jpeg_create_decompress(&s.c);
    jpeg_mem_src(&s.c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&s.c, TRUE);
    jpeg_start_decompress(&s.c);
    s.out.width = static_cast<int>(s.c.output_width);
    s.out.height = static_cast<int>(s.c.output_height);
    s.out.components = s.c.output_components;
    s.out.samples.resize(static_cast<std::size_t>(s.out.width) * s.out.height * s.out.components);
    while (s.c.output_scanline < s.c.output_height) {
        JSAMPROW row = s.out.samples.data() +
                       static_cast<std::size_t>(s.c.output_scanline) * s.out.width * s.out.components;
        jpeg_read_scanlines(&s.c, &row, 1);
    }
    jpeg_finish_decompress(&s.c);
    return true;
}

struct PngState {
    const std::vector<uint8_t>* bytes = nullptr;
    std::size_t cursor = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    Decoded out;
    ~PngState()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};
inline void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* s = static_cast<PngState*>(png_get_io_ptr(png));
    if (length > s->bytes->size() - s->cursor)
        png_error(png, "Read Error");
    std::memcpy(data, s->bytes->data() + s->cursor, length);
    s->cursor += length;
}
[[noreturn]] inline void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void pngSilent(png_structp, png_const_charp) {}
inline bool runPng(PngState& s)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_read_fn(s.png, &s, pngRead);
    png_read_png(s.png, s.info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND, nullptr);
    s.out.width = static_cast<int>(png_get_image_width(s.png, s.info));
    s.out.height = static_cast<int>(png_get_image_height(s.png, s.info));
    s.out.components = png_get_channels(s.png, s.info);
    png_bytepp rows = png_get_rows(s.png, s.info);
    for (int y = 0; y < s.out.height; ++y)
        s.out.samples.insert(s.out.samples.end(), rows[y], rows[y] + static_cast<std::size_t>(s.out.width) * s.out.components);
    return true;
}
} // namespace detail

// libjpeg's decode with its defaults; none when it stops with an error.
inline std::optional<Decoded> libraryJpeg(const std::vector<uint8_t>& bytes)
{
    detail::JpegState s;
    if (!detail::runJpeg(s, bytes))
        return std::nullopt;
    return std::move(s.out);
}

// libpng's decode with 16 bits stripped to 8 and small depths, palettes and transparency expanded.
inline std::optional<Decoded> libraryPng(const std::vector<uint8_t>& bytes)
{
    detail::PngState s;
    s.bytes = &bytes;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::pngFail, detail::pngSilent);
    if (!s.png || !(s.info = png_create_info_struct(s.png)) || !detail::runPng(s))
        return std::nullopt;
    return std::move(s.out);
}

} // namespace texturetest
