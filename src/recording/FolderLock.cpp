/*
 * Guards a folder with a non-blocking exclusive flock, held through an open descriptor that the
 * destructor closes.
 */
#include "recording/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

FolderLock::~FolderLock() {
    if (descriptor >= 0)
        ::close(descriptor);
}

FolderLock::Result FolderLock::take(const std::string& folder) {
    if (descriptor >= 0)
        return Result::Taken;
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return Result::Unavailable;
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, so the reason is read before it.
        const bool held = errno == EWOULDBLOCK;
        ::close(opened);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    // Keeping the descriptor open keeps the lock.
    descriptor = opened;
    return Result::Taken;
}
