#include "delivery/ImageFileReader.h"

#include <openexr.h>

#include <sys/stat.h>

namespace delivery {

namespace {

// OpenEXR prints its errors unless the context has a handler of its own.
void ignoreError(exr_const_context_t, exr_result_t, const char*)
{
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

// The place of the part's last block of pixels: the last scanline's, or the last tile
// of the smallest level. Files are written in increasing order, so a file cut short
// loses that one first.
exr_result_t lastChunk(exr_const_context_t exr, const exr_attr_box2i_t& window, bool tiled, exr_chunk_info_t& chunk)
{
    if (!tiled)
        return exr_read_scanline_chunk_info(exr, 0, window.max.y, &chunk);
    int32_t levelsX = 0, levelsY = 0, levelWidth = 0, levelHeight = 0, tileWidth = 0, tileHeight = 0;
    if (exr_result_t result = exr_get_tile_levels(exr, 0, &levelsX, &levelsY); result != EXR_ERR_SUCCESS)
        return result;
    const int levelX = levelsX - 1, levelY = levelsY - 1;
    if (exr_result_t result = exr_get_level_sizes(exr, 0, levelX, levelY, &levelWidth, &levelHeight); result != EXR_ERR_SUCCESS)
        return result;
    if (exr_result_t result = exr_get_tile_sizes(exr, 0, levelX, levelY, &tileWidth, &tileHeight); result != EXR_ERR_SUCCESS)
        return result;
    if (tileWidth <= 0 || tileHeight <= 0)
        return EXR_ERR_INVALID_ATTR;
    return exr_read_tile_chunk_info(exr, 0, (levelWidth - 1) / tileWidth, (levelHeight - 1) / tileHeight, levelX, levelY, &chunk);
}

ImageHeader describe(exr_const_context_t exr, const char* path)
{
    exr_attr_box2i_t window{};
    const exr_attr_chlist_t* channels = nullptr;
    exr_storage_t storage{};
    if (exr_get_data_window(exr, 0, &window) != EXR_ERR_SUCCESS || exr_get_channels(exr, 0, &channels) != EXR_ERR_SUCCESS ||
        exr_get_storage(exr, 0, &storage) != EXR_ERR_SUCCESS || !channels)
        return damagedHeader("its header lacks the data window, the channels or the storage");
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        return damagedHeader("it holds deep data, not an image");
    ImageHeader header;
    header.state = ImageHeader::State::Read;
    header.width = window.max.x - window.min.x + 1;
    header.height = window.max.y - window.min.y + 1;
    header.channels = channels->num_channels;
    for (int c = 0; c < channels->num_channels; ++c) {
        const std::string type = pixelTypeText(channels->entries[c].pixel_type);
        header.sampleType = c == 0 || header.sampleType == type ? type : "mixed";
    }
    exr_get_count(exr, &header.parts);
    const bool tiled = storage == EXR_STORAGE_TILED;
    if (tiled) {
        int32_t levelsX = 1;
        exr_get_tile_levels(exr, 0, &levelsX, nullptr);
        header.levels = levelsX;
    }

    exr_chunk_info_t chunk{};
    struct stat status {};
    if (const exr_result_t result = lastChunk(exr, window, tiled, chunk); result != EXR_ERR_SUCCESS)
        return damagedHeader(std::string("its last block of pixels does not read: ") + exr_get_default_error_message(result));
    if (::stat(path, &status) != 0 || chunk.data_offset > static_cast<std::uint64_t>(status.st_size) ||
        chunk.packed_size > static_cast<std::uint64_t>(status.st_size) - chunk.data_offset)
        return damagedHeader("some of its pixel data is missing (cut short?)");
    return header;
}

} // namespace

ImageHeader readExrHeader(const char* path)
{
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = ignoreError;
    exr_context_t exr = nullptr;
    if (const exr_result_t result = exr_start_read(&exr, path, &init); result != EXR_ERR_SUCCESS) {
        exr_finish(&exr);
        return damagedHeader(exr_get_default_error_message(result));
    }
    ImageHeader header = describe(exr, path);
    exr_finish(&exr);
    return header;
}

} // namespace delivery
