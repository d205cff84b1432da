#pragma once

// The error handlers the readers of headers and of pictures share: libpng and libjpeg
// end the process on an error unless their handler jumps back, so these keep the reason
// and jump; libtiff prints its errors and warnings unless given handlers of its own.
#include "delivery/FileWindow.h"
#include "delivery/ReadBudget.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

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

// The file libtiff reads, through a window, so that a header and its directory cost a
// read or two.
struct TiffSource {
    // Reads through window, which outlives the handle.
    explicit TiffSource(FileWindow& window) : window(&window) {}
    // Reads file, which the handle owns and closes.
    explicit TiffSource(platform::ReadOnlyFile file)
        : ownFile(std::move(file)), ownWindow(std::make_unique<FileWindow>(ownFile)), window(ownWindow.get())
    {
    }
    platform::ReadOnlyFile ownFile;
    std::unique_ptr<FileWindow> ownWindow;
    FileWindow* window;
    std::uint64_t position = 0;

    static tmsize_t read(thandle_t handle, void* buffer, tmsize_t size)
    {
        auto* source = static_cast<TiffSource*>(handle);
        const std::size_t count = source->window->readSome(source->position, buffer, static_cast<std::size_t>(std::max<tmsize_t>(size, 0)));
        source->position += count;
        return static_cast<tmsize_t>(count);
    }
    static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto* source = static_cast<TiffSource*>(handle);
        const std::uint64_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? source->window->size() : 0;
        source->position = base + offset;
        return source->position;
    }
    static int close(thandle_t handle)
    {
        delete static_cast<TiffSource*>(handle);
        return 0;
    }
    static toff_t size(thandle_t handle) { return static_cast<TiffSource*>(handle)->window->size(); }
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

// Opens source (which the handle then owns) with libtiff, as path, its first error kept
// in reason (which must outlive the handle) and its warnings dropped, so that nothing is
// printed; nullptr when it cannot. The file is read, never mapped, so that a file cut
// short under a map cannot end the process.
inline TIFF* openTiffSource(TiffSource* source, const char* path, std::string& reason)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepTiffError, &reason);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
    // Nor may a header that claims huge sizes make libtiff ask for more than a buffer's worth.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(MaxBufferBytes));
    TIFF* tiff = TIFFClientOpenExt(path, "rm", source, TiffSource::read, TiffSource::write, TiffSource::seek, TiffSource::close,
                                   TiffSource::size, TiffSource::map, TiffSource::unmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) // libtiff closes the source only of a handle it gave
        TiffSource::close(source);
    return tiff;
}

// As openTiffSource, of the file at path, which the handle opens and closes.
inline TIFF* openTiffQuietly(const char* path, std::string& reason)
{
    platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(-1, path);
    if (!file.ok()) {
        reason = std::strerror(file.error().code());
        return nullptr;
    }
    return openTiffSource(new TiffSource(std::move(*file)), path, reason);
}

// As openTiffSource, of a file read through window, which must outlive the handle.
inline TIFF* openTiffQuietly(FileWindow& window, const char* path, std::string& reason)
{
    return openTiffSource(new TiffSource(window), path, reason);
}

} // namespace delivery
