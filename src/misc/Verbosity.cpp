#include "misc/Verbosity.h"

#include <atomic>

namespace {

// Worker threads read them too (the rip's tracks), so they are atomic.
std::atomic<bool> quiet{false};
std::atomic<bool> verbose{false};

} // namespace

void setQuiet(bool value) {
    quiet.store(value, std::memory_order_relaxed);
}

void setVerbose(bool value) {
    verbose.store(value, std::memory_order_relaxed);
}

bool isQuiet() {
    return quiet.load(std::memory_order_relaxed);
}

bool isVerbose() {
    return verbose.load(std::memory_order_relaxed);
}
