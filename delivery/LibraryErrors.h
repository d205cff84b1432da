#pragma once

// The error handlers the readers of headers and of pictures share: libpng and libjpeg
// end the process on an error unless their handler jumps back, so these keep the reason
// and jump; libtiff prints its errors and warnings unless given handlers of its own.
#include "delivery/ReadBudget.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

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

// Sets errors as jpeg's error handler; the caller then sets errors.jump with setjmp.
inline void useJpegErrors(jpeg_decompress_struct& jpeg, JpegErrors& errors)
{
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegError;
    errors.manager.output_message = jpegMessage;
}

inline int keepTiffError(TIFF*, void* userData, const char*, const char* format, va_list arguments)
{
    auto* reason = static_cast<std::string*>(userData);
    if (reason->empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        *reason = text;
    }
    return 1;
}

inline int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Opens path with libtiff, its first error kept in reason (which must outlive the
// handle) and its warnings dropped, so that nothing is printed; nullptr when it cannot.
inline TIFF* openTiffQuietly(const char* path, std::string& reason)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepTiffError, &reason);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
    // Nor may a header that claims huge sizes make libtiff ask for more than a buffer's worth.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(MaxBufferBytes));
    // "m": read, not map, so that a file cut short under a map cannot end the process.
    TIFF* tiff = TIFFOpenExt(path, "rm", options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

} // namespace delivery
