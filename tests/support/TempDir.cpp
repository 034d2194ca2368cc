/*
 * Gives tests throwaway directories, paths of a wanted length, and the size of a file that may
 * still lie under its temporary name.
 */
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestplay-XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real name
    // only after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string pathOfLength(const std::filesystem::path& base, std::size_t length) {
    std::string path = base.string();
    while (path.size() + 1 < length) {
        path.push_back('/');
        // From a base of 20 characters to a length of 150, the rounds append 100 and then 28
        // characters after their slashes.
        path.append(std::min<std::size_t>(100, length - path.size()), 'x');
    }
    if (path.size() != length)
        throw std::invalid_argument("no path of that length below " + base.string());
    return path;
}

std::uintmax_t sizeBeingWritten(const std::filesystem::path& finalName) {
    std::error_code error;
    std::uintmax_t largest = 0;
    std::string prefix(1, '.');
    prefix += finalName.filename().string();
    prefix += '.';
    // With the error code, a directory that can't be opened gives an empty range and the result
    // stays 0.
    for (const auto& entry : std::filesystem::directory_iterator(finalName.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name == finalName.filename().string() || name.starts_with(prefix))
            largest = std::max(largest, entry.file_size(error));
    }
    return largest;
}
