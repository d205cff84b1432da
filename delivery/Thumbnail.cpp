#include "delivery/Thumbnail.h"

#include "delivery/ImageFileReader.h"
#include "delivery/LibraryErrors.h"
#include "delivery/ReadBudget.h"

#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTiledRgbaFile.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace delivery {

namespace {

// Picks every step-th pixel of rows of width × height RGBA pixels so that the result fits side.
class Reducer {
public:
    Reducer(int width, int height, int side)
        : m_width(width), m_height(height),
          m_step(static_cast<int>(std::max<std::int64_t>(1, (std::int64_t{std::max(width, height)} + side - 1) / side)))
    {
        m_thumbnail.width = static_cast<int>((std::int64_t{width} + m_step - 1) / m_step);
        m_thumbnail.height = static_cast<int>((std::int64_t{height} + m_step - 1) / m_step);
        m_thumbnail.rgba.resize(static_cast<std::size_t>(m_thumbnail.width) * static_cast<std::size_t>(m_thumbnail.height) * 4);
    }
    bool wants(int y) const { return y % m_step == 0 && y / m_step < m_thumbnail.height; }
    // Takes row y (RGBA, width pixels) when it is one the picture keeps.
    void row(int y, const unsigned char* rgba)
    {
        if (!wants(y))
            return;
        unsigned char* out = &m_thumbnail.rgba[static_cast<std::size_t>(y / m_step) * static_cast<std::size_t>(m_thumbnail.width) * 4];
        for (int x = 0; x < m_width; x += m_step, out += 4)
            std::memcpy(out, rgba + static_cast<std::size_t>(x) * 4, 4);
    }
    Thumbnail take() { return std::move(m_thumbnail); }
    int height() const { return m_height; }

private:
    int m_width;
    int m_height;
    // At least 1, and the same across and down, which keeps the proportions.
    int m_step;
    Thumbnail m_thumbnail;
};

// Why a level of width × height pixels decoded in buffers of bufferBytes cannot be
// shown within the budget, or empty.
std::string overBudget(std::uint64_t width, std::uint64_t height, std::uint64_t bufferBytes)
{
    if (width * height > MaxPicturePixels || bufferBytes > MaxBufferBytes)
        return tooLargeText(width, height);
    return {};
}

// As overBudget, for the frames libpng and libjpeg jump out of: the reason into reason.
bool withinBudget(std::uint64_t width, std::uint64_t height, std::uint64_t bufferBytes, char* reason, std::size_t size)
{
    if (width * height <= MaxPicturePixels && bufferBytes <= MaxBufferBytes)
        return true;
    std::snprintf(reason, size, "%s", tooLargeText(width, height).c_str());
    return false;
}

// Leaves rgba empty, which is how callers tell a failure from a picture.
Thumbnail failed(std::string problem)
{
    Thumbnail thumbnail;
    thumbnail.problem = std::move(problem);
    return thumbnail;
}

// Encodes one linear value with the sRGB curve, rounded to the nearest byte: 0.5 becomes about
// 0.735, so 188.
unsigned char srgb(float linear)
{
    // Written as a negation so that NaN, which compares false with everything, also gives 0 and
    // never reaches the cast.
    if (!(linear > 0.0f))
        return 0;
    if (linear >= 1.0f)
        return 255;
    const float value = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<unsigned char>(value * 255.0f + 0.5f);
}

// Converts one row of half-float pixels to bytes. out is reused from row to row, so after the
// first one the resize has nothing to allocate.
void rgbaRow(const Imf::Rgba* pixels, int width, std::vector<unsigned char>& out)
{
    out.resize(static_cast<std::size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
        const Imf::Rgba& p = pixels[x];
        out[static_cast<std::size_t>(x) * 4 + 0] = srgb(p.r);
        out[static_cast<std::size_t>(x) * 4 + 1] = srgb(p.g);
        out[static_cast<std::size_t>(x) * 4 + 2] = srgb(p.b);
        // Alpha is coverage, not light, so it is scaled without the sRGB curve: 0.5 becomes 128.
        // The copy turns the half into the float that std::clamp needs.
        const float a = p.a;
        out[static_cast<std::size_t>(x) * 4 + 3] = static_cast<unsigned char>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
}

Thumbnail exrThumbnail(const char* path, int side)
{
    // Checked first, and its sizes weighed before the C++ library, which sizes its
    // buffers by the header, opens the file.
    ExrLayout layout;
    if (const ImageHeader header = readExrHeader(path, &layout); header.state != ImageHeader::State::Read)
        return failed(header.problem);
    else if (header.deep)
        return failed("deep image: no picture");
    else if (!layout.tiled) {
        const std::uint64_t width = static_cast<std::uint64_t>(header.width), height = static_cast<std::uint64_t>(header.height);
        if (std::string over = overBudget(width, height, std::max(width * layout.linesPerChunk * layout.pixelBytes, width * sizeof(Imf::Rgba)));
            !over.empty())
            return failed(over);
    } else if (layout.tileWidth * layout.tileHeight > MaxBufferBytes / std::max<std::uint64_t>(layout.pixelBytes, sizeof(Imf::Rgba))) {
        return failed(tooLargeText(static_cast<std::uint64_t>(header.width), static_cast<std::uint64_t>(header.height)));
    }
    std::vector<unsigned char> row;
    if (layout.tiled) {
        Imf::TiledRgbaInputFile tiled(path);
        // The smallest level still at least side pixels a side; of RIP levels, those of
        // the same step across and down.
        int level = 0;
        const int levels = tiled.levelMode() == Imf::ONE_LEVEL ? 1 : std::min(tiled.numXLevels(), tiled.numYLevels());
        while (level + 1 < levels && std::max(tiled.levelWidth(level + 1), tiled.levelHeight(level + 1)) >= side)
            ++level;
        const int width = tiled.levelWidth(level), height = tiled.levelHeight(level);
        const int tileHeight = static_cast<int>(tiled.tileYSize());
        if (std::string over = overBudget(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                          static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(tileHeight) * sizeof(Imf::Rgba));
            !over.empty())
            return failed(over);
        const Imath::Box2i window = tiled.dataWindow();
        Reducer reducer(width, height, side);
        // One row of tiles at a time, so that a large level never lies in memory whole.
        std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(tileHeight));
        for (int tileRow = 0; tileRow < tiled.numYTiles(level); ++tileRow) {
            const int top = tileRow * tileHeight;
            const int rows = std::min(tileHeight, height - top);
            bool wanted = false;
            for (int y = top; y < top + rows && !wanted; ++y)
                wanted = reducer.wants(y);
            if (!wanted)
                continue;
            tiled.setFrameBuffer(pixels.data() - window.min.x - static_cast<std::ptrdiff_t>(window.min.y + top) * width, 1,
                                 static_cast<std::size_t>(width));
            tiled.readTiles(0, tiled.numXTiles(level) - 1, tileRow, tileRow, level, level);
            for (int y = top; y < top + rows; ++y) {
                rgbaRow(&pixels[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width)], width, row);
                reducer.row(y, row.data());
            }
        }
        return reducer.take();
    }
    Imf::RgbaInputFile file(path);
    const Imath::Box2i window = file.dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    Reducer reducer(width, height, side);
    std::vector<Imf::Rgba> line(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        if (!reducer.wants(y))
            continue;
        file.setFrameBuffer(line.data() - window.min.x - static_cast<std::ptrdiff_t>(window.min.y + y) * width, 1,
                            static_cast<std::size_t>(width));
        file.readPixels(window.min.y + y);
        rgbaRow(line.data(), width, row);
        reducer.row(y, row.data());
    }
    return reducer.take();
}

// Reads the picture of the current directory of tiff into reducer: strip by strip, or
// row of tiles by row of tiles, so that a large image never lies in memory whole.
// false with reason set when it cannot. rawTile, which must outlive tiff, may hold its tiles.
bool readTiffLevel(TIFF* tiff, std::uint32_t width, std::uint32_t height, Reducer& reducer, std::string& reason,
                   std::vector<unsigned char>& rawTile)
{
    if (std::string over = overBudget(width, height, std::uint64_t{width} * 4); !over.empty()) {
        reason = over;
        return false;
    }
    // The count pixels of line as RGBA into out. libtiff fills its rasters bottom row
    // first: row r of a strip or tile of n rows is raster row n - 1 - r.
    const auto convert = [](const std::uint32_t* line, std::uint32_t count, unsigned char* out) {
        for (std::uint32_t x = 0; x < count; ++x, out += 4) {
            out[0] = static_cast<unsigned char>(TIFFGetR(line[x]));
            out[1] = static_cast<unsigned char>(TIFFGetG(line[x]));
            out[2] = static_cast<unsigned char>(TIFFGetB(line[x]));
            out[3] = static_cast<unsigned char>(TIFFGetA(line[x]));
        }
    };
    const auto wantsAny = [&](std::uint32_t top, std::uint32_t count) {
        for (std::uint32_t y = top; y < top + count; ++y)
            if (reducer.wants(static_cast<int>(y)))
                return true;
        return false;
    };
    if (!TIFFIsTiled(tiff)) {
        std::uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
        if (std::string over = overBudget(width, height, std::max<std::uint64_t>(std::uint64_t{width} * rowsPerStrip * 4,
                                                                                  TIFFVStripSize64(tiff, rowsPerStrip)));
            !over.empty()) {
            reason = over;
            return false;
        }
        std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * rowsPerStrip);
        std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
        for (std::uint32_t top = 0; top < height; top += rowsPerStrip) {
            const std::uint32_t count = std::min(rowsPerStrip, height - top);
            if (!wantsAny(top, count))
                continue;
            if (!TIFFReadRGBAStrip(tiff, top, raster.data()))
                return false;
            for (std::uint32_t r = 0; r < count; ++r) {
                if (!reducer.wants(static_cast<int>(top + r)))
                    continue;
                convert(&raster[static_cast<std::size_t>(count - 1 - r) * width], width, row.data());
                reducer.row(static_cast<int>(top + r), row.data());
            }
        }
        return true;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    if (tileWidth == 0 || tileHeight == 0) {
        reason = "its tiles have no size";
        return false;
    }
    // A row of tiles, as RGBA rows of the level's width.
    if (std::string over = overBudget(width, height,
                                      std::max({std::uint64_t{tileWidth} * tileHeight * 4, std::uint64_t{width} * tileHeight * 4,
                                                static_cast<std::uint64_t>(TIFFTileSize64(tiff))}));
        !over.empty()) {
        reason = over;
        return false;
    }
    // libtiff 4.5 refuses an uncompressed tile read into its own buffer, which it rounds
    // up to a KiB, unless the tile's size is a whole KiB; in a buffer of the tile's size
    // exactly it reads them.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_NONE) {
        rawTile.resize(static_cast<std::size_t>(TIFFTileSize64(tiff)));
        TIFFReadBufferSetup(tiff, rawTile.data(), static_cast<tmsize_t>(rawTile.size()));
    }
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(tileWidth) * tileHeight);
    std::vector<std::vector<unsigned char>> rows(tileHeight);
    for (std::uint32_t top = 0; top < height; top += tileHeight) {
        const std::uint32_t count = std::min(tileHeight, height - top);
        if (!wantsAny(top, count))
            continue;
        for (std::uint32_t r = 0; r < count; ++r)
            rows[r].assign(static_cast<std::size_t>(width) * 4, 0);
        for (std::uint32_t left = 0; left < width; left += tileWidth) {
            if (!TIFFReadRGBATile(tiff, left, top, raster.data()))
                return false;
            const std::uint32_t columns = std::min(tileWidth, width - left);
            for (std::uint32_t r = 0; r < count; ++r) {
                if (reducer.wants(static_cast<int>(top + r)))
                    convert(&raster[static_cast<std::size_t>(tileHeight - 1 - r) * tileWidth], columns,
                            rows[r].data() + static_cast<std::size_t>(left) * 4);
            }
        }
        for (std::uint32_t r = 0; r < count; ++r)
            reducer.row(static_cast<int>(top + r), rows[r].data());
    }
    return true;
}

Thumbnail tiffThumbnail(const char* path, int side)
{
    if (const ImageHeader header = readTiffHeader(path); header.state != ImageHeader::State::Read)
        return failed(header.problem);
    std::string reason;
    std::vector<unsigned char> rawTile; // outlives tiff
    TIFF* tiff = openTiffQuietly(path, reason);
    if (!tiff)
        return failed(reason);
    // The smallest level at least side pixels wide, as .tx files hold them.
    tdir_t chosen = 0;
    for (tdir_t directory = 0;; ++directory) {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        if (std::max(width, height) >= static_cast<std::uint32_t>(side) || directory == 0)
            chosen = directory;
        if (!TIFFReadDirectory(tiff))
            break;
    }
    Thumbnail thumbnail;
    std::uint32_t width = 0, height = 0;
    if (TIFFSetDirectory(tiff, chosen) && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) &&
        width > 0 && height > 0 && width <= MaxSide && height <= MaxSide) {
        Reducer reducer(static_cast<int>(width), static_cast<int>(height), side);
        if (readTiffLevel(tiff, width, height, reducer, reason, rawTile))
            thumbnail = reducer.take();
    }
    TIFFClose(tiff);
    if (thumbnail.rgba.empty())
        return failed(reason.empty() ? "its pixels cannot be shown" : reason);
    return thumbnail;
}

// Decodes into reducer's rows; row is a buffer the caller owns. No object with a
// destructor lives in this frame, which an error jumps out of: the reason of an image
// beyond the budget is written into context, as libpng's are.
bool pngRows(std::FILE* file, PngContext& context, int side, Reducer*& reducer, unsigned char*& row)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    // Rows of 16-bit RGBA as libpng reads them before they are stripped to 8 bits.
    if (!withinBudget(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), static_cast<std::uint64_t>(width) * 8,
                      context.reason, sizeof context.reason)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    reducer = new Reducer(width, height, side);
    row = new unsigned char[static_cast<std::size_t>(width) * 4];
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            if (pass + 1 == passes)
                reducer->row(y, row);
        }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Thumbnail pngThumbnail(const char* path, int side)
{
    if (const ImageHeader header = readPngHeader(path); header.state != ImageHeader::State::Read)
        return failed(header.problem);
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return failed(std::strerror(errno));
    PngContext context;
    Reducer* reducer = nullptr;
    unsigned char* row = nullptr;
    const bool read = pngRows(file, context, side, reducer, row);
    std::fclose(file);
    delete[] row;
    // Takes over the reducer after a failure too, when it may be half filled or null.
    std::unique_ptr<Reducer> owned(reducer);
    if (!read || !owned)
        return failed(context.reason[0] ? context.reason : "its pixels cannot be shown");
    return owned->take();
}

// As pngRows, for JPEG: decoded at the smallest scale libjpeg offers that still fills side.
bool jpegRows(std::FILE* file, JpegErrors& errors, int side, Reducer*& reducer, unsigned char*& row, unsigned char*& line)
{
    jpeg_decompress_struct jpeg{};
    useJpegErrors(jpeg, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_create_decompress(&jpeg);
    // What libjpeg may take beyond that (a progressive file's coefficients) ends the
    // decode with an error instead.
    jpeg.mem->max_memory_to_use = static_cast<long>(MaxDecoderBytes);
    jpeg_stdio_src(&jpeg, file);
    jpeg_read_header(&jpeg, TRUE);
    jpeg.out_color_space = JCS_RGB;
    jpeg.scale_num = 1;
    jpeg.scale_denom = 1;
    while (jpeg.scale_denom < 8 && std::max(jpeg.image_width, jpeg.image_height) / (jpeg.scale_denom * 2) >= static_cast<unsigned>(side))
        jpeg.scale_denom *= 2;
    jpeg_calc_output_dimensions(&jpeg);
    // A progressive file's coefficients, 2 bytes a sample at most, are held whole.
    const std::uint64_t coefficients = jpeg.progressive_mode ? std::uint64_t{jpeg.image_width} * jpeg.image_height * 2 *
                                                                   static_cast<std::uint64_t>(std::max(jpeg.num_components, 1))
                                                             : 0;
    if (coefficients > MaxDecoderBytes ||
        !withinBudget(jpeg.output_width, jpeg.output_height, std::uint64_t{jpeg.output_width} * 4, errors.reason, sizeof errors.reason)) {
        if (coefficients > MaxDecoderBytes)
            std::snprintf(errors.reason, sizeof errors.reason, "%s", tooLargeText(jpeg.image_width, jpeg.image_height).c_str());
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_start_decompress(&jpeg);
    const int width = static_cast<int>(jpeg.output_width);
    const int height = static_cast<int>(jpeg.output_height);
    reducer = new Reducer(width, height, side);
    row = new unsigned char[static_cast<std::size_t>(width) * 4];
    line = new unsigned char[static_cast<std::size_t>(width) * 3];
    while (jpeg.output_scanline < jpeg.output_height) {
        const int y = static_cast<int>(jpeg.output_scanline);
        JSAMPROW rows[] = {line};
        jpeg_read_scanlines(&jpeg, rows, 1);
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + x * 4, line + x * 3, 3);
            row[x * 4 + 3] = 0xff;
        }
        reducer->row(y, row);
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return true;
}

Thumbnail jpegThumbnail(const char* path, int side)
{
    if (const ImageHeader header = readJpegHeader(path); header.state != ImageHeader::State::Read)
        return failed(header.problem);
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return failed(std::strerror(errno));
    // Lives here and not in jpegRows, so that the reason can still be read after the jump.
    JpegErrors errors;
    Reducer* reducer = nullptr;
    unsigned char* row = nullptr;
    unsigned char* line = nullptr;
    const bool read = jpegRows(file, errors, side, reducer, row, line);
    std::fclose(file);
    delete[] row;
    delete[] line;
    std::unique_ptr<Reducer> owned(reducer);
    if (!read || !owned)
        return failed(errors.reason[0] ? errors.reason : "its pixels cannot be shown");
    return owned->take();
}

} // namespace

Thumbnail readThumbnail(const std::string& path, const std::string& extension, int side) noexcept
{
    side = std::max(side, 1);
    // A library's failure, or memory refused, is a picture not made, never an exception.
    try {
        switch (formatOfExtension(extension)) {
        case ImageFormat::Exr:
            return exrThumbnail(path.c_str(), side);
        case ImageFormat::Tiff:
            return tiffThumbnail(path.c_str(), side);
        case ImageFormat::Png:
            return pngThumbnail(path.c_str(), side);
        case ImageFormat::Jpeg:
            return jpegThumbnail(path.c_str(), side);
        case ImageFormat::None:
            break;
        }
        return failed("no picture of this format");
    } catch (const std::bad_alloc&) {
        return Thumbnail{0, 0, {}, "out of memory"};
    } catch (const std::exception& error) {
        return Thumbnail{0, 0, {}, error.what()};
    } catch (...) {
        return Thumbnail{0, 0, {}, "its pixels cannot be shown"};
    }
}

} // namespace delivery
