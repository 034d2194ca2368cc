#include "misc/FileSystem.h"

#include "misc/StreamHandle.h"
#include "misc/exceptions.h"
#include "misc/string_util.h"

#include <SDL_error.h>
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#ifndef KESTPLAY_DATA_DIR
#define KESTPLAY_DATA_DIR ""
#endif
// Where an installed kestplay keeps its data, relative to the folder of the executable,
// and the name of that folder ("bin"): the install puts the demo soundtrack there.
#ifndef KESTPLAY_INSTALLED_DATA_DIR
#define KESTPLAY_INSTALLED_DATA_DIR "../share/kestplay"
#endif
#ifndef KESTPLAY_INSTALLED_BIN_DIR
#define KESTPLAY_INSTALLED_BIN_DIR "bin"
#endif

namespace {

bool canOpen(const std::string& path) {
    return static_cast<bool>(openRegularFile(path));
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An installed executable (".../bin/kestplay" beside ".../share/kestplay") finds its data
// there; one in a build folder, its own folder.
std::optional<std::string> installedDataDirectory(const std::filesystem::path& executableDirectory) {
    const std::filesystem::path folder = executableDirectory.parent_path(); // the base path ends in "/"
    if (folder.filename() != KESTPLAY_INSTALLED_BIN_DIR)
        return std::nullopt;
    const std::filesystem::path data = (folder / KESTPLAY_INSTALLED_DATA_DIR).lexically_normal();
    std::error_code error;
    if (!std::filesystem::is_directory(data, error))
        return std::nullopt;
    return data.string();
}

// A file in the directory of `path` whose name is the name of `path` in some letter case
// and that `accepts` takes: the path as given first, then the spellings in sorted order,
// so that of several always the same one is found.
bool findIgnoringCase(std::string& path, bool (*accepts)(const std::string&)) {
    if (accepts(path))
        return true;

    const auto cut = path.find_last_of('/');
    const std::string directory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty())
        return false;

    std::vector<std::string> spellings;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error), end;
         !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (equalsIgnoringCase(candidate, name))
            spellings.push_back(candidate);
    }
    std::sort(spellings.begin(), spellings.end());
    for (const std::string& spelling : spellings) {
        if (accepts(directory + spelling)) {
            path = directory + spelling;
            return true;
        }
    }
    return false;
}

} // namespace

std::string getVantorDataDir() {
    // The user's choice first: the folder that holds the game.
    if (const char* chosen = std::getenv("KESTPLAY_DATA_DIR"); chosen != nullptr && *chosen != '\0')
        return chosen;
    std::string directory = KESTPLAY_DATA_DIR;
    if (directory.empty() || directory == "." || directory == "./" || directory == ".\\") {
        char* base = SDL_GetBasePath();
        if (base == nullptr)
            THROW(sdl_error, "SDL_GetBasePath() failed: %s!", SDL_GetError());
        directory = installedDataDirectory(base).value_or(base);
        SDL_free(base);
    }
    return directory;
}

StreamHandle openRegularFile(const std::string& path) {
    // Without O_NONBLOCK a FIFO would wait here for a writer. The type is asked of the
    // descriptor, so that what was examined is what gets read.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return {};
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        close(descriptor);
        return {};
    }
    StreamHandle stream(SDL_RWFromFP(file, SDL_TRUE));
    if (!stream)
        std::fclose(file);
    return stream;
}

bool getCaseInsensitiveFilename(std::string& path) {
    return findIgnoringCase(path, canOpen);
}

bool findRegularFile(std::string& path) {
    return findIgnoringCase(path, isRegularFile);
}
