#include "misc/Processors.h"

#include <sched.h>

#include <cerrno>

#include <algorithm>
#include <thread>

namespace {

// Enough for any machine's mask: sched_getaffinity refuses a set smaller than the
// kernel's, so the set grows until it is taken.
constexpr int mostProcessors = 1 << 16;

} // namespace

unsigned usableProcessors() {
    for (int size = 1024; size <= mostProcessors; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const bool known = sched_getaffinity(0, bytes, set) == 0;
        const int count = known ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (known)
            return static_cast<unsigned>(std::max(count, 1));
        if (errno != EINVAL)
            break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}
