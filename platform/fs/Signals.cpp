#include "platform/fs/Signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace platform {

namespace {

std::atomic<bool> caught = false;

} // namespace

void catchInterrupt(bool on)
{
    struct sigaction action {};
    action.sa_handler = on ? [](int) { caught.store(true, std::memory_order_relaxed); } : SIG_DFL;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return caught.load(std::memory_order_relaxed); }

void endByInterrupt()
{
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    std::abort(); // SIGINT blocked by the caller's parent: end all the same
}

void ignoreClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace platform
