#pragma once

#include "kestplay/Messages.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Collects the messages handed to its handler (from any thread), each as a line.
class MessageLog {
public:
    MessageLog() = default;
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // A handler that adds to this log, which must outlive it.
    kestplay::MessageHandler handler() {
        return [this](const kestplay::Message& message) {
            std::lock_guard guard(lock);
            lines.push_back(message.text);
            kinds.push_back(message.kind);
        };
    }

    // All lines, each followed by a line feed.
    std::string text() const {
        std::lock_guard guard(lock);
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;
    std::vector<kestplay::MessageKind> kinds;

private:
    mutable std::mutex lock;
};

// A handler that prints each message as a line on standard error, as the program does.
inline kestplay::MessageHandler messagesOnStandardError() {
    return [](const kestplay::Message& message) { std::fprintf(stderr, "%s\n", message.text.c_str()); };
}
