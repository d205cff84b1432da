#include "delivery/ImageFileReader.h"
#include "delivery/LibraryErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace delivery {

namespace {

// The most bytes after the end-of-image marker that the check looks past for it: other
// tools add a few bytes of padding, or a trailer of their own.
constexpr std::uint64_t MaxTrailer = std::uint64_t{1} << 20;

// Whether the file holds JPEG's end-of-image marker after the start of its scans, at
// scanStart, as a file not cut short does; bytes may follow it. Within the scans a 0xff
// byte is always followed by 0 or a restart marker, so 0xff 0xd9 is the end marker.
bool holdsEndMarker(std::FILE* file, long scanStart)
{
    unsigned char end[2];
    if (std::fseek(file, -2, SEEK_END) != 0)
        return false;
    if (std::fread(end, 1, 2, file) == 2 && end[0] == 0xff && end[1] == 0xd9)
        return true; // as most files end
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < 2 || scanStart < 0 || scanStart > size - 2)
        return false;
    const long lowest = std::max(scanStart, size - static_cast<long>(MaxTrailer));
    unsigned char block[4096];
    // Blocks from the end backwards, each reaching one byte into the block after it.
    for (long end = size; end - 1 > lowest;) {
        const long start = std::max(lowest, end - static_cast<long>(sizeof block));
        const std::size_t count = static_cast<std::size_t>(end - start);
        if (std::fseek(file, start, SEEK_SET) != 0 || std::fread(block, 1, count, file) != count)
            return false;
        for (std::size_t i = count - 1; i > 0; --i) {
            if (block[i - 1] == 0xff && block[i] == 0xd9)
                return true;
        }
        end = start + 1;
    }
    return false;
}

// Reads the header into header; returns false with errors.reason on an error. No
// object with a destructor lives in this frame, which the error jumps out of.
// scanStart is set to where the first scan's data starts.
bool readInfo(std::FILE* file, JpegErrors& errors, ImageHeader& header, long& scanStart)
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
    scanStart = std::ftell(file) - static_cast<long>(jpeg.src->bytes_in_buffer);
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
    long scanStart = 0;
    const bool read = readInfo(file, errors, header, scanStart);
    const bool whole = read && holdsEndMarker(file, scanStart);
    std::fclose(file);
    if (!read)
        return damagedHeader(errors.reason);
    if (!whole)
        return damagedHeader("it ends before its end marker (cut short?)");
    header.state = ImageHeader::State::Read;
    return header;
}

} // namespace delivery
