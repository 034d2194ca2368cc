#include "misc/FileSystem.h"

#include "FileClasses/StreamHandle.h"
#include "misc/exceptions.h"

#include <SDL_error.h>
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef KESTPLAY_DATA_DIR
#define KESTPLAY_DATA_DIR ""
#endif

namespace {

std::string vantorDataDir;

// A directory opens for reading on this platform too, but holds no file's bytes.
bool canOpen(const std::string& path) {
    StreamHandle stream(SDL_RWFromFile(path.c_str(), "r"));
    std::error_code error;
    return stream && !std::filesystem::is_directory(path, error);
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string getVantorDataDir() {
    if (!vantorDataDir.empty())
        return vantorDataDir;

    std::string directory = KESTPLAY_DATA_DIR;
    if (directory.empty() || directory == "." || directory == "./" || directory == ".\\") {
        char* base = SDL_GetBasePath();
        if (base == nullptr)
            THROW(sdl_error, "SDL_GetBasePath() failed: %s!", SDL_GetError());
        directory = base;
        SDL_free(base);
    }
    vantorDataDir = directory;
    return vantorDataDir;
}

bool getCaseInsensitiveFilename(std::string& path) {
    if (canOpen(path))
        return true;

    const auto cut = path.find_last_of('/');
    const std::string directory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty())
        return false;

    // Sorted, so that of several spellings of one name always the same one is taken.
    std::vector<std::string> spellings;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error), end;
         !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (equalIgnoringCase(candidate, name))
            spellings.push_back(candidate);
    }
    std::sort(spellings.begin(), spellings.end());
    for (const std::string& spelling : spellings) {
        if (canOpen(directory + spelling)) {
            path = directory + spelling;
            return true;
        }
    }
    return false;
}
