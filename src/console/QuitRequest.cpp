#include "console/QuitRequest.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onQuitSignal(int) {
    requested.store(1, std::memory_order_release);
}

} // namespace

void installQuitHandlers() {
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted reads and writes: the flag is polled, nothing needs waking.
    action.sa_flags = SA_RESTART;
    sigset_t quit;
    sigemptyset(&quit);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start stays ignored, as `nohup` asks of SIGHUP.
        struct sigaction before{};
        sigaction(signalNumber, nullptr, &before);
        if (before.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
        sigaddset(&quit, signalNumber);
    }
    // The launcher holds them back while the program loads; one that came meanwhile is
    // taken now.
    sigprocmask(SIG_UNBLOCK, &quit, nullptr);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool quitRequested() {
    return requested.load(std::memory_order_acquire) != 0;
}
