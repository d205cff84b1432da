#include "delivery/ImageFileReader.h"
#include "delivery/LibraryErrors.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace delivery {

namespace {

// Where libpng reads the file: through the window, from position on.
struct PngSource {
    FileWindow& file;
    std::uint64_t position = 0;
};

// As libpng's own reader of a stdio file: a short read is its "Read Error".
void readThroughWindow(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->file.readSome(source->position, data, length) != length)
        png_error(png, "Read Error");
    source->position += length;
}

// Whether the file ends with PNG's end chunk, as a file not cut short does.
bool endsWithEndChunk(FileWindow& file)
{
    static const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    unsigned char last[12];
    return file.size() >= sizeof last && file.read(file.size() - sizeof last, last, sizeof last) &&
           std::memcmp(last, end, sizeof end) == 0;
}

// Reads the header into header; returns false with context.reason on an error. No
// object with a destructor lives in this frame, which the error jumps out of.
bool readInfo(PngSource& source, PngContext& context, ImageHeader& header)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, pngError, pngWarning);
    if (!png) {
        std::snprintf(context.reason, sizeof context.reason, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (!context.reason[0])
            std::snprintf(context.reason, sizeof context.reason, "out of memory");
        return false;
    }
    png_set_read_fn(png, &source, readThroughWindow);
    png_read_info(png, info);
    // libpng refuses sides beyond 2^31 - 1 (and beyond its user limits) itself.
    header.width = static_cast<int>(png_get_image_width(png, info));
    header.height = static_cast<int>(png_get_image_height(png, info));
    header.channels = png_get_channels(png, info);
    const int bits = png_get_bit_depth(png, info);
    // As decoded: a palette as RGB, or RGBA with a transparency chunk; fewer than 8 bits as 8.
    header.palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (header.palette)
        header.channels = png_get_valid(png, info, PNG_INFO_tRNS) ? 4 : 3;
    header.sampleType = std::to_string(std::max(bits, 8)) + "-bit";
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

ImageHeader readPngHeader(FileWindow& file)
{
    PngSource source{file};
    PngContext context;
    ImageHeader header;
    const bool read = readInfo(source, context, header);
    const bool whole = read && endsWithEndChunk(file);
    if (!read)
        return damagedHeader(context.reason);
    if (!whole)
        return damagedHeader("it ends before its end chunk (cut short?)");
    header.state = ImageHeader::State::Read;
    return header;
}

} // namespace delivery
