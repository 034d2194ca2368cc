#pragma once

#include <string>

// A lock on a folder that one process at a time holds (an advisory lock on the folder
// itself: no file is made for it, and it goes with the process however that ends).
// Processes that write a set of files into the folder take it, so that two of them never
// mix their files there.
class FolderLock {
public:
    enum class Result { Taken, HeldElsewhere, Unavailable };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock without waiting. Unavailable where the folder cannot be opened or its
    // file system has no such locks; the caller then goes on without.
    Result take(const std::string& folder);

private:
    int descriptor = -1;
};
