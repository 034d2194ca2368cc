#pragma once

#include <semaphore.h>

// Counting semaphore over the operating system's, starting at 0, counting up to
// 2147483647. Every failure raises std::runtime_error carrying only the operation's name.
class Semaphore {
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds 1 to the count, waking one waiter.
    void post();
    // Waits without time limit until the count is above 0, then takes 1 from it.
    void wait();

private:
    sem_t handle;
};
