#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform {

// How many parts, one thread each, a job of count items is split into: one per core, at
// most 8, and none of fewer than 32,768 items, so that a short job stays on one thread.
inline std::size_t partsFor(std::size_t count)
{
    constexpr std::size_t smallestPart = 1 << 15;
    return std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), 8, std::max<std::size_t>(1, count / smallestPart)});
}

// Where part number part of count items split into parts even parts begins.
inline std::size_t partStart(std::size_t count, std::size_t parts, std::size_t part)
{
    return count * part / parts;
}

// Calls work(part, begin, end) for each of the parts of the items 0 to count - 1, side by
// side, the first part on the calling thread, and returns once every call has returned.
template <typename Work>
void forEachPart(std::size_t count, std::size_t parts, const Work& work)
{
    std::vector<std::jthread> helpers;
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back([&, part] { work(part, partStart(count, parts, part), partStart(count, parts, part + 1)); });
    work(0, 0, partStart(count, parts, 1));
}

} // namespace platform
