#include "delivery/FileWindow.h"
#include "delivery/ImageFileReader.h"
#include "delivery/ReadBudget.h"

#include <openexr.h>

#include <algorithm>
#include <tuple>

namespace delivery {

namespace {

// OpenEXR prints its errors unless the context has a handler of its own.
void ignoreError(exr_const_context_t, exr_result_t, const char*)
{
}

// The library reads the file through the same window as the walk over its tables. It
// reads the header in blocks of 4 KiB and takes a short read: of a block that starts
// within the window, it gets what the window holds, so that a header costs one read.
int64_t readThroughWindow(exr_const_context_t, void* window, void* buffer, uint64_t size, uint64_t offset, exr_stream_error_func_ptr_t)
{
    auto* file = static_cast<FileWindow*>(window);
    if (offset >= file->size())
        return 0;
    std::uint64_t count = std::min<std::uint64_t>(size, file->size() - offset);
    if (const std::size_t held = file->held(offset); held > 0)
        count = std::min<std::uint64_t>(count, held);
    return file->read(offset, buffer, static_cast<std::size_t>(count)) ? static_cast<int64_t>(count) : -1;
}

int64_t sizeOfWindow(exr_const_context_t, void* window)
{
    return static_cast<int64_t>(static_cast<FileWindow*>(window)->size());
}

std::string pixelTypeText(exr_pixel_type_t type)
{
    switch (type) {
    case EXR_PIXEL_HALF:
        return "16-bit float";
    case EXR_PIXEL_FLOAT:
        return "32-bit float";
    case EXR_PIXEL_UINT:
        return "32-bit";
    default:
        return "unknown";
    }
}

std::uint32_t littleEndian32(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}

std::uint64_t littleEndian64(const unsigned char* bytes)
{
    return std::uint64_t{littleEndian32(bytes)} | std::uint64_t{littleEndian32(bytes + 4)} << 32;
}

constexpr std::uint32_t MultiPartFlag = 0x1000;

// Where the chunk tables start: after the header, a list of attributes (name, type,
// size, value) ended by a zero byte, or after the headers of a multi-part file, ended by
// an empty one. 0 when they run past the end of the file. multiPart is set from the
// file's flags.
std::uint64_t tablesStart(FileWindow& file, bool& multiPart)
{
    unsigned char start[8];
    if (!file.read(0, start, sizeof start))
        return 0;
    multiPart = (littleEndian32(start + 4) & MultiPartFlag) != 0;
    std::uint64_t at = 8;
    char c = 0;
    // Skips a name ended by a zero byte; false when there is none.
    const auto skipName = [&] {
        for (int length = 0; length < 256; ++length) {
            if (!file.read(at++, &c, 1))
                return false;
            if (c == 0)
                return true;
        }
        return false;
    };
    // Skips one header, past its ending zero byte; false when it runs past the end.
    const auto skipHeader = [&] {
        while (file.read(at, &c, 1)) {
            if (c == 0) {
                ++at;
                return true;
            }
            unsigned char size[4];
            if (!skipName() || !skipName() || !file.read(at, size, 4))
                return false;
            at += 4;
            const std::uint32_t length = littleEndian32(size);
            if (length > 0x7fffffff || length > file.size() - at)
                return false;
            at += length;
        }
        return false;
    };
    if (!multiPart)
        return skipHeader() ? at : 0;
    while (file.read(at, &c, 1)) {
        if (c == 0)
            return at + 1;
        if (!skipHeader())
            return 0;
    }
    return 0;
}

const char* const cutShort = "some of its pixel data is missing (cut short?)";

// Why the pixel data of the file is not all there, or empty: every block of every part
// must lie after the tables, and the block furthest in, which a file cut short loses
// first whatever order its blocks were written in, must end within the file.
std::string missingData(exr_const_context_t exr, FileWindow& file, int parts)
{
    bool multiPart = false;
    const std::uint64_t start = tablesStart(file, multiPart);
    if (start == 0)
        return "its header runs past the end of the file";
    std::uint64_t tableBytes = 0;
    for (int part = 0; part < parts; ++part) {
        int32_t chunks = 0;
        if (exr_get_chunk_count(exr, part, &chunks) != EXR_ERR_SUCCESS || chunks <= 0)
            return "its header does not say how many blocks of pixels it has";
        tableBytes += static_cast<std::uint64_t>(chunks) * 8;
    }
    const std::uint64_t dataStart = start + tableBytes;
    std::uint64_t last = 0;
    int lastPart = 0;
    std::uint64_t at = start;
    for (int part = 0; part < parts; ++part) {
        int32_t chunks = 0;
        exr_get_chunk_count(exr, part, &chunks);
        for (int32_t c = 0; c < chunks; ++c, at += 8) {
            unsigned char entry[8];
            if (!file.read(at, entry, sizeof entry))
                return cutShort;
            const std::uint64_t offset = littleEndian64(entry);
            if (offset < dataStart) // 0: a block never written
                return cutShort;
            if (offset > last)
                std::tie(last, lastPart) = std::pair(offset, part);
        }
    }
    // The block's leader: its part in a multi-part file, its place (a scanline, or a
    // tile's four numbers), then its size, or a deep block's three sizes.
    exr_storage_t storage{};
    exr_get_storage(exr, lastPart, &storage);
    const bool tiled = storage == EXR_STORAGE_TILED || storage == EXR_STORAGE_DEEP_TILED;
    const bool deep = storage == EXR_STORAGE_DEEP_SCANLINE || storage == EXR_STORAGE_DEEP_TILED;
    const std::uint64_t place = (multiPart ? 4 : 0) + (tiled ? 16 : 4);
    unsigned char leader[48];
    const std::size_t leaderSize = static_cast<std::size_t>(place) + (deep ? 24 : 4);
    if (!file.read(last, leader, leaderSize))
        return cutShort;
    if (multiPart && littleEndian32(leader) != static_cast<std::uint32_t>(lastPart))
        return "a block of its pixels is not where its table says";
    std::uint64_t dataSize = 0;
    if (deep) {
        const std::uint64_t table = littleEndian64(leader + place), packed = littleEndian64(leader + place + 8);
        if (table > file.size() || packed > file.size())
            return cutShort;
        dataSize = table + packed;
    } else {
        dataSize = littleEndian32(leader + place);
    }
    if (dataSize > file.size() - last - leaderSize)
        return cutShort;
    return {};
}

ImageHeader describe(exr_const_context_t exr, FileWindow& file, ExrLayout* layout)
{
    exr_attr_box2i_t window{};
    const exr_attr_chlist_t* channels = nullptr;
    exr_storage_t storage{};
    int parts = 0;
    if (exr_get_count(exr, &parts) != EXR_ERR_SUCCESS || parts < 1 || exr_get_data_window(exr, 0, &window) != EXR_ERR_SUCCESS ||
        exr_get_channels(exr, 0, &channels) != EXR_ERR_SUCCESS || exr_get_storage(exr, 0, &storage) != EXR_ERR_SUCCESS ||
        !channels || channels->num_channels < 1)
        return damagedHeader("its header lacks the data window, the channels or the storage");
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    if (width < 1 || height < 1 || static_cast<std::uint64_t>(width) > MaxSide || static_cast<std::uint64_t>(height) > MaxSide)
        return damagedHeader(unrealSizeText(static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)),
                                            static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0))));
    ImageHeader header;
    header.state = ImageHeader::State::Read;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.channels = channels->num_channels;
    header.parts = parts;
    header.deep = storage == EXR_STORAGE_DEEP_SCANLINE || storage == EXR_STORAGE_DEEP_TILED;
    std::uint64_t pixelBytes = 0;
    for (int c = 0; c < channels->num_channels; ++c) {
        const std::string type = pixelTypeText(channels->entries[c].pixel_type);
        header.sampleType = c == 0 || header.sampleType == type ? type : "mixed";
        pixelBytes += channels->entries[c].pixel_type == EXR_PIXEL_HALF ? 2 : 4;
    }
    const bool tiled = storage == EXR_STORAGE_TILED || storage == EXR_STORAGE_DEEP_TILED;
    if (tiled) {
        int32_t levelsX = 1, levelsY = 1;
        uint32_t tileWidth = 0, tileHeight = 0;
        exr_tile_level_mode_t mode{};
        exr_tile_round_mode_t round{};
        if (exr_get_tile_levels(exr, 0, &levelsX, &levelsY) != EXR_ERR_SUCCESS ||
            exr_get_tile_descriptor(exr, 0, &tileWidth, &tileHeight, &mode, &round) != EXR_ERR_SUCCESS)
            return damagedHeader("its header lacks the description of its tiles");
        header.levels = mode == EXR_TILE_RIPMAP_LEVELS ? levelsX * levelsY : levelsX;
        if (layout) {
            layout->tileWidth = tileWidth;
            layout->tileHeight = tileHeight;
        }
    } else if (layout) {
        int32_t lines = 1;
        exr_get_scanlines_per_chunk(exr, 0, &lines);
        layout->linesPerChunk = static_cast<std::uint64_t>(std::max(lines, 1));
    }
    if (layout) {
        layout->tiled = tiled;
        layout->pixelBytes = pixelBytes;
    }
    if (const std::string missing = missingData(exr, file, parts); !missing.empty())
        return damagedHeader(missing);
    return header;
}

} // namespace

ImageHeader readExrHeader(FileWindow& file, const char* path, ExrLayout* layout)
{
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = ignoreError;
    init.user_data = &file;
    init.read_fn = readThroughWindow;
    init.size_fn = sizeOfWindow;
    exr_context_t exr = nullptr;
    ImageHeader header;
    if (const exr_result_t result = exr_start_read(&exr, path, &init); result != EXR_ERR_SUCCESS)
        header = damagedHeader(exr_get_default_error_message(result));
    else
        header = describe(exr, file, layout);
    exr_finish(&exr);
    return header;
}

} // namespace delivery
