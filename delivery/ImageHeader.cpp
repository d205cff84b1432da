/*
 * Maps a file extension to the format that picks a header reader, and builds, compares and words
 * the ImageHeader values such readers return.
 */
#include "delivery/ImageHeader.h"

#include "delivery/ImageFileReader.h"

#include <algorithm>
#include <cctype>

namespace delivery {

ImageFormat formatOfExtension(const std::string& extension)
{
    std::string lower = extension;
    // Taking each char as unsigned keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The dot is part of the match: ".EXR" gives Exr, while "exr" falls through to None.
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

bool sameShape(const ImageHeader& a, const ImageHeader& b)
{
    // The state is not compared, so two default headers, both NotRead and 0 × 0, count as the same
    // shape.
    return a.width == b.width && a.height == b.height && a.channels == b.channels && a.sampleType == b.sampleType;
}

std::string headerText(const ImageHeader& header)
{
    switch (header.state) {
    case ImageHeader::State::NotRead:
        return "not read";
    case ImageHeader::State::Damaged:
        return "cannot be read: " + header.problem;
    case ImageHeader::State::Read:
        break;
    }
    std::string text = std::to_string(header.width) + " × " + std::to_string(header.height) + ", " +
                       std::to_string(header.channels) + (header.channels == 1 ? " channel, " : " channels, ") +
                       header.sampleType;
    // Levels and parts are named only above 1: "64 × 32, 1 channel, 8-bit" gains ", 7 levels" when
    // levels is 7.
    if (header.levels > 1)
        text += ", " + std::to_string(header.levels) + " levels";
    if (header.parts > 1)
        text += ", " + std::to_string(header.parts) + " parts";
    if (header.deep)
        text += ", deep";
    if (header.palette)
        text += ", palette";
    return text;
}

} // namespace delivery
