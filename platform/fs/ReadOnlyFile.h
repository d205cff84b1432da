#pragma once

#include "platform/fs/Error.h"
#include "platform/fs/OwnedFd.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// A file open for reading alone, with its size as it was when opened; closed when it
// goes. Its bytes are read at any offset, never through a map, so that a file cut short
// meanwhile reads short instead of ending the process.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default; // open on nothing

    // The file |name| inside the folder open as |folderFd|, or the file at the path |name|
    // when |folderFd| is -1.
    static Result<ReadOnlyFile> open(int folderFd, const char* name);

    std::uint64_t size() const { return m_size; }
    // Reads the |count| bytes at |offset| into |out|, in as many reads as it takes; false
    // when the file ends before them or a read fails.
    bool readAt(std::uint64_t offset, void* out, std::size_t count) const;

private:
    OwnedFd m_fd;
    std::uint64_t m_size = 0;
};

} // namespace platform
