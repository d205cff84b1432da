/*
 * Picks the header reader by extension alone, so a misnamed file goes to the wrong library.
 */
#include "delivery/ImageFileReader.h"

namespace delivery {

bool imageLibrariesBuiltIn()
{
    return true;
}

ImageHeader ImageFileReader::read(const std::string& path, const std::string& extension) const
{
    switch (formatOfExtension(extension)) {
    case ImageFormat::Exr:
        return readExrHeader(path.c_str());
    case ImageFormat::Tiff:
        return readTiffHeader(path.c_str());
    case ImageFormat::Png:
        return readPngHeader(path.c_str());
    case ImageFormat::Jpeg:
        return readJpegHeader(path.c_str());
    case ImageFormat::None:
        break;
    }
    // An unknown extension yields a default header, which is NotRead, without opening the file.
    return {};
}

} // namespace delivery
