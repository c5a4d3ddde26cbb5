#pragma once

// How the texture decoder and the encoders take errors from libpng and libjpeg: the library's error
// call jumps back to the jump point of the function that drives it, and messages are not printed.
// The state a jump leaves must live outside that function (the decoder's and encoders' state structs).

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

namespace imaging::codec {

[[noreturn]] inline void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

inline void pngIgnore(png_structp, png_const_charp) {}

struct JpegErrors {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};

    [[noreturn]] static void fail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); }
    static void silent(j_common_ptr) {}

    // The error manager to install as the codec object's err: errors jump to `jump`, nothing is printed.
    jpeg_error_mgr* install()
    {
        jpeg_error_mgr* e = jpeg_std_error(&mgr);
        mgr.error_exit = fail;
        mgr.output_message = silent;
        return e;
    }
};

} // namespace imaging::codec
