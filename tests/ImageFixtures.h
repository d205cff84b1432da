/*
 * Writes small EXR, TIFF, PNG and JPEG files whose pixels come from one computed pattern, and cuts
 * files short to make damaged ones. The writers take their values from sample(), so a test can
 * work out what a pixel should hold; JPEG is lossy and gives it back only roughly. Each writer has
 * closed its file by the time it returns, so the file can be read or passed to cutShort or
 * cutToShare at once.
 */
#pragma once

// Small real image files for the tests, written with the libraries the check reads them with.

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

// A pattern of value at (x, y) in channel c, 8 bits.
inline unsigned char sample(int x, int y, int c)
{
    // The sum wraps at 256: sample(10, 20, 1) is 70 + 260 + 61 = 391, which gives 135. The step of
    // 61 makes the first four channels differ at every pixel, so swapped channels show.
    return static_cast<unsigned char>((x * 7 + y * 13 + c * 61) & 0xff);
}

// A scanline EXR of half (or float) channels named R, G, B, A, ... (the first channels of).
inline void writeExr(const std::string& path, int width, int height, int channels = 3, bool floats = false)
{
    // There are four names, so channels may be 4 at most.
    static const char* names[] = {"R", "G", "B", "A"};
    Imf::Header header(width, height);
    const Imf::PixelType type = floats ? Imf::FLOAT : Imf::HALF;
    for (int c = 0; c < channels; ++c)
        header.channels().insert(names[c], Imf::Channel(type));
    // Planes of both types are filled, and the slices below point into those of the type chosen;
    // they have to stay alive until writePixels has read them.
    std::vector<std::vector<float>> floatPlanes(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(width * height)));
    std::vector<std::vector<half>> halfPlanes(static_cast<std::size_t>(channels), std::vector<half>(static_cast<std::size_t>(width * height)));
    Imf::FrameBuffer buffer;
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Brings 0 to 255 into the range 0 to 1: a sample of 135 is stored as about 0.529.
                floatPlanes[c][static_cast<std::size_t>(y * width + x)] = sample(x, y, c) / 255.0f;
                halfPlanes[c][static_cast<std::size_t>(y * width + x)] = sample(x, y, c) / 255.0f;
            }
        char* base = floats ? reinterpret_cast<char*>(floatPlanes[c].data()) : reinterpret_cast<char*>(halfPlanes[c].data());
        const std::size_t size = floats ? sizeof(float) : sizeof(half);
        // The strides are in bytes: for half values in an image 64 wide, 2 from pixel to pixel and
        // 128 from row to row. The header's window starts at (0, 0), so the base needs no offset.
        buffer.insert(names[c], Imf::Slice(type, base, size, size * static_cast<std::size_t>(width)));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(buffer);
    file.writePixels(height);
}

// A tiled EXR of half RGB with MIP levels down to 1 × 1, as renderers prefer them.
inline void writeTiledExr(const std::string& path, int width, int height, int tileSize = 16)
{
    Imf::Header header(width, height);
    for (const char* name : {"R", "G", "B"})
        header.channels().insert(name, Imf::Channel(Imf::HALF));
    // Levels are halved and rounded down by default: 64 × 32 gives seven, from 64 × 32 through 2 ×
    // 1 to 1 × 1.
    header.setTileDescription(Imf::TileDescription(static_cast<unsigned>(tileSize), static_cast<unsigned>(tileSize), Imf::MIPMAP_LEVELS));
    Imf::TiledOutputFile file(path.c_str(), header);
    for (int level = 0; level < file.numLevels(); ++level) {
        const int w = file.levelWidth(level), h = file.levelHeight(level);
        // One plane serves all three channels, so the image is grey. Each level draws the pattern
        // afresh at its own size and is not a reduction of the level above.
        std::vector<half> plane(static_cast<std::size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                plane[static_cast<std::size_t>(y * w + x)] = sample(x, y, 0) / 255.0f;
        Imf::FrameBuffer buffer;
        for (const char* name : {"R", "G", "B"})
            buffer.insert(name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(plane.data()), sizeof(half), sizeof(half) * static_cast<std::size_t>(w)));
        file.setFrameBuffer(buffer);
        // The tile ranges include their last index: 64 pixels in tiles of 16 are tiles 0 to 3.
        file.writeTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
    }
}

// An 8- or 16-bit TIFF of channels samples a pixel; with mipLevels > 1 each further
// level is another directory of half the size, as a .tx file holds them.
inline void writeTiff(const std::string& path, int width, int height, int channels = 3, int bits = 8, int mipLevels = 1,
                      int rowsPerStrip = 1)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write " + path);
    for (int level = 0; level < mipLevels; ++level) {
        // The floor of 1 keeps a narrow image valid once the shift reaches 0: 64 × 16 at level 5
        // is 2 × 1.
        const int w = std::max(1, width >> level);
        const int h = std::max(1, height >> level);
        // Every level is a directory of its own that starts without tags, so all of them are set
        // again, and before the first scanline.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        if (level > 0)
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        // Counted in bytes: 64 pixels of 3 channels at 16 bits take 384.
        std::vector<unsigned char> row(static_cast<std::size_t>(w * channels * bits / 8));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    if (bits == 16) {
                        // 257 spreads 8 bits over the full 16: 255 becomes 65535, and 135 (0x87)
                        // becomes 34695 (0x8787).
                        const std::uint16_t value = static_cast<std::uint16_t>(sample(x, y, c) * 257);
                        // The row is a byte buffer, so the value is copied in, in the machine's
                        // byte order, which libtiff expects of scanlines.
                        std::memcpy(&row[static_cast<std::size_t>((x * channels + c) * 2)], &value, 2);
                    } else {
                        row[static_cast<std::size_t>(x * channels + c)] = sample(x, y, c);
                    }
                }
            TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        // Closes this level's directory; the tags set next go into a new one.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

// An 8-bit PNG of 1 to 4 channels (grey, grey+alpha, RGB, RGBA).
inline void writePng(const std::string& path, int width, int height, int channels = 3)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    // With no handlers given, an error goes to libpng's default handler, which does not return
    // here.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Indexed by channels - 1, so channels has to be 1 to 4.
    static const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, types[channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<std::size_t>(width * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[static_cast<std::size_t>(x * channels + c)] = sample(x, y, c);
        png_write_row(png, row.data());
    }
    // Writes the closing chunk, so it has to come before the file is closed; libpng leaves closing
    // to the caller.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A baseline JPEG of 1 (grey) or 3 (colour) components.
inline void writeJpeg(const std::string& path, int width, int height, int channels = 3)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors;
    // The error handler is set before the compressor is created, since creating it can already
    // report an error. The standard handler ends the process on a fatal one.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = channels;
    // Has to agree with input_components and be set before jpeg_set_defaults, which picks the
    // file's colour space from it.
    jpeg.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[static_cast<std::size_t>(x * channels + c)] = sample(x, y, c);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    // Writes out what is still buffered and the end marker, so it comes before destroy and fclose.
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::fclose(file);
}

// Cuts the file at path to keep bytes of it.
inline void cutShort(const std::string& path, std::uintmax_t keep)
{
    // A keep beyond the file's size lengthens it with zero bytes instead; a failure throws
    // std::filesystem::filesystem_error.
    std::filesystem::resize_file(path, keep);
}

// Cuts the file at path to the given share of its size.
inline void cutToShare(const std::string& path, double share)
{
    // The product is rounded down: half of 1001 bytes keeps 500.
    cutShort(path, static_cast<std::uintmax_t>(static_cast<double>(std::filesystem::file_size(path)) * share));
}

} // namespace fixtures
