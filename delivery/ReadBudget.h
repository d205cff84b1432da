#pragma once

// How much of the machine one reading of an image may take: every header read and every
// picture made keeps within these, whatever its file claims. A file whose picture would
// need more is "too large to show"; a header whose sizes no file can have is damaged.
#include <cstdint>
#include <string>

namespace delivery {

// The most pixels decoded for one picture: from a level of the file, or a reduced
// decode, or the whole image. 4096 × 4096 so that a 4K tile without levels still shows;
// an 8K tile shows from a level or a reduced decode, as .tx, tiled EXR and JPEG offer.
constexpr std::uint64_t MaxPicturePixels = std::uint64_t{4096} * 4096;

// The most bytes of one buffer a decode fills at once: a strip, a tile, a block of EXR
// lines, a row of tiles or a band of rows. 64 MiB: a 4096 × 4096 RGBA strip of 8 bits,
// or a row of 64-line tiles across 16K of 16-bit RGBA. With four pictures made at once
// the window stays within about half a GiB however hostile the files are.
constexpr std::uint64_t MaxBufferBytes = std::uint64_t{64} << 20;

// The most a decoder may hold for a whole image at once: libjpeg keeps all of a
// progressive JPEG's coefficients, 2 bytes a sample, 96 MiB for 4096 × 4096 RGB.
constexpr std::uint64_t MaxDecoderBytes = 2 * MaxBufferBytes;

// The longest side a header may claim: sides are ints everywhere the check shows them.
constexpr std::uint64_t MaxSide = 0x7fffffff;

// "too large to show: 65536 × 65536 pixels".
inline std::string tooLargeText(std::uint64_t width, std::uint64_t height)
{
    return "too large to show: " + std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

// "its header claims 4294967295 × 16 pixels, which no file can hold".
inline std::string unrealSizeText(std::uint64_t width, std::uint64_t height)
{
    return "its header claims " + std::to_string(width) + " × " + std::to_string(height) +
           " pixels, which no image can have";
}

} // namespace delivery
