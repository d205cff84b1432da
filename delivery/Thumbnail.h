#pragma once

#include <string>
#include <vector>

namespace delivery {

// A small picture of an image file: 8-bit RGBA, rows top to bottom.
struct Thumbnail {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; // width * height * 4
    std::string problem;             // why there is none, when rgba is empty
};

// A picture of the file at path (of the format extension names) that fits in side ×
// side pixels, from the file's smallest level that is large enough where it has levels
// (.tx, tiled EXR with MIP or RIP levels), from a reduced decode for JPEG, else from a
// full read scaled down; within the budget of ReadBudget.h, beyond which it is "too
// large to show" with its size. EXR values are shown as sRGB of their linear values,
// clipped; a deep EXR has no picture. A damaged file gives no picture and the reason;
// nothing is printed and nothing ends the process.
// Never throws: memory refused is a picture not made.
Thumbnail readThumbnail(const std::string& path, const std::string& extension, int side) noexcept;

} // namespace delivery
