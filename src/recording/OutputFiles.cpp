/*
 * Remembers the files opened for output, so that an unfinished run can take them back: opened()
 * fills the list, and unless keep() is called the destructor removes what is on it. A file is
 * known by its device and inode, not by its name. Writing a whole file in one call stands apart
 * from this list and cleans up after itself.
 */
#include "recording/OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents) {
    // Cleared first, so that a stale value is not reported as this call's reason.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    // The first failure's reason; a success leaves nothing behind in errno worth telling.
    int error = written ? 0 : errno;
    // Buffered bytes may reach the file only here, so a failing close turns a full write into a
    // failure.
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
        error = error != 0 ? error : errno;
    }
    if (written)
        return std::nullopt;
    if (file != nullptr) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return std::string(std::strerror(error != 0 ? error : EIO));
}

namespace {

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

OutputFiles::~OutputFiles() {
    if (!kept)
        removeAll();
    forgetAll();
}

void OutputFiles::keep() {
    kept = true;
    forgetAll();
}

void OutputFiles::forgetAll() {
    for (const Opened& file : files)
        if (file.descriptor >= 0)
            ::close(file.descriptor);
    files.clear();
}

bool OutputFiles::isOpened(const std::string& path) const {
    const auto identity = identityOf(path);
    return identity && std::any_of(files.begin(), files.end(), [&](const Opened& f) { return f.identity == *identity; });
}

void OutputFiles::opened(const std::string& path) {
    const auto identity = identityOf(path);
    if (!identity)
        return;
    // Through a symbolic link the file lies elsewhere: that is what gets removed.
    std::error_code error;
    const auto resolved = std::filesystem::canonical(path, error);
    const std::string resolvedPath = error ? path : resolved.string();
    // The open descriptor keeps the inode in use, so its number cannot pass to a new file while
    // the entry stands.
    files.push_back({resolvedPath, *identity, ::open(resolvedPath.c_str(), O_PATH | O_CLOEXEC)});
}

void OutputFiles::removeAll() {
    // A path that by now names another file, or something like a device, is left alone.
    for (const Opened& file : files)
        if (identityOf(file.resolvedPath) == file.identity && isRegularFile(file.resolvedPath))
            ::unlink(file.resolvedPath.c_str());
    forgetAll();
}
