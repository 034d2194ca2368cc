#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace scratch {

constexpr const char* prefix = "kestplay-fuzz-";

inline std::filesystem::path base() {
    return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
}

// The fuzzer ends its processes without running exit handlers, so directories of workers
// that are gone are swept up by the next one.
inline void removeAbandoned() {
    std::error_code error;
    for (std::filesystem::directory_iterator it(base(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + std::char_traits<char>::length(prefix), nullptr, 10);
        std::error_code ignored;
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(it->path(), ignored);
    }
}

} // namespace scratch

// A directory of this process's own for the files a target hands over by path, in
// memory-backed storage when there is some; each fuzzing worker is a process of its own
// and gets its own.
inline const std::filesystem::path& scratchDirectory() {
    static const std::filesystem::path directory = [] {
        scratch::removeAbandoned();
        const std::filesystem::path made = scratch::base() / (scratch::prefix + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return directory;
}

// The scratch directory is the working directory only while one input runs: the fuzzer
// writes its logs and findings relative to its own.
class InScratchDirectory {
public:
    InScratchDirectory() : previous(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (previous < 0 || chdir(scratchDirectory().c_str()) != 0)
            std::abort();
    }
    ~InScratchDirectory() {
        if (fchdir(previous) != 0)
            std::abort();
        close(previous);
    }
    InScratchDirectory(const InScratchDirectory&) = delete;
    InScratchDirectory& operator=(const InScratchDirectory&) = delete;

private:
    int previous;
};
