#include "console/Verbosity.h"

#include "kestplay/Error.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Worker threads read them too (the rip's tracks), so they are atomic.
std::atomic<bool> quiet{false};
std::atomic<bool> verbose{false};

// The one route of messages, and the thread whose messages take it.
std::mutex routeLock;
std::function<void(const std::string&)> route;
std::thread::id routedThread;

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The message goes the route when it arises on the routed thread; false when it does not.
bool routed(const std::string& text) {
    std::function<void(const std::string&)> show;
    {
        std::lock_guard guard(routeLock);
        if (!route || std::this_thread::get_id() != routedThread)
            return false;
        show = route;
    }
    show(text);
    return true;
}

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

namespace {

// The user's text of an error: the library's own, or the message of any other.
std::string reasonOf(const std::exception& error) {
    if (const auto* known = dynamic_cast<const kestplay::Error*>(&error))
        return known->userText();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "out of memory";
    return oneLine(error.what());
}

} // namespace

std::string userMessage(const std::exception& error) {
    const std::string reason = reasonOf(error);
    const std::string full = oneLine(error.what());
    if (!isVerbose() || full == reason)
        return reason;
    return reason + " (in full: " + full + ")";
}

void logLine(const std::string& text) {
    if (!isQuiet())
        std::fprintf(stderr, "%s\n", text.c_str());
}

kestplay::MessageHandler programMessages() {
    return [](const kestplay::Message& message) {
        const bool shown = message.kind == kestplay::MessageKind::Warning || !isQuiet();
        if (shown && !routed(message.text))
            std::fprintf(stderr, "%s\n", message.text.c_str());
    };
}

MessageRoute::MessageRoute(std::function<void(const std::string&)> show) {
    std::lock_guard guard(routeLock);
    route = std::move(show);
    routedThread = std::this_thread::get_id();
}

MessageRoute::~MessageRoute() {
    std::lock_guard guard(routeLock);
    route = nullptr;
}
