#include "recording/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Every post lets exactly one wait through, however posts and waits interleave.
TEST(Semaphore, CountsPostsAcrossThreads) {
    Semaphore semaphore;
    constexpr int rounds = 10000;
    std::atomic<int> taken{0};
    std::thread waiter([&] {
        for (int i = 0; i < rounds; ++i) {
            semaphore.wait();
            ++taken;
        }
    });
    for (int i = 0; i < rounds; ++i)
        semaphore.post();
    waiter.join();
    EXPECT_EQ(taken.load(), rounds);

    semaphore.post();
    semaphore.post();
    semaphore.wait();
    semaphore.wait(); // does not block: two posts were left
}

} // namespace
