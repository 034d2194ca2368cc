#include "recording/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

namespace {

// As the kernel allows: more hops than this is a loop of links.
constexpr int mostLinkHops = 40;
// A name has at most 255 bytes; the temporary one adds a dot and a suffix of its own.
constexpr std::size_t longestNamePart = 200;
constexpr std::string_view suffixLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int suffixLength = 6;
constexpr int creationAttempts = 100;

// The name with every symbolic link of it followed, also to a file that does not exist yet
// (a link made in advance for the output), and the folders on the way resolved.
fs::path followLinks(const std::string& path) {
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    if (error)
        return path;
    for (int hop = 0; hop < mostLinkHops; ++hop) {
        const fs::path folder = fs::weakly_canonical(at.parent_path(), error);
        if (!error)
            at = folder / at.filename();
        if (!fs::is_symlink(at, error))
            break;
        const fs::path link = fs::read_symlink(at, error);
        if (error)
            break;
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    return at.lexically_normal();
}

// Names of the kernel's own, such as /dev/stdout, which stands for whatever standard
// output is: written as they are.
bool isSystemName(const std::string& path) {
    return path.starts_with("/dev/") || path.starts_with("/proc/");
}

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, suffixLetters.size() - 1);
    std::string suffix(suffixLength, ' ');
    for (char& c : suffix)
        c = suffixLetters[pick(generator)];
    return suffix;
}

void syncFolder(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // Some file systems cannot sync a folder; the rename is done all the same.
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail() {
    error = std::strerror(errno != 0 ? errno : EIO);
    return false;
}

void OutputFile::closeDescriptor() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool OutputFile::openInPlace(const std::string& path, int flags) {
    fd = path == standardOutputName ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                    : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666);
    return fd >= 0 || fail();
}

bool OutputFile::create(const std::string& path) {
    discard();
    error.clear();
    previousIdentity.reset();
    temporaryPath.clear();
    finalPath = path;
    if (path == standardOutputName) {
        // A file's bytes would garble the terminal, and nobody could keep them.
        if (::isatty(STDOUT_FILENO) == 1) {
            error = "standard output is a terminal (redirect it or pipe it into a program)";
            return false;
        }
        return openInPlace(path, 0);
    }
    // A name of no file ("", "dir/") gets the kernel's own answer.
    if (isSystemName(path) || path.empty() || path.back() == '/')
        return openInPlace(path, O_CREAT | O_TRUNC);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        previousIdentity = FileIdentity{status.st_dev, status.st_ino};
        // A pipe, a device or a folder (which then cannot be opened) is what it is.
        if (!S_ISREG(status.st_mode))
            return openInPlace(path, 0);
    }

    const fs::path target = followLinks(path);
    finalPath = target.string();
    const std::string name = target.filename().string().substr(0, longestNamePart);
    const std::string stem = (target.parent_path() / ".").string() + name + ".";
    for (int attempt = 0; attempt < creationAttempts && fd < 0; ++attempt) {
        temporaryPath = stem + randomSuffix();
        // Readable too: a writer may have to look back at what it wrote.
        fd = ::open(temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        temporaryPath.clear();
        return fail();
    }
    if (previousIdentity && ::fchmod(fd, status.st_mode & 07777) != 0) {
        fail();
        discard();
        return false;
    }
    return true;
}

bool OutputFile::canSeek() const {
    return fd >= 0 && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

bool OutputFile::sameFileAs(const OutputFile& other) const {
    return finalPath == other.finalPath || (previousIdentity && previousIdentity == other.previousIdentity);
}

bool OutputFile::commit() {
    if (fd < 0)
        return error.empty();
    if (writtenInPlace()) {
        const int closed = ::close(fd);
        fd = -1;
        return closed == 0 || fail();
    }
    // The data reaches the disk before the name points at it: after a power cut the final
    // name holds the old file or the complete new one.
    if (::fsync(fd) != 0 || ::close(std::exchange(fd, -1)) != 0) {
        fail();
        discard();
        return false;
    }
    if (::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
        fail();
        discard();
        return false;
    }
    temporaryPath.clear();
    syncFolder(fs::path(finalPath).parent_path());
    return true;
}

void OutputFile::discard() {
    closeDescriptor();
    if (!temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
}

bool OutputFile::writeAll(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail();
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents) {
    OutputFile file;
    if (!file.create(path) || !file.writeAll(contents) || !file.commit())
        return file.errorText();
    return std::nullopt;
}
