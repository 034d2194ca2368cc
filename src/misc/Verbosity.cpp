#include "misc/Verbosity.h"

#include <atomic>

namespace {

// Worker threads read it too (the rip's tracks), so it is atomic.
std::atomic<Verbosity> level{Verbosity::Normal};

} // namespace

void setVerbosity(Verbosity newLevel) {
    level.store(newLevel, std::memory_order_relaxed);
}

Verbosity verbosity() {
    return level.load(std::memory_order_relaxed);
}
