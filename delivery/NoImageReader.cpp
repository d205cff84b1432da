// What stands in for the image readers and thumbnails in a build without the image
// libraries: nothing is read, and whoever asks can tell.
#include "delivery/ImageFileReader.h"
#include "delivery/Thumbnail.h"

namespace delivery {

bool imageLibrariesBuiltIn()
{
    return false;
}

ImageHeader ImageFileReader::read(const std::string&, const std::string&) const
{
    return {};
}

ImageHeader ImageFileReader::readIn(int, const std::string&, const std::string&, const std::string&) const
{
    return {};
}

Thumbnail readThumbnail(const std::string&, const std::string&, int) noexcept
{
    Thumbnail thumbnail;
    thumbnail.problem = "this build has no image libraries";
    return thumbnail;
}

} // namespace delivery
