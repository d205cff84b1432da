#include "delivery/ImageHeader.h"

namespace delivery {

bool sameShape(const ImageHeader& a, const ImageHeader& b)
{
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
    if (header.levels > 1)
        text += ", " + std::to_string(header.levels) + " levels";
    return text;
}

} // namespace delivery
