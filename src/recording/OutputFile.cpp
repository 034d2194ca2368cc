#include "recording/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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
constexpr std::string_view temporaryMark = ".kestplay-";
constexpr std::string_view suffixLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffixLength = 6;
constexpr int creationAttempts = 100;
// How often a wait for a pipe's reader looks at the stop callback.
constexpr int waitStepMilliseconds = 50;
constexpr std::size_t copyChunk = 1 << 16;

// The name with the symbolic links of its last part followed, also to a file that does not
// exist yet (a link made in advance for the output). The folders on the way are left to
// the kernel, which resolves them as it opens the folder.
fs::path followLinks(const std::string& path) {
    std::error_code error;
    fs::path at = path;
    for (int hop = 0; hop < mostLinkHops && fs::is_symlink(at, error); ++hop) {
        const fs::path link = fs::read_symlink(at, error);
        if (error)
            break;
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    return at;
}

// The same place as an absolute name with its folders resolved: what two outputs are
// compared by.
std::string placeOf(const fs::path& at) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::absolute(at.parent_path().empty() ? "." : at.parent_path(), error),
                                                 error);
    return error ? at.string() : (folder / at.filename()).lexically_normal().string();
}

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, suffixLetters.size() - 1);
    std::string suffix(suffixLength, ' ');
    for (char& c : suffix)
        c = suffixLetters[pick(generator)];
    return suffix;
}

// The process that made a temporary file of ours, from its name (".NAME.kestplay-PID-XXXXXX");
// none when the name is not of our making.
std::optional<pid_t> makerOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '.' || name.size() <= suffixLength + 1)
        return std::nullopt;
    const std::size_t dash = name.size() - suffixLength - 1;
    if (name[dash] != '-' || name.substr(dash + 1).find_first_not_of(suffixLetters) != std::string_view::npos)
        return std::nullopt;
    const std::size_t mark = name.rfind(temporaryMark, dash);
    if (mark == std::string_view::npos || mark == 0)
        return std::nullopt;
    const std::string_view digits = name.substr(mark + temporaryMark.size(), dash - mark - temporaryMark.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<pid_t>(std::strtol(std::string(digits).c_str(), nullptr, 10));
}

// Temporary files of ours that a run killed before it could remove them left in `folder`:
// their process is gone, and no one holds their lock (a process of another PID namespace
// that shares the folder holds it while it writes).
void removeAbandoned(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const auto maker = makerOf(entry->d_name);
        if (!maker || *maker == ::getpid() || ::kill(*maker, 0) == 0 || errno != ESRCH)
            continue;
        const int file = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat status {};
        if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && ::flock(file, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, entry->d_name, 0);
        ::close(file);
    }
    ::closedir(entries);
}

bool canSeekIn(int descriptor) {
    return descriptor >= 0 && ::lseek(descriptor, 0, SEEK_CUR) >= 0;
}

// Writes all of `bytes` into `descriptor`. Into a pipe it waits for room in steps, so that
// `stop` can end a wait for a reader that does not read; false, with errno set (0 when
// stopped), when it cannot.
bool writeOut(int descriptor, std::string_view bytes, const std::function<bool()>& stop) {
    const bool waits = !canSeekIn(descriptor);
    for (std::size_t done = 0; done < bytes.size();) {
        std::size_t piece = bytes.size() - done;
        if (waits) {
            pollfd ready{descriptor, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, waitStepMilliseconds);
            if (polled < 0 && errno != EINTR)
                return false;
            if (polled <= 0) {
                if (stop && stop()) {
                    errno = 0;
                    return false;
                }
                continue;
            }
            // A pipe with room for PIPE_BUF bytes takes them without blocking.
            piece = std::min<std::size_t>(piece, PIPE_BUF);
        }
        const ssize_t put = ::write(descriptor, bytes.data() + done, piece);
        if (put < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void closeIfOpen(int& descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail() {
    return failWith(std::strerror(errno != 0 ? errno : EIO));
}

bool OutputFile::failWith(std::string reason) {
    error = std::move(reason);
    return false;
}

void OutputFile::closeDescriptors() {
    closeIfOpen(fd);
    closeIfOpen(output);
}

bool OutputFile::create(const std::string& path, Options options) {
    discard();
    error.clear();
    previousIdentity.reset();
    inPlace = false;
    finished = false;
    placed = false;
    spoolFolder.clear();
    stop = std::move(options.stop);
    finalPath = path;
    finalName.clear();
    if (path == standardOutputName) {
        // A file's bytes would garble the terminal, and nobody could keep them.
        if (::isatty(STDOUT_FILENO) == 1)
            return failWith("standard output is a terminal (redirect it or pipe it into a program)");
        return createInPlace(path, options);
    }
    struct stat status {};
    errno = ENOENT; // what the kernel says of an empty name
    const bool exists = !path.empty() && ::stat(path.c_str(), &status) == 0;
    if (!exists && (path.empty() || errno != ENOENT || path.back() == '/'))
        return fail(); // the kernel's own answer: no such folder, not a folder, no name
    if (exists) {
        previousIdentity = FileIdentity{status.st_dev, status.st_ino};
        // A pipe, a device or a folder (which then cannot be opened) is what it is.
        if (!S_ISREG(status.st_mode))
            return createInPlace(path, options);
    }
    if (!createReplacement(path, exists ? &status : nullptr)) {
        discard();
        return false;
    }
    return true;
}

bool OutputFile::create(const std::string& path) {
    return create(path, Options{});
}

bool OutputFile::createInPlace(const std::string& path, const Options& options) {
    inPlace = true;
    if (path == standardOutputName) {
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    } else {
        struct stat status {};
        const bool pipe = ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        // Opened without waiting: a pipe with no reader refuses (ENXIO) instead of holding
        // the run until one comes, and is asked again until one does or the run stops.
        for (;;) {
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 || errno != ENXIO || !pipe)
                break;
            if (stop && stop())
                return failWith("no reader opened it before the run was stopped");
            ::poll(nullptr, 0, waitStepMilliseconds);
        }
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0)
        return fail();
    if (options.spoolUnseekable && !canSeekIn(fd)) {
        output = std::exchange(fd, -1);
        if (!openSpool()) {
            closeDescriptors();
            return false;
        }
    }
    return true;
}

// An unnamed file in the temporary folder: it goes when it is closed, whatever ends the run.
bool OutputFile::openSpool() {
    const char* variable = std::getenv("TMPDIR");
    const bool given = variable != nullptr && *variable != '\0';
    const std::string place = given ? variable : "/tmp";
    spoolFolder = given ? fmt::format("'{}' ($TMPDIR)", place) : fmt::format("'{}'", place);
    fd = ::open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        std::string name = place + "/kestplay-spool-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd >= 0)
        return true;
    const int reason = errno;
    if (given && reason == ENOENT)
        return failWith(fmt::format("cannot make its spool: $TMPDIR names '{}', which does not exist", place));
    return failWith(fmt::format("cannot make its spool in {}: {}", spoolFolder, std::strerror(reason)));
}

bool OutputFile::createReplacement(const std::string& path, const struct stat* existing) {
    const fs::path target = followLinks(path);
    finalPath = placeOf(target);
    // A name that stands for a file under no name of a folder (/proc/self/fd/N of a file
    // since removed) cannot be replaced: the file itself is written.
    if (existing && identityOf(target.string()) != previousIdentity) {
        inPlace = true;
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd >= 0 || fail();
    }
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    finalName = target.filename().string();
    // The folder is opened once and the names inside it are short: a final name as long as
    // a path may be is no longer once its temporary name is added.
    folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folderSyncs = folder >= 0;
    if (folder < 0 && errno == EACCES)
        folder = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail();
    removeAbandoned(folder);
    const std::string stem =
        fmt::format(".{}{}{}-", finalName.substr(0, longestNamePart), temporaryMark, static_cast<long>(::getpid()));
    for (int attempt = 0; attempt < creationAttempts && fd < 0; ++attempt) {
        temporaryName = stem + randomSuffix();
        // Readable too: a writer may have to look back at what it wrote.
        fd = ::openat(folder, temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        temporaryName.clear();
        return fail();
    }
    // Held while the file is ours: a run in another PID namespace that sees no process of
    // this number leaves the file alone all the same. Not every file system has the lock.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (existing && ::fchmod(fd, existing->st_mode & 07777) != 0)
        return fail();
    return true;
}

bool OutputFile::canSeek() const {
    return canSeekIn(fd);
}

bool OutputFile::sameFileAs(const OutputFile& other) const {
    return finalPath == other.finalPath || (previousIdentity && previousIdentity == other.previousIdentity);
}

bool OutputFile::finish() {
    if (finished)
        return true;
    if (fd < 0)
        return error.empty();
    // The data reaches the disk before the name points at it: after a power cut the final
    // name holds the old file or the complete new one.
    const bool done = inPlace ? output >= 0 || ::close(std::exchange(fd, -1)) == 0
                                       : ::fsync(fd) == 0 && ::close(std::exchange(fd, -1)) == 0;
    if (!done) {
        fail();
        discard();
        return false;
    }
    finished = true;
    return true;
}

bool OutputFile::putInPlace() {
    if (placed)
        return true;
    if (!finish())
        return false;
    if (output >= 0 && !copySpool()) {
        discard();
        return false;
    }
    if (!temporaryName.empty()) {
        if (::renameat(folder, temporaryName.c_str(), folder, finalName.c_str()) != 0) {
            fail();
            discard();
            return false;
        }
        temporaryName.clear();
        // Some file systems cannot sync a folder; the rename is done all the same.
        if (folderSyncs)
            ::fsync(folder);
    }
    closeIfOpen(folder);
    placed = true;
    return true;
}

// The spool, complete, into the output that could not hold it as it was made.
bool OutputFile::copySpool() {
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return fail();
    char piece[copyChunk];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail();
        if (got == 0)
            break;
        if (!writeOut(output, {piece, static_cast<std::size_t>(got)}, stop))
            return errno == 0 ? failWith("its reader stopped taking it before the run was stopped") : fail();
    }
    closeIfOpen(fd);
    return ::close(std::exchange(output, -1)) == 0 || fail();
}

void OutputFile::discard() {
    closeDescriptors();
    if (!temporaryName.empty() && folder >= 0)
        ::unlinkat(folder, temporaryName.c_str(), 0);
    temporaryName.clear();
    closeIfOpen(folder);
}

bool OutputFile::writeAll(std::string_view bytes) {
    if (writeOut(fd, bytes, stop))
        return true;
    return errno == 0 ? failWith("its reader stopped taking it before the run was stopped") : fail();
}

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents) {
    OutputFile file;
    if (!file.create(path) || !file.writeAll(contents) || !file.commit())
        return file.errorText();
    return std::nullopt;
}
