#include "delivery/ImageFileReader.h"

#include <algorithm>
#include <cctype>

namespace delivery {

ImageFormat formatOfExtension(const std::string& extension)
{
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == ".exr")
        return ImageFormat::Exr;
    if (lower == ".tif" || lower == ".tiff" || lower == ".tx")
        return ImageFormat::Tiff;
    if (lower == ".png")
        return ImageFormat::Png;
    if (lower == ".jpg" || lower == ".jpeg")
        return ImageFormat::Jpeg;
    return ImageFormat::None;
}

ImageHeader damagedHeader(std::string problem)
{
    ImageHeader header;
    header.state = ImageHeader::State::Damaged;
    header.problem = std::move(problem);
    return header;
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
    return {};
}

} // namespace delivery
