#pragma once

#include "delivery/ImageHeader.h"

#include <cstdint>

namespace delivery {

// Reads the headers of EXR, TIFF (and .tx), PNG and JPEG files with OpenEXR, libtiff,
// libpng and libjpeg, by the file's extension in any case; other extensions are NotRead.
// A damaged or cut-short file is Damaged with the library's reason; nothing is printed
// and nothing ends the process. Safe to use from several threads at once.
class ImageFileReader : public HeaderReader {
public:
    ImageHeader read(const std::string& path, const std::string& extension) const override;
    // Opens the file once, relative to folderFd, and reads its header from that one
    // descriptor; by its path when folderFd is -1.
    ImageHeader readIn(int folderFd, const std::string& name, const std::string& path,
                       const std::string& extension) const override;
};

// Whether this build has the image libraries. Without them ImageFileReader reads no
// file (each header is NotRead) and readThumbnail gives no picture, so that a check of
// the images cannot be made and must be refused.
bool imageLibrariesBuiltIn();

// The formats by extension, for the readers and the thumbnails.
enum class ImageFormat { None, Exr, Tiff, Png, Jpeg };
ImageFormat formatOfExtension(const std::string& extension);

// What the picture maker must know of an EXR's first part before the C++ library, which
// sizes its buffers by the header, may open it.
struct ExrLayout {
    bool tiled = false;
    std::uint64_t pixelBytes = 0;    // of all channels of one pixel, as stored
    std::uint64_t linesPerChunk = 1; // of a scanline part
    std::uint64_t tileWidth = 0;     // of a tiled part
    std::uint64_t tileHeight = 0;
};

// The header readers of each format, of the file at path.
ImageHeader readExrHeader(const char* path, ExrLayout* layout = nullptr);
ImageHeader readTiffHeader(const char* path);
ImageHeader readPngHeader(const char* path);
ImageHeader readJpegHeader(const char* path);

class FileWindow;
// The same of a file already open, read through file; path is the file's, for the
// libraries' reasons.
ImageHeader readExrHeader(FileWindow& file, const char* path, ExrLayout* layout = nullptr);
ImageHeader readTiffHeader(FileWindow& file, const char* path);
ImageHeader readPngHeader(FileWindow& file);
ImageHeader readJpegHeader(FileWindow& file);

// A header in the Damaged state with problem as its reason.
ImageHeader damagedHeader(std::string problem);

} // namespace delivery
