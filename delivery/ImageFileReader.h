#pragma once

#include "delivery/ImageHeader.h"

namespace delivery {

// Reads the headers of EXR, TIFF (and .tx), PNG and JPEG files with OpenEXR, libtiff,
// libpng and libjpeg, by the file's extension in any case; other extensions are NotRead.
// A damaged or cut-short file is Damaged with the library's reason; nothing is printed
// and nothing ends the process. Safe to use from several threads at once.
class ImageFileReader : public HeaderReader {
public:
    ImageHeader read(const std::string& path, const std::string& extension) const override;
};

// Whether this build has the image libraries. Without them ImageFileReader reads no
// file (each header is NotRead) and readThumbnail gives no picture, so that a check of
// the images cannot be made and must be refused.
bool imageLibrariesBuiltIn();

// The formats by extension, for the readers and the thumbnails.
enum class ImageFormat { None, Exr, Tiff, Png, Jpeg };
ImageFormat formatOfExtension(const std::string& extension);

// The header readers of each format.
ImageHeader readExrHeader(const char* path);
ImageHeader readTiffHeader(const char* path);
ImageHeader readPngHeader(const char* path);
ImageHeader readJpegHeader(const char* path);

// A header in the Damaged state with problem as its reason.
ImageHeader damagedHeader(std::string problem);

} // namespace delivery
