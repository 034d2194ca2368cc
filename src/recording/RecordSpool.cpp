/*
 * Opens a temporary stream for reading and writing that has no name in the file system, so its
 * space is freed once it is closed, even after a crash.
 */
#include "recording/RecordSpool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::FILE* openUnnamedTemporaryFile(std::string& error) {
    const char* variable = std::getenv("TMPDIR");
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    // A file without a name where the system makes one; else a named one, unlinked at once.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that can mean O_TMPFILE is unsupported lead to the named file; others, such as a
    // missing folder, are reported directly.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/.kestplay-notes-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            unlink(name.c_str());
    }
    std::FILE* file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (file == nullptr) {
        error = "Cannot make a temporary file for the notes in '" + folder + "' ($TMPDIR): " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
    }
    return file;
}
