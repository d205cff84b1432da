#pragma once

#include "platform/fs/Output.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The records of parts that run at the same time, written in part order: the records of
// the lowest part not yet finished go out at once, those of later parts are held in
// memory until every part before them has finished. Safe for several threads.
class OrderedRecords {
public:
    OrderedRecords(platform::Output& output, std::size_t parts);

    void write(std::size_t part, std::string_view text);
    // Says that part has no more records; each part once.
    void finish(std::size_t part);
    // Writes what every part still holds, in order, as if all had finished.
    void finishAll();

private:
    struct Part {
        std::mutex mutex;
        std::string held;
        bool direct = false; // its records go out at once
        bool finished = false;
    };
    void advance(); // with m_advance held

    platform::Output& m_output;
    std::vector<std::unique_ptr<Part>> m_parts;
    std::mutex m_advance;
    std::size_t m_current = 0; // the lowest part not finished
};

} // namespace cli
