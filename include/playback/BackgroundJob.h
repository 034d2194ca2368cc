#pragma once

#include "misc/exceptions.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

// Work on a thread of its own, whose result the thread that started it picks up once it
// is done, by looking now and then. The work is asked to stop, and waited for, when the
// job goes. An exception that escapes the work becomes the job's error, with the text a
// user is told and its full text.
template <typename Result>
class BackgroundJob {
public:
    // `work` gets the token that tells it to stop; it returns nothing when it stopped.
    explicit BackgroundJob(std::function<std::optional<Result>(std::stop_token)> work)
        : thread([this, work = std::move(work)](std::stop_token stop) { run(work, stop); }) {}
    ~BackgroundJob() = default; // the thread is asked to stop and joined
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    bool done() const { return finished.load(std::memory_order_acquire); }
    // Once done: the result, or nothing when the work stopped or failed.
    std::optional<Result>& result() { return outcome; }
    // Once done: why the work failed; nothing when it did not.
    const std::optional<kestplay::Error>& error() const { return failure; }

private:
    void run(const std::function<std::optional<Result>(std::stop_token)>& work, std::stop_token stop) {
        try {
            outcome = work(stop);
        } catch (const std::exception& e) {
            failure = publicError(e);
        }
        finished.store(true, std::memory_order_release);
    }

    std::optional<Result> outcome;
    std::optional<kestplay::Error> failure;
    std::atomic<bool> finished{false};
    // Last: it starts once the rest is there, and goes first.
    std::jthread thread;
};
