#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Calls work(i) for every i below |count| on up to |jobs| threads, each thread taking the
// lowest i not yet taken, and returns once every call has returned. With one job, or
// one call to make, the calls run on the calling thread. A call that throws ends the
// calls not yet started; once every thread is done, the first exception thrown is thrown
// again on the calling thread, as a single thread would have thrown it.
template <typename Work>
void inParallel(std::size_t count, unsigned jobs, Work&& work)
{
    std::atomic<std::size_t> next = 0;
    std::mutex thrownLock;
    std::exception_ptr thrown;
    const auto run = [&] {
        try {
            for (std::size_t i; (i = next++) < count;)
                work(i);
        } catch (...) {
            next = count;
            const std::lock_guard lock(thrownLock);
            if (!thrown)
                thrown = std::current_exception();
        }
    };
    const std::size_t threads = std::min<std::size_t>(std::max(jobs, 1u), count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    {
        std::vector<std::jthread> workers;
        workers.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i)
            workers.emplace_back(run);
    }
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace platform
