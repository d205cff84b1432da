#pragma once

#include "platform/fs/Error.h"

#include <atomic>
#include <string_view>

namespace platform {

// An output descriptor (the tool's standard output): each write goes to the descriptor
// at once, so that a run killed at any moment has printed every record it finished.
// After the first failure (a reader that closed the pipe, a full disk) nothing more is
// written, and the caller goes on with its work; SIGPIPE must be ignored (see
// ignoreClosedPipes) for a closed pipe to show up as EPIPE.
// One thread writes at a time; any thread may ask whether writing failed.
class Output {
public:
    explicit Output(int fd) : m_fd(fd) {}

    void write(std::string_view text);
    bool failed() const { return m_error != 0; }
    Error error() const { return Error(m_error); } // the first failure


private:
    int m_fd;
    std::atomic<int> m_error = 0;
};

} // namespace platform
