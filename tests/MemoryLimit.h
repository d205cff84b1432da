#pragma once

// Runs a piece of work in a child process that may take at most a given number of bytes
// of memory more than it had when it started, as a death test would: a child that
// aborts, is killed, or goes beyond the limit is a failure the parent can see.
// Without the sanitizers the limit is RLIMIT_AS, so that an allocation beyond it fails
// (std::bad_alloc, or a library's null); under AddressSanitizer, which reserves the
// address space of its shadow at start, the heap the child holds is counted instead, and
// the child ends with ExitOverLimit the moment it holds more.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t), void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace memory_limit {

constexpr int ExitOverLimit = 86;

struct ChildEnd {
    bool exited = false; // by _exit, not by a signal
    int status = 0;      // the exit status, or the signal
    std::string output;  // what the work returned
};

#if defined(__SANITIZE_ADDRESS__)
inline std::atomic<std::int64_t> held{0};
inline std::int64_t limitBytes = 0;

inline void onMalloc(const volatile void*, std::size_t size)
{
    if (held.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size) > limitBytes)
        ::_exit(ExitOverLimit);
}

inline void onFree(const volatile void* pointer)
{
    // Blocks allocated before the count began make it lower, never higher: the limit holds.
    held.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
}
#endif

// Limits this process to limit more bytes than it has now.
inline bool limitThisProcess(std::uint64_t limit)
{
#if defined(__SANITIZE_ADDRESS__)
    limitBytes = static_cast<std::int64_t>(limit);
    return __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
#else
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (!statm || std::fscanf(statm, "%llu", &pages) != 1)
        return false;
    std::fclose(statm);
    const rlimit rlim{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + limit, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_AS, &rlim) == 0;
#endif
}

// Runs work in a child limited to limit more bytes; its result comes back as output.
inline ChildEnd runWithin(std::uint64_t limit, const std::function<std::string()>& work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {false, -1, "no pipe"};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (!limitThisProcess(limit))
            ::_exit(2);
        const std::string output = work();
        for (std::size_t written = 0; written < output.size();) {
            const ssize_t count = ::write(pipeEnds[1], output.data() + written, output.size() - written);
            if (count <= 0)
                ::_exit(3);
            written += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildEnd end;
    char buffer[4096];
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        end.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

} // namespace memory_limit
