#pragma once

#include "batch/RenameQueue.h"
#include "naming/TileSets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Writes "tile2udim-rename: MESSAGE" on standard error.
void writeError(const std::string& message);

// How the tool prints the queue's files: quoted where needed, or as NUL-ended bytes.
class Printer {
public:
    Printer(const batch::RenameQueue& queue, bool nullSeparated);

    // The record of the file at row renamed to newName, made in line, which one record
    // after another reuse.
    std::string_view record(std::size_t row, std::string_view newName, std::string& line) const;
    // Says on standard error that the file at row is not renamed, and why.
    void failure(bool dryRun, std::size_t row, const std::string& reason) const;
    // Says on standard error, once for the set, that the files of set are not renamed,
    // and why: "cannot rename the set tex/wood_u*_v*.tif (4 files): REASON".
    void setFailure(bool dryRun, const naming::OtherFormSet& set, std::size_t files, const std::string& reason) const;

private:
    // A folder as the start of its files' paths ("tex/", or nothing for "."), and
    // whether that alone makes them quoted. It ends in a slash, so no " -> " runs
    // across it into a name: a path needs quoting when its folder or its name does.
    struct Prefix {
        std::string text;
        bool quoted;
    };

    void appendPath(std::string& line, std::size_t row, std::string_view name) const;

    const batch::RenameQueue& m_queue;
    bool m_nullSeparated;
    std::vector<Prefix> m_prefixes; // per queue folder
};

} // namespace cli
