#pragma once

#include "platform/fs/OwnedFd.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The system calls a durable write makes, each returning 0 or the errno value of its
// failure. durableFileCalls() gives the real ones; tests wrap them to fail on purpose
// or to see their order.
struct DurableFileCalls {
    // Creates a new file from the mkstemp |pattern| (the X's replaced), returning its
    // descriptor or -errno.
    std::function<int(std::string& pattern)> createTemporary;
    std::function<int(int fd, std::string_view data)> writeAll;
    std::function<int(int fd)> fsync;
    // Never replaces a file that already bears |newName|.
    std::function<int(int dirFd, const std::string& oldName, const std::string& newName)> renameNoReplace;
    std::function<int(int dirFd, const std::string& name)> unlink;
};

const DurableFileCalls& durableFileCalls();

// Puts a file named |name| holding |content| into |folder| so that, even if the process or
// the machine stops at any moment, the file is either there whole or not there at all:
//   1. the content goes to a fresh temporary file in the same folder,
//   2. that file is fsynced,
//   3. renamed to |name|, never replacing a file already named so (EEXIST),
//   4. and the folder is fsynced, so the new name lasts too.
// Returns 0 or the errno value of the failing step; on failure the temporary file is
// removed and |folder| is as it was.
int writeFileDurably(const std::string& folder, const std::string& name, std::string_view content);
int writeFileDurablyUsing(const DurableFileCalls& calls, const std::string& folder, const std::string& name,
                          std::string_view content);

// The same without its two fsyncs: the file is whole or absent whenever the process
// stops, but a crash of the machine may leave it absent or empty. For a file whose loss
// costs nothing but words (the end of a run, recorded after its renames are on disk):
// each sync waits for what every other program wrote to the volume too.
int writeFileWhole(const std::string& folder, const std::string& name, std::string_view content);

// The same for content made as it is written, so that it need never be whole in memory:
// produce gets a write function taking the next bytes and returning 0 or the errno value of
// its failure; produce returns the first failure it got, or 0 when all was written.
using WriteBytes = std::function<int(std::string_view bytes)>;
using ProduceContent = std::function<int(const WriteBytes& write)>;
int streamFileDurably(const std::string& folder, const std::string& name, const ProduceContent& produce);
int streamFileDurablyUsing(const DurableFileCalls& calls, const std::string& folder, const std::string& name,
                           const ProduceContent& produce);

// A file that records are appended to as they come (O_APPEND: each record one write, so
// that records of several threads never mix), for a log that a kill may cut short
// between two records: nothing is synced until sync().
class AppendFile {
public:
    AppendFile() = default; // open on nothing: append() fails with EBADF

    // Opens the file at |path| for appending, making it (private to the user) when missing;
    // 0 or the errno value of the failure.
    int open(const std::string& path);
    bool isOpen() const { return m_fd.get() >= 0; }
    // Appends |bytes| in one write; 0 or the errno value of the failure.
    int append(std::string_view bytes) const;
    // fdatasync; 0 or the errno value.
    int sync() const;

private:
    OwnedFd m_fd;
};

} // namespace platform
