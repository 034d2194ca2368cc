/*
 * Builds the path of a data file in the caller's buffer and, when asked, makes the directories
 * that lead to it. An absolute target is copied as it is; another one is put behind a base folder
 * chosen by the mode and the environment, or behind the executable's directory. The parts go
 * through PathBuffer, which refuses what does not fit. After -1 the buffer may hold the first
 * parts of a path, so callers have to go by the return value and errno.
 */
#include "misc/fnkdat.h"

#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* applicationDirectory = "vantor";

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// Unset, empty and relative values all count as not set: a relative one would make the result
// depend on the current directory.
std::optional<std::string> environmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !isAbsolutePath(value))
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> userDataFolder() {
    if (auto folder = environmentPath("XDG_DATA_HOME"))
        return folder;
    if (auto home = environmentPath("HOME"))
        return *home + "/.local/share";
    return std::nullopt;
}

// Only the first entry is looked at: "/opt/share:/usr/share" gives "/opt/share", while
// ":/opt/share" starts with an empty entry and gives the default.
std::string sharedDataFolder() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    if (dirs != nullptr) {
        const std::string first(dirs, std::strcspn(dirs, ":"));
        if (isAbsolutePath(first))
            return first;
    }
    return "/usr/local/share";
}

// The running executable's directory, with its trailing separator.
std::string programDirectory() {
    char* base = SDL_GetBasePath();
    if (base == nullptr)
        return "./";
    std::string directory(base);
    SDL_free(base);
    return directory;
}

// The name becomes a directory, so there has to be one: a failed lookup, a user without an entry
// and an empty name give "default".
std::string userName() {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || found->pw_name[0] == '\0')
        return "default";
    return found->pw_name;
}

// Appends whole pieces to the caller's buffer; a piece that does not fit is refused, so a
// truncated path is never handed out as a result.
class PathBuffer {
public:
    // The size must be at least 1, which fnkdat() checks first. One byte is kept for the
    // terminator: a buffer of 10 has room for 9 characters.
    PathBuffer(char* buffer, int size) : buffer(buffer), room(static_cast<std::size_t>(size) - 1) {
        buffer[0] = '\0';
    }

    bool append(std::string_view piece) {
        if (piece.size() > room - length)
            return false;
        std::memcpy(buffer + length, piece.data(), piece.size());
        length += piece.size();
        buffer[length] = '\0';
        return true;
    }

    std::string text() const { return std::string(buffer, length); }

private:
    char* buffer;
    std::size_t room;
    std::size_t length = 0;
};

// Makes `directory` and every missing directory before it.
bool ensureDirectory(const std::string& directory) {
    if (directory.empty())
        return true; // above the first component: the root or the current directory
    struct stat info;
    if (stat(directory.c_str(), &info) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // Parents come first: with neither there, "/a" is made before "/a/b", and the recursion stops
    // at the empty string before the first slash.
    const auto cut = directory.find_last_of('/');
    if (cut != std::string::npos && !ensureDirectory(directory.substr(0, cut)))
        return false;
    // Another process may have made it since the stat, so EEXIST is success.
    return mkdir(directory.c_str(), 0777) == 0 || errno == EEXIST;
}

// The directories up to the target's parent; the target itself is left alone.
bool makeParentDirectories(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos || ensureDirectory(path.substr(0, cut));
}

int fail(int error) {
    errno = error;
    return -1;
}

bool servedByFallback(int mode) {
    return mode == 1 || mode == 2 || mode == 6 || mode == 8;
}

} // namespace

int fnkdat(const char* subPath, char* result, int resultSize, int mode) {
    const bool haveBuffer = result != nullptr && resultSize > 0;
    if (haveBuffer)
        result[0] = '\0';

    // The service keeps no state: there is nothing to set up or to release.
    if (mode == fnkdatInit || mode == fnkdatRelease)
        return 0;
    if (!haveBuffer)
        return fail(EINVAL);

    PathBuffer path(result, resultSize);

    const std::string target = subPath != nullptr ? subPath : "";
    const bool absolute = !target.empty() && (target[0] == '/' || target[0] == '\\' ||
                                              (target.size() > 1 && target[1] == ':'));
    // Returns before the create flag is looked at, so no directories are made for an absolute
    // target.
    if (absolute)
        return path.append(target) ? 0 : fail(ENOMEM);

    const int kind = mode & ~fnkdatCreate;
    const bool create = (mode & fnkdatCreate) != 0;

    std::optional<std::string> folder;
    if (kind == fnkdatUserData)
        folder = userDataFolder();
    else if (kind == fnkdatSharedData)
        folder = sharedDataFolder();

    if (folder) {
        for (std::string_view piece : {std::string_view(*folder), std::string_view("/"),
                                       std::string_view(applicationDirectory), std::string_view("/")})
            if (!path.append(piece))
                return fail(ENOMEM);
    } else {
        if (!servedByFallback(mode))
            return fail(EINVAL);
        if (!path.append(programDirectory()))
            return fail(ENOMEM);
        if (kind == fnkdatUserData)
            for (const std::string& piece : {std::string("users/"), userName(), std::string("/")})
                if (!path.append(piece))
                    return fail(ENOMEM);
    }

    if (subPath != nullptr && !path.append(target))
        return fail(ENOMEM);

    // With HOME "/home/player" and XDG_DATA_HOME unset, user data "save/a.dat" gives
    // "/home/player/.local/share/vantor/save/a.dat", and the directories down to "save" are made.
    // Without a target the path ends in "/", so its last folder is made too. On failure errno is
    // the one stat or mkdir left.
    if (create && !makeParentDirectories(path.text()))
        return -1;
    return 0;
}
