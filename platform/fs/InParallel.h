#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform {

// Calls work(i) for every i below count on up to jobs threads, each thread taking the
// lowest i not yet taken, and returns once every call has returned. With one job, or
// one call to make, the calls run on the calling thread.
template <typename Work>
void inParallel(std::size_t count, unsigned jobs, Work&& work)
{
    std::atomic<std::size_t> next = 0;
    const auto run = [&] {
        for (std::size_t i; (i = next++) < count;)
            work(i);
    };
    const std::size_t threads = std::min<std::size_t>(std::max(jobs, 1u), count);
    if (threads <= 1) {
        run();
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        workers.emplace_back(run);
}

} // namespace platform
