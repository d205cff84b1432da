#pragma once

// Small real image files for the tests, written with the libraries the check reads them with.

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineOutputFile.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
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

// A scanline EXR of half (or float) channels named R, G, B, A, ... (the first channels of),
// its lines written in lineOrder; with linesWritten, only that many of them, as a writer
// that stopped half way leaves a file.
inline void writeExr(const std::string& path, int width, int height, int channels = 3, bool floats = false,
                     Imf::LineOrder lineOrder = Imf::INCREASING_Y, int linesWritten = -1)
{
    static const char* names[] = {"R", "G", "B", "A"};
    Imf::Header header(width, height);
    header.lineOrder() = lineOrder;
    const Imf::PixelType type = floats ? Imf::FLOAT : Imf::HALF;
    for (int c = 0; c < channels; ++c)
        header.channels().insert(names[c], Imf::Channel(type));
    std::vector<std::vector<float>> floatPlanes(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(width * height)));
    std::vector<std::vector<half>> halfPlanes(static_cast<std::size_t>(channels), std::vector<half>(static_cast<std::size_t>(width * height)));
    Imf::FrameBuffer buffer;
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                floatPlanes[c][static_cast<std::size_t>(y * width + x)] = sample(x, y, c) / 255.0f;
                halfPlanes[c][static_cast<std::size_t>(y * width + x)] = sample(x, y, c) / 255.0f;
            }
        char* base = floats ? reinterpret_cast<char*>(floatPlanes[c].data()) : reinterpret_cast<char*>(halfPlanes[c].data());
        const std::size_t size = floats ? sizeof(float) : sizeof(half);
        buffer.insert(names[c], Imf::Slice(type, base, size, size * static_cast<std::size_t>(width)));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(buffer);
    file.writePixels(linesWritten < 0 ? height : linesWritten);
}

// A tiled EXR of half RGB with MIP levels down to 1 × 1, as renderers prefer them (or
// with one level, or RIP levels: each width with each height), its tiles in lineOrder.
inline void writeTiledExr(const std::string& path, int width, int height, int tileSize = 16,
                          Imf::LevelMode levels = Imf::MIPMAP_LEVELS, Imf::LineOrder lineOrder = Imf::INCREASING_Y)
{
    Imf::Header header(width, height);
    header.lineOrder() = lineOrder;
    for (const char* name : {"R", "G", "B"})
        header.channels().insert(name, Imf::Channel(Imf::HALF));
    header.setTileDescription(Imf::TileDescription(static_cast<unsigned>(tileSize), static_cast<unsigned>(tileSize), levels));
    Imf::TiledOutputFile file(path.c_str(), header);
    for (int levelY = 0; levelY < file.numYLevels(); ++levelY)
        for (int levelX = 0; levelX < file.numXLevels(); ++levelX) {
            if (levels != Imf::RIPMAP_LEVELS && levelX != levelY)
                continue;
            const int w = file.levelWidth(levelX), h = file.levelHeight(levelY);
            std::vector<half> plane(static_cast<std::size_t>(w * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    plane[static_cast<std::size_t>(y * w + x)] = sample(x, y, 0) / 255.0f;
            Imf::FrameBuffer buffer;
            for (const char* name : {"R", "G", "B"})
                buffer.insert(name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(plane.data()), sizeof(half), sizeof(half) * static_cast<std::size_t>(w)));
            file.setFrameBuffer(buffer);
            file.writeTiles(0, file.numXTiles(levelX) - 1, 0, file.numYTiles(levelY) - 1, levelX, levelY);
        }
}

// A deep scanline EXR of one float channel Z, with one to three samples a pixel.
inline void writeDeepExr(const std::string& path, int width, int height)
{
    Imf::Header header(width, height);
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    header.setType(Imf::DEEPSCANLINE);
    header.compression() = Imf::ZIPS_COMPRESSION;
    std::vector<unsigned> counts(static_cast<std::size_t>(width * height));
    std::vector<float> values(static_cast<std::size_t>(width * height) * 3);
    std::vector<float*> pointers(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = 1 + static_cast<unsigned>(i % 3);
        pointers[i] = &values[i * 3];
        for (unsigned s = 0; s < 3; ++s)
            values[i * 3 + s] = static_cast<float>(i + s);
    }
    Imf::DeepScanLineOutputFile file(path.c_str(), header);
    Imf::DeepFrameBuffer buffer;
    buffer.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char*>(counts.data()), sizeof(unsigned),
                                             sizeof(unsigned) * static_cast<std::size_t>(width)));
    buffer.insert("Z", Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char*>(pointers.data()), sizeof(float*),
                                      sizeof(float*) * static_cast<std::size_t>(width), sizeof(float)));
    file.setFrameBuffer(buffer);
    file.writePixels(height);
}

// A multi-part EXR of parts scanline parts of half RGB, each width × height.
inline void writeMultiPartExr(const std::string& path, int width, int height, int parts)
{
    std::vector<Imf::Header> headers;
    for (int p = 0; p < parts; ++p) {
        Imf::Header header(width, height);
        for (const char* name : {"R", "G", "B"})
            header.channels().insert(name, Imf::Channel(Imf::HALF));
        header.setName("part" + std::to_string(p));
        header.setType(Imf::SCANLINEIMAGE);
        headers.push_back(header);
    }
    Imf::MultiPartOutputFile file(path.c_str(), headers.data(), parts);
    std::vector<half> plane(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[static_cast<std::size_t>(y * width + x)] = sample(x, y, 0) / 255.0f;
    for (int p = 0; p < parts; ++p) {
        Imf::OutputPart part(file, p);
        Imf::FrameBuffer buffer;
        for (const char* name : {"R", "G", "B"})
            buffer.insert(name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(plane.data()), sizeof(half), sizeof(half) * static_cast<std::size_t>(width)));
        part.setFrameBuffer(buffer);
        part.writePixels(height);
    }
}

// An 8- or 16-bit TIFF of channels samples a pixel; with mipLevels > 1 each further
// level is another directory of half the size, as a .tx file holds them. Its pixels lie
// in strips of rowsPerStrip rows, or in tiles of tileSize a side; with directoriesFirst
// every directory comes before all the pixel data, as cloud-optimised files have them,
// so that a file cut in its pixels still has all of its directories.
inline void writeTiff(const std::string& path, int width, int height, int channels = 3, int bits = 8, int mipLevels = 1,
                      int rowsPerStrip = 1, int tileSize = 0, bool directoriesFirst = false)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write " + path);
    const auto levelWidth = [&](int level) { return std::max(1, width >> level); };
    const auto levelHeight = [&](int level) { return std::max(1, height >> level); };
    const auto setFields = [&](int level) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, levelWidth(level));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, levelHeight(level));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (channels == 2 || channels == 4) {
            const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (tileSize > 0) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSize);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSize);
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        }
        if (level > 0)
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    };
    const auto writePixels = [&](int level) {
        const int w = levelWidth(level), h = levelHeight(level);
        const std::size_t pixelBytes = static_cast<std::size_t>(channels * bits / 8);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * pixelBytes);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    unsigned char* at = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * pixelBytes +
                                                static_cast<std::size_t>(c * bits / 8)];
                    if (bits == 16) {
                        const std::uint16_t value = static_cast<std::uint16_t>(sample(x, y, c) * 257);
                        std::memcpy(at, &value, 2);
                    } else {
                        *at = sample(x, y, c);
                    }
                }
        if (tileSize > 0) {
            std::vector<unsigned char> tile(static_cast<std::size_t>(tileSize * tileSize) * pixelBytes);
            for (int top = 0; top < h; top += tileSize)
                for (int left = 0; left < w; left += tileSize) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = top; y < std::min(h, top + tileSize); ++y)
                        std::memcpy(&tile[static_cast<std::size_t>((y - top) * tileSize) * pixelBytes],
                                    &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(left)) * pixelBytes],
                                    static_cast<std::size_t>(std::min(tileSize, w - left)) * pixelBytes);
                    TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), 0, 0);
                }
        } else {
            for (int top = 0, strip = 0; top < h; top += rowsPerStrip, ++strip)
                TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(strip),
                                      &pixels[static_cast<std::size_t>(top) * static_cast<std::size_t>(w) * pixelBytes],
                                      static_cast<tmsize_t>(static_cast<std::size_t>(std::min(rowsPerStrip, h - top)) * static_cast<std::size_t>(w) * pixelBytes));
        }
    };
    if (directoriesFirst) {
        for (int level = 0; level < mipLevels; ++level) {
            setFields(level);
            TIFFDeferStrileArrayWriting(tiff);
            TIFFWriteCheck(tiff, tileSize > 0, "writeTiff");
            TIFFWriteDirectory(tiff);
        }
        for (int level = 0; level < mipLevels; ++level) {
            TIFFSetDirectory(tiff, static_cast<tdir_t>(level));
            writePixels(level);
            TIFFForceStrileArrayWriting(tiff);
        }
    } else {
        for (int level = 0; level < mipLevels; ++level) {
            setFields(level);
            writePixels(level);
            TIFFWriteDirectory(tiff);
        }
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

// A PNG of few colours as image tools write them: a palette of four colours (with a
// transparency chunk when transparent) at 2 bits a pixel, or grey at 1 bit a pixel.
enum class FewColours { Palette, TransparentPalette, OneBitGrey };
inline void writeFewColoursPng(const std::string& path, int width, int height, FewColours kind)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    const bool grey = kind == FewColours::OneBitGrey;
    const int bits = grey ? 1 : 2;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_byte alphas[4] = {0, 128, 255, 255};
    if (!grey)
        png_set_PLTE(png, info, colours, 4);
    if (kind == FewColours::TransparentPalette)
        png_set_tRNS(png, info, alphas, 4, nullptr);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<std::size_t>((width * bits + 7) / 8));
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            const int value = (x + y) % (1 << bits);
            row[static_cast<std::size_t>(x * bits / 8)] |= static_cast<unsigned char>(value << (8 - bits - (x * bits) % 8));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A baseline (or progressive) JPEG of 1 (grey) or 3 (colour) components.
inline void writeJpeg(const std::string& path, int width, int height, int channels = 3, bool progressive = false)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = channels;
    jpeg.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&jpeg);
    if (progressive)
        jpeg_simple_progression(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[static_cast<std::size_t>(x * channels + c)] = sample(x, y, c);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::fclose(file);
}

// A TIFF of 8-bit RGB (or channels of bits) whose header claims width × height pixels in
// one strip (or in strips), with only a few bytes of each strip in the file (stored
// with compression, or without): a file made to make a reader ask for all of a strip's
// memory at once.
inline void writeHostileTiff(const std::string& path, std::uint32_t width, std::uint32_t height, bool compressed,
                             std::uint32_t strips = 1, int channels = 3, int bits = 8)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write " + path);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (channels == 4) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, (height + strips - 1) / strips);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compressed ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    unsigned char bytes[16] = {0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14, 0x0c, 0x77, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (std::uint32_t strip = 0; strip < strips; ++strip)
        TIFFWriteRawStrip(tiff, strip, bytes, sizeof bytes);
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
}

// Adds bytes to the end of the file at path.
inline void append(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        throw std::runtime_error("cannot append to " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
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
