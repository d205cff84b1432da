#pragma once

#include <string>

namespace delivery {

// What the header of one image file says, read without its pixels.
struct ImageHeader {
    enum class State {
        NotRead, // a format the check does not read: nothing is known of it
        Read,
        Damaged, // the file does not read as its format, or its pixel data is cut short
    };
    State state = State::NotRead;
    std::string problem; // when Damaged: why, in words
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string sampleType; // "8-bit", "16-bit", "16-bit float", "32-bit float", ...
    int levels = 1;         // resolution levels the file holds (MIP levels; for RIP levels, every pair)
    int parts = 1;          // the images a multi-part EXR holds; the others describe its first
    bool deep = false;      // a deep EXR: samples a pixel, no picture
    bool palette = false;   // a PNG of a palette, counted as the channels it decodes to

    bool operator==(const ImageHeader&) const = default;
};

// Whether two headers describe images of the same shape: size, channels and sample type
// (of the pixels as decoded: a palette PNG as RGB or RGBA, a 1-bit PNG as 8-bit).
bool sameShape(const ImageHeader& a, const ImageHeader& b);

// "4096 × 4096, 3 channels, 8-bit", or why the file does not read.
std::string headerText(const ImageHeader& header);

// Reads image headers; the check goes through it so that tests can give headers of their own.
class HeaderReader {
public:
    virtual ~HeaderReader() = default;
    // The header of the file at path (bytes), of the format extension names (".exr").
    virtual ImageHeader read(const std::string& path, const std::string& extension) const = 0;
    // The same of the file name in the folder open as folderFd (-1 when it is not open),
    // path being the folder's path and name, as read names it. A check of many files
    // reads them through their folder, without walking each one's path again.
    virtual ImageHeader readIn(int folderFd, const std::string& name, const std::string& path,
                               const std::string& extension) const
    {
        (void)folderFd;
        (void)name;
        return read(path, extension);
    }
};

} // namespace delivery
