#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// A directory of this process's own for the files a target hands over by path, in
// memory-backed storage when there is some. Removed with its contents when the process
// exits; each fuzzing worker is a process of its own and gets its own.
inline const std::filesystem::path& scratchDirectory() {
    static const std::filesystem::path directory = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const std::filesystem::path made = base / ("kestplay-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDirectory(), ignored);
        });
        return made;
    }();
    return directory;
}
