#pragma once

#include "TempDir.h"

#include <cstddef>
#include <filesystem>
#include <string>

// A file system of its own for a test: a tmpfs of `bytes` bytes mounted over a fresh
// folder, in a mount namespace of the calling thread alone (as root, or in a user
// namespace of its own where the system allows that), so nothing outside the test sees it.
// Processes the thread starts afterwards see it too. Where it cannot be made, available()
// says why, and the test skips.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool available() const { return reason.empty(); }
    const std::string& unavailableBecause() const { return reason; }

    const std::filesystem::path& path() const { return folder.path(); }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }

    // No more writes: everything on it becomes read-only.
    bool makeReadOnly();
    // Fills what room is left with one file, so that the next write finds the disk full.
    void fill(const std::string& name = "filler");

private:
    TempDir folder;
    std::string options;
    std::string reason;
};

// Skips the test when the file system cannot be had here.
#define REQUIRE_SMALL_FILE_SYSTEM(fileSystem)                                                     \
    do {                                                                                          \
        if (!(fileSystem).available())                                                            \
            GTEST_SKIP() << "no file system of its own: " << (fileSystem).unavailableBecause();   \
    } while (false)
