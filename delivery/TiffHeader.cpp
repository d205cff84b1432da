/*
 * Reads what a TIFF's directories say about the image, without decoding a pixel, and checks that
 * the pixel data they point to is there. The first directory gives the sizes, channels and sample
 * type; the further ones are walked only to be checked and counted as levels. A problem on the way
 * gives a damaged header with its reason in place of the one read. Once the file is open, every
 * outcome runs down to the one TIFFClose.
 */
#include "delivery/ImageFileReader.h"
#include "delivery/LibraryErrors.h"
#include "delivery/ReadBudget.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace delivery {

namespace {

// Unsigned samples, and formats without a case of their own, show the bare size: 16 bits unsigned
// is "16-bit", 32 bits IEEE "32-bit float".
std::string sampleTypeText(unsigned bits, unsigned format)
{
    const std::string size = std::to_string(bits) + "-bit";
    switch (format) {
    case SAMPLEFORMAT_IEEEFP:
        return size + " float";
    case SAMPLEFORMAT_INT:
        return size + " signed";
    default:
        return size;
    }
}

// Whether each strip or tile of the current directory lies within a file of size bytes,
// and, when stored without compression, holds all of its rows.
bool dataWithin(TIFF* tiff, std::uint64_t size)
{
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // Both arrays stay libtiff's, part of the current directory: they are not freed here and must
    // not be used after the next TIFFReadDirectory.
    std::uint64_t* offsets = nullptr;
    std::uint64_t* byteCounts = nullptr;
    if (count == 0 || !TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &byteCounts) || !offsets || !byteCounts)
        return false;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    std::uint32_t height = 0, rowsPerStrip = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The tag's default is the largest 32-bit value, meaning one strip for the whole image, so it
    // is cut to the height; the lower bound keeps the division below from dividing by zero.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, std::max<std::uint32_t>(height, 1));
    const std::uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    // Without compression every tile is whole, and every strip but the last of a plane,
    // which holds the rows left.
    const bool raw = compression == COMPRESSION_NONE;
    const std::uint64_t whole = !raw ? 0 : tiled ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rowsPerStrip);
    // With 100 rows in strips of 32, stripsPerPlane is 131 / 32 = 4 and the last strip need hold
    // only 100 - 96 = 4 rows.
    const std::uint64_t last = !raw || tiled || stripsPerPlane == 0 ? whole
                                                                   : TIFFVStripSize64(tiff, height - (stripsPerPlane - 1) * rowsPerStrip);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Subtracting, after the offset is known to be within size, avoids a sum of two values
        // from the file that could wrap around.
        if (offsets[i] > size || byteCounts[i] > size - offsets[i])
            return false;
    }
    if (!raw)
        return true;
    // Separate planes list their strips one plane after another, so the count restarts at each:
    // with 4 strips a plane, strips 3, 7 and 11 are the short ones.
    for (std::uint32_t i = 0, inPlane = 1; i < count; ++i, ++inPlane) {
        const bool lastOfPlane = !tiled && inPlane == stripsPerPlane;
        if (byteCounts[i] < (lastOfPlane ? last : whole))
            return false;
        if (lastOfPlane)
            inPlane = 0;
    }
    return true;
}

// libtiff's reason without the path it starts with: the caller shows the file.
std::string withoutPath(std::string reason, const char* path)
{
    const std::string start = std::string(path) + ": ";
    if (reason.compare(0, start.size(), start) == 0)
        reason.erase(0, start.size());
    return reason;
}

} // namespace

ImageHeader readTiffHeader(FileWindow& file, const char* path)
{
    std::string reason;
    const std::uint64_t size = file.size();
    TIFF* tiff = openTiffQuietly(file, path, reason);
    if (!tiff)
        return damagedHeader(reason.empty() ? "not a readable TIFF file" : withoutPath(reason, path));

    ImageHeader header;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
        header = damagedHeader("it has no image size");
    } else if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) {
        // Checked before the sides are cast to int below.
        header = damagedHeader(unrealSizeText(width, height));
    } else if (!dataWithin(tiff, size)) {
        header = damagedHeader("some of its pixel data is missing (cut short?)");
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
        header.state = ImageHeader::State::Read;
        header.width = static_cast<int>(width);
        header.height = static_cast<int>(height);
        header.channels = samples;
        header.sampleType = sampleTypeText(bits, format);
        // A .tx file holds its smaller levels as further directories: each must read,
        // with its pixel data within the file.
        while (TIFFReadDirectory(tiff)) {
            if (!dataWithin(tiff, size)) {
                header = damagedHeader("some of its pixel data is missing (cut short?)");
                break;
            }
            ++header.levels;
        }
        // TIFFReadDirectory returns 0 both after the last directory and on an error, so a reason
        // left behind is what tells a broken level from the end.
        if (!reason.empty() && header.state == ImageHeader::State::Read)
            header = damagedHeader(withoutPath(reason, path));
    }
    TIFFClose(tiff);
    return header;
}

} // namespace delivery
