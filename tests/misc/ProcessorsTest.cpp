// The processors a thread may run on: its affinity, not the machine's count.
#include "misc/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace {

// The processors of the calling thread's affinity, in order.
std::vector<int> allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            allowed.push_back(cpu);
    return allowed;
}

// usableProcessors() on a thread of its own bound to the first `count` allowed processors,
// as `taskset` binds a process.
unsigned usableOnThreadBoundTo(std::size_t count) {
    const std::vector<int> allowed = allowedProcessors();
    unsigned usable = 0;
    std::thread bound([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < count && i < allowed.size(); ++i)
            CPU_SET(allowed[i], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        usable = usableProcessors();
    });
    bound.join();
    return usable;
}

TEST(UsableProcessors, AreThoseTheAffinityAllows) {
    EXPECT_EQ(usableProcessors(), allowedProcessors().size());
    EXPECT_EQ(usableOnThreadBoundTo(1), 1u);
    if (allowedProcessors().size() >= 3) {
        EXPECT_EQ(usableOnThreadBoundTo(2), 2u);
    }
}

} // namespace
