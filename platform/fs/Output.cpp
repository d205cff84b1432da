#include "platform/fs/Output.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

Output::Output(int fd) : Output(fd, ::isatty(fd) ? Mode::AtOnce : Mode::Buffered) {}

Output::Output(int fd, Mode mode, WriteFn writeFn)
    : m_fd(fd), m_writeFn(writeFn ? writeFn : ::write), m_buffered(mode == Mode::Buffered)
{
    if (m_buffered)
        m_buffer.reserve(blockSize);
}

Output::~Output()
{
    if (m_flusher.joinable()) {
        m_flusher.request_stop();
        m_flusher.join();
    }
    flush();
}

void Output::write(std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    if (m_error != 0)
        return;
    if (!m_buffered) {
        writeOut(text);
        return;
    }
    const bool wasEmpty = m_buffer.empty();
    if (m_buffer.size() + text.size() > blockSize) {
        flushLocked();
        if (text.size() >= blockSize) {
            writeOut(text);
            return;
        }
    }
    m_buffer.append(text);
    // The flusher starts with the first write, not before: a process of one thread grows
    // its table of descriptors at once, while one of more waits for the kernel's grace
    // period (some milliseconds) at each doubling, which a tree's listing, each folder
    // kept open, meets a dozen times.
    if (!m_flusher.joinable())
        m_flusher = std::jthread([this](std::stop_token stop) { runFlusher(stop); });
    if (wasEmpty)
        m_wake.notify_one(); // the flusher's 50 ms start now
}

void Output::flush()
{
    const std::lock_guard lock(m_mutex);
    flushLocked();
}

void Output::flushLocked()
{
    // After a failure writeOut stops early, and the clear discards whatever was left unsent.
    writeOut(m_buffer);
    m_buffer.clear();
}

void Output::writeOut(std::string_view text)
{
    // A write may take only part of the text, so the loop resumes after the bytes taken; EINTR
    // just retries.
    while (!text.empty() && m_error == 0) {
        const ssize_t written = m_writeFn(m_fd, text.data(), text.size());
        if (written > 0)
            text.remove_prefix(static_cast<std::size_t>(written));
        else if (written == 0)
            m_error = EIO; // no progress, and no reason given
        else if (errno != EINTR)
            m_error = errno;
    }
}

void Output::runFlusher(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        // Sleep until something is buffered, then give the writer maxDelay to fill the
        // block before writing out what there is.
        if (!m_wake.wait(lock, stop, [this] { return !m_buffer.empty(); }))
            break;
        const auto due = std::chrono::steady_clock::now() + maxDelay;
        // The predicate is never true, so only the deadline or a stop request ends this wait,
        // which releases the lock for writers.
        m_wake.wait_until(lock, stop, due, [] { return false; });
        flushLocked();
    }
}

} // namespace platform
