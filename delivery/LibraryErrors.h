#pragma once

// The error handlers the PNG and JPEG readers share: libpng and libjpeg end the process
// on an error unless their handler jumps back, so these keep the reason and jump.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace delivery {

// Given to png_create_read_struct as its error pointer.
struct PngContext {
    char reason[256] = {};
};

inline void pngError(png_structp png, png_const_charp message)
{
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->reason, sizeof context->reason, "%s", message);
    png_longjmp(png, 1);
}

inline void pngWarning(png_structp, png_const_charp)
{
}

// Set as a decompressor's err, its manager first; an error jumps to jump with reason.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char reason[JMSG_LENGTH_MAX] = {};
};

inline void jpegError(j_common_ptr jpeg)
{
    auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    (*jpeg->err->format_message)(jpeg, errors->reason);
    std::longjmp(errors->jump, 1);
}

inline void jpegMessage(j_common_ptr)
{
}

} // namespace delivery
