#include "delivery/ImageFileReader.h"

#include "delivery/FileWindow.h"

#include <cstring>

namespace delivery {

namespace {

// The header of the file name names relative to folderFd (-1 for a path), of
// format, read from the one descriptor it is opened as.
// What |read| finds in the file |name| names relative to |folderFd| (-1 for a path), opened
// once; a file that cannot be opened reads as damaged, with the system's reason.
template <typename Read>
ImageHeader readThrough(int folderFd, const char* name, Read&& read)
{
    const platform::Result<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::open(folderFd, name);
    if (!opened.ok())
        return damagedHeader(std::strerror(opened.error().code()));
    FileWindow file(*opened);
    return read(file);
}

ImageHeader readOpened(int folderFd, const char* name, const char* path, ImageFormat format)
{
    if (format == ImageFormat::None)
        return {};
    return readThrough(folderFd, name, [&](FileWindow& file) {
        switch (format) {
        case ImageFormat::Exr:
            return readExrHeader(file, path);
        case ImageFormat::Tiff:
            return readTiffHeader(file, path);
        case ImageFormat::Png:
            return readPngHeader(file);
        case ImageFormat::Jpeg:
            return readJpegHeader(file);
        case ImageFormat::None:
            break;
        }
        return ImageHeader();
    });
}

} // namespace

bool imageLibrariesBuiltIn()
{
    return true;
}

ImageHeader ImageFileReader::read(const std::string& path, const std::string& extension) const
{
    return readOpened(-1, path.c_str(), path.c_str(), formatOfExtension(extension));
}

ImageHeader ImageFileReader::readIn(int folderFd, const std::string& name, const std::string& path,
                                    const std::string& extension) const
{
    if (folderFd < 0)
        return read(path, extension);
    return readOpened(folderFd, name.c_str(), path.c_str(), formatOfExtension(extension));
}

ImageHeader readExrHeader(const char* path, ExrLayout* layout)
{
    return readThrough(-1, path, [&](FileWindow& file) { return readExrHeader(file, path, layout); });
}

ImageHeader readTiffHeader(const char* path)
{
    return readThrough(-1, path, [&](FileWindow& file) { return readTiffHeader(file, path); });
}

ImageHeader readPngHeader(const char* path)
{
    return readThrough(-1, path, [&](FileWindow& file) { return readPngHeader(file); });
}

ImageHeader readJpegHeader(const char* path)
{
    return readThrough(-1, path, [&](FileWindow& file) { return readJpegHeader(file); });
}

} // namespace delivery
