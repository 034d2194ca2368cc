#include "recording/Semaphore.h"

#include <cerrno>
#include <climits>
#include <stdexcept>

static_assert(SEM_VALUE_MAX >= 2147483647, "the semaphore must count up to 2^31 - 1");

Semaphore::Semaphore() {
    if (sem_init(&handle, 0, 0) != 0)
        throw std::runtime_error("Semaphore::Semaphore");
}

Semaphore::~Semaphore() {
    sem_destroy(&handle);
}

void Semaphore::post() {
    if (sem_post(&handle) != 0)
        throw std::runtime_error("Semaphore::post");
}

void Semaphore::wait() {
    // A signal handler interrupting the wait is no failure: the count is still owed to us.
    while (sem_wait(&handle) != 0) {
        if (errno != EINTR)
            throw std::runtime_error("Semaphore::wait");
    }
}
