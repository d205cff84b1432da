#pragma once

#include "batch/RenameQueue.h"

#include <string>
#include <vector>

namespace cli {

// The files the PATHs of a command line stand for. Each entry's folder is the PATH's
// folder part as given, with its slash ("tex/", "/", "./"), or "." for a bare name.
struct FileListing {
    std::vector<batch::QueueEntry> files; // per folder, sorted without regard to case; subfolders after the files
    std::size_t skipped = 0;              // PATHs that are neither files nor folders
    std::vector<std::string> problems;    // subfolders that could not be read, in words
};

// Adds the regular files that path stands for (links to files included, hidden names
// left out) to listing, going into subfolders when recursive, but never through a
// link to a folder. Returns false, with error saying why, when path itself cannot
// be read.
bool listPath(const std::string& path, bool recursive, FileListing& listing, std::string& error);

// The path to show for a listed file: joined as the PATH was given.
std::string displayPath(const std::string& folder, const std::string& name);

} // namespace cli
