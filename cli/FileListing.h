#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "platform/fs/Error.h"
#include "platform/fs/NameList.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A folder of more files than this has them queued in the order of their inodes; a
// smaller one, in the order of their names, as a person reads them. Where the files were
// not written in the order of their names, renaming them in inode order is faster: the
// inodes that one rename after another changes lie side by side (bench_file_order: 14 %
// faster on ext4 and 19 % on tmpfs at 1,000,000 files, 7 % and 18 % at 100,000). Where
// they were, both orders are one, within the noise.
constexpr std::size_t filesByNameUpTo = 10000;

// The files the PATHs of a command line stand for, queued folder by folder. Each
// folder's path is the PATH's folder part as given, with its slash ("tex/", "/",
// "./"), or "." for a bare name.
struct FileListing {
    // Per folder sorted without regard to case (or by inode, see above); subfolders
    // after the files.
    batch::RenameQueue queue;
    std::size_t skipped = 0;           // PATHs that are neither files nor folders
    std::vector<std::string> problems; // subfolders that could not be read, in words
    // Parallel to the queue's folders: each listed folder as its listing found it, so
    // that planning need not read it again; a folder that only single files were queued
    // from is not looked at here.
    batch::DiskView disk;
};

// Adds the regular files that each of |paths| stands for, in order (links to files
// included, hidden names left out) to |listing|, going into subfolders when |recursive|, up
// to |jobs| folders read at the same time. Subfolders are opened from their parent's
// descriptor and never through a link. A path that cannot be read at all fails the
// whole |listing|, which is then left as it was.
platform::Error listPaths(const platform::NameList& paths, bool recursive, unsigned jobs, FileListing& listing);
platform::Error listPaths(const std::vector<std::string>& paths, bool recursive, unsigned jobs, FileListing& listing);

// The path to show for a queued file: joined as the PATH was given.
std::string displayPath(const std::string& folder, std::string_view name);

} // namespace cli
