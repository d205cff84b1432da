#include "delivery/ImageFileReader.h"
#include "delivery/LibraryErrors.h"

#include <algorithm>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

namespace delivery {

namespace {

// The most bytes after the end-of-image marker that the check looks past for it: other
// tools add a few bytes of padding, or a trailer of their own.
constexpr std::uint64_t MaxTrailer = std::uint64_t{1} << 20;

// Where libjpeg reads the file: through the window, 4 KiB at a time, as its reader of a
// stdio file does, with the same errors and warnings.
struct JpegSource {
    jpeg_source_mgr manager{};
    FileWindow* file = nullptr;
    std::uint64_t position = 0; // of the file, after the bytes in buffer
    bool startOfFile = true;
    JOCTET buffer[4096];

    static void init(j_decompress_ptr) {}
    static boolean fill(j_decompress_ptr jpeg)
    {
        auto* source = reinterpret_cast<JpegSource*>(jpeg->src);
        std::size_t count = source->file->readSome(source->position, source->buffer, sizeof source->buffer);
        source->position += count;
        if (count == 0) {
            if (source->startOfFile)
                ERREXIT(jpeg, JERR_INPUT_EMPTY);
            WARNMS(jpeg, JWRN_JPEG_EOF);
            // An end marker in place of what is missing.
            source->buffer[0] = 0xff;
            source->buffer[1] = JPEG_EOI;
            count = 2;
        }
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = count;
        source->startOfFile = false;
        return TRUE;
    }
    static void skip(j_decompress_ptr jpeg, long count)
    {
        jpeg_source_mgr& manager = *jpeg->src;
        if (count <= 0)
            return;
        while (static_cast<std::size_t>(count) > manager.bytes_in_buffer) {
            count -= static_cast<long>(manager.bytes_in_buffer);
            fill(jpeg);
        }
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
    static void term(j_decompress_ptr) {}
};

// Whether the file holds JPEG's end-of-image marker after the start of its scans, at
// scanStart, as a file not cut short does; bytes may follow it. Within the scans a 0xff
// byte is always followed by 0 or a restart marker, so 0xff 0xd9 is the end marker.
bool holdsEndMarker(FileWindow& file, std::uint64_t scanStart)
{
    const std::uint64_t size = file.size();
    unsigned char end[2];
    if (size < 2)
        return false;
    if (file.read(size - 2, end, 2) && end[0] == 0xff && end[1] == 0xd9)
        return true; // as most files end
    if (scanStart > size - 2)
        return false;
    const std::uint64_t lowest = std::max(scanStart, size - std::min(size, MaxTrailer));
    unsigned char block[4096];
    // Blocks from the end backwards, each reaching one byte into the block after it.
    for (std::uint64_t end = size; end - 1 > lowest;) {
        const std::uint64_t start = std::max(lowest, end - std::min<std::uint64_t>(end, sizeof block));
        const std::size_t count = static_cast<std::size_t>(end - start);
        if (!file.read(start, block, count))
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
bool readInfo(JpegSource& source, JpegErrors& errors, ImageHeader& header, std::uint64_t& scanStart)
{
    jpeg_decompress_struct jpeg{};
    useJpegErrors(jpeg, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_create_decompress(&jpeg);
    source.manager.init_source = JpegSource::init;
    source.manager.fill_input_buffer = JpegSource::fill;
    source.manager.skip_input_data = JpegSource::skip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = JpegSource::term;
    jpeg.src = &source.manager;
    jpeg_read_header(&jpeg, TRUE);
    header.width = static_cast<int>(jpeg.image_width);
    header.height = static_cast<int>(jpeg.image_height);
    header.channels = jpeg.num_components;
    header.sampleType = std::to_string(jpeg.data_precision) + "-bit";
    scanStart = source.position - jpeg.src->bytes_in_buffer;
    jpeg_destroy_decompress(&jpeg);
    return true;
}

} // namespace

ImageHeader readJpegHeader(FileWindow& file)
{
    JpegSource source;
    source.file = &file;
    JpegErrors errors;
    ImageHeader header;
    std::uint64_t scanStart = 0;
    const bool read = readInfo(source, errors, header, scanStart);
    const bool whole = read && holdsEndMarker(file, scanStart);
    if (!read)
        return damagedHeader(errors.reason);
    if (!whole)
        return damagedHeader("it ends before its end marker (cut short?)");
    header.state = ImageHeader::State::Read;
    return header;
}

} // namespace delivery
