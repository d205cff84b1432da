#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

// Where the u64 count of entries stands in the bytes of a journal of this format: after
// the magic, the version, the time, the tool, the conversion (a marker byte, and four
// bytes when there is one), and the folders, each a path and two u64.
inline std::size_t journalEntryCountAt(const std::string& bytes)
{
    const auto u32At = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::size_t at = 18 + 4 + 8;
    at += 4 + u32At(at);
    at += static_cast<unsigned char>(bytes[at]) == 1 ? 5 : 1;
    const std::uint32_t folders = u32At(at);
    at += 4;
    for (std::uint32_t folder = 0; folder < folders; ++folder)
        at += 4 + u32At(at) + 16;
    return at;
}
