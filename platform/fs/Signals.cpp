#include "platform/fs/Signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace platform {

namespace {

std::atomic<int> caught = 0; // the first signal caught, or 0

void noteSignal(int signal)
{
    int none = 0;
    caught.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

} // namespace

void catchInterrupt(bool on)
{
    struct sigaction action {};
    action.sa_handler = on ? noteSignal : SIG_DFL;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() { return caught.load(std::memory_order_relaxed) != 0; }

void endByInterrupt()
{
    const int signal = caught.load(std::memory_order_relaxed) != 0 ? caught.load(std::memory_order_relaxed) : SIGINT;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::abort(); // the signal blocked by the caller's parent: end all the same
}

void ignoreClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace platform
