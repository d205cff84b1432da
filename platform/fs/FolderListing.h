#pragma once

#include "platform/fs/NameList.h"

#include <dirent.h>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FolderNames;

// Orders names without regard to ASCII case; names equal but for case keep a fixed
// order by their bytes.
bool lessIgnoringCase(std::string_view a, std::string_view b);
// Sorts names in the order lessIgnoringCase gives; a long list, on several threads.
void sortIgnoringCase(NameList& names);

// An open folder listing, closed when it goes.
using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// Opens path for listing; empty, with errno set, when it cannot be opened.
Folder openFolder(const char* path);

// What to collect from a folder.
struct ListingRequest {
    bool files = false;       // regular files, links to regular files included
    bool subfolders = false;  // folders
    bool folderLinks = true;  // with subfolders: links to folders count as folders
    // Also every name of the same listing, hidden ones and all kinds included, with its
    // inode: what a plan checks new names against, without reading the folder again.
    FolderNames* allNames = nullptr;
    // More files than this are put in the order of their inodes instead of their names:
    // file systems that keep inodes in tables (the ext family) change many files fastest
    // in that order, which is mostly the order the files were written in.
    std::size_t filesByNameUpTo = std::numeric_limits<std::size_t>::max();
};

struct FolderEntries {
    NameList files;
    NameList subfolders;
    int error = 0; // the errno value of a listing that broke off, else 0
};

// Lists the open folder, leaving out hidden names (those that begin with a dot), each
// list sorted without regard to case (but see filesByNameUpTo). Names stay the bytes the
// listing gave.
FolderEntries listFolder(DIR* folder, ListingRequest request);

} // namespace platform
