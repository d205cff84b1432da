#include "delivery/ImageFileReader.h"
#include "delivery/LibraryErrors.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace delivery {

namespace {

// Whether the file ends with JPEG's end-of-image marker, as a file not cut short does.
bool endsWithEndMarker(std::FILE* file)
{
    unsigned char last[2];
    return std::fseek(file, -2, SEEK_END) == 0 && std::fread(last, 1, 2, file) == 2 && last[0] == 0xff && last[1] == 0xd9;
}

// Reads the header into header; returns false with errors.reason on an error. No
// object with a destructor lives in this frame, which the error jumps out of.
bool readInfo(std::FILE* file, JpegErrors& errors, ImageHeader& header)
{
    jpeg_decompress_struct jpeg{};
    useJpegErrors(jpeg, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_create_decompress(&jpeg);
    jpeg_stdio_src(&jpeg, file);
    jpeg_read_header(&jpeg, TRUE);
    header.width = static_cast<int>(jpeg.image_width);
    header.height = static_cast<int>(jpeg.image_height);
    header.channels = jpeg.num_components;
    header.sampleType = std::to_string(jpeg.data_precision) + "-bit";
    jpeg_destroy_decompress(&jpeg);
    return true;
}

} // namespace

ImageHeader readJpegHeader(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return damagedHeader(std::strerror(errno));
    JpegErrors errors;
    ImageHeader header;
    const bool read = readInfo(file, errors, header);
    const bool whole = read && endsWithEndMarker(file);
    std::fclose(file);
    if (!read)
        return damagedHeader(errors.reason);
    if (!whole)
        return damagedHeader("it ends before its end marker (cut short?)");
    header.state = ImageHeader::State::Read;
    return header;
}

} // namespace delivery
