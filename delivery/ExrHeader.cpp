#include "delivery/ImageFileReader.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfTiledInputFile.h>

#include <exception>

namespace delivery {

namespace {

std::string pixelTypeText(Imf::PixelType type)
{
    switch (type) {
    case Imf::HALF:
        return "16-bit float";
    case Imf::FLOAT:
        return "32-bit float";
    case Imf::UINT:
        return "32-bit";
    default:
        return "unknown";
    }
}

} // namespace

ImageHeader readExrHeader(const char* path)
{
    // OpenEXR throws on every failure, a file cut short included.
    try {
        Imf::InputFile file(path);
        const Imf::Header& exr = file.header();
        const Imath::Box2i window = exr.dataWindow();
        ImageHeader header;
        header.state = ImageHeader::State::Read;
        header.width = window.max.x - window.min.x + 1;
        header.height = window.max.y - window.min.y + 1;
        bool first = true;
        for (Imf::ChannelList::ConstIterator channel = exr.channels().begin(); channel != exr.channels().end(); ++channel) {
            ++header.channels;
            const std::string type = pixelTypeText(channel.channel().type);
            if (first)
                header.sampleType = type;
            else if (header.sampleType != type)
                header.sampleType = "mixed";
            first = false;
        }
        if (exr.hasTileDescription()) {
            Imf::TiledInputFile tiled(path);
            header.levels = tiled.levelMode() == Imf::ONE_LEVEL ? 1 : tiled.numLevels();
            if (tiled.levelMode() == Imf::RIPMAP_LEVELS)
                header.levels = tiled.numXLevels();
            if (!tiled.isComplete())
                return damagedHeader("some of its pixel data is missing (cut short?)");
        } else if (!file.isComplete()) {
            return damagedHeader("some of its pixel data is missing (cut short?)");
        }
        return header;
    } catch (const std::exception& error) {
        return damagedHeader(error.what());
    } catch (...) {
        return damagedHeader("not a readable EXR file");
    }
}

} // namespace delivery
