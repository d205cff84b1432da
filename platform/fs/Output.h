#pragma once

#include "platform/fs/Error.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace platform {

// An output descriptor (the tool's standard output). A terminal gets each write at once;
// anything else (a pipe, a file) gets the writes gathered into large blocks, and a small
// flusher thread, started by the first write, sees that nothing waits in the buffer
// longer than maxDelay, even while the writer is stalled. flush() writes the buffer at once (before ending by a signal).
// After the first failure (a reader that closed the pipe, a full disk) nothing more is
// written, and the caller goes on with its work; SIGPIPE must be ignored (see
// ignoreClosedPipes) for a closed pipe to show up as EPIPE.
// Safe for several threads; the destructor writes what is left.
class Output {
public:
    using WriteFn = ssize_t (*)(int fd, const void* data, std::size_t size);
    enum class Mode { AtOnce, Buffered };

    static constexpr std::chrono::milliseconds maxDelay{50};
    static constexpr std::size_t blockSize = 64 * 1024;

    // Buffered unless |fd| is a terminal.
    explicit Output(int fd);
    Output(int fd, Mode mode, WriteFn writeFn = nullptr);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text);
    void flush();
    bool failed() const { return m_error != 0; }
    Error error() const { return Error(m_error); } // the first failure

private:
    void writeOut(std::string_view text); // with m_mutex held
    void flushLocked();
    void runFlusher(std::stop_token stop);

    int m_fd;
    WriteFn m_writeFn;
    bool m_buffered;
    std::atomic<int> m_error = 0;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::string m_buffer;
    std::jthread m_flusher; // last: it stops before the rest goes
};

} // namespace platform
