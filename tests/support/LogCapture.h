#pragma once

#include <SDL.h>

#include <string>
#include <vector>

// Collects the SDL log's lines while it lives, and puts the previous output back after.
class LogCapture {
public:
    LogCapture() {
        SDL_LogGetOutputFunction(&previous, &previousData);
        SDL_LogSetOutputFunction(collect, &lines);
    }
    ~LogCapture() { SDL_LogSetOutputFunction(previous, previousData); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // All lines, each followed by a line feed.
    std::string text() const {
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;

private:
    static void collect(void* out, int, SDL_LogPriority, const char* message) {
        static_cast<std::vector<std::string>*>(out)->push_back(message);
    }

    SDL_LogOutputFunction previous = nullptr;
    void* previousData = nullptr;
};
