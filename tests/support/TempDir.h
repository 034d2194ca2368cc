#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// A fresh directory under the system's temporary directory, removed with its contents
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir; }
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }

private:
    std::filesystem::path dir;
};

// A path below `base` that is exactly `length` characters long, made of components of at
// most 100 characters (names have a limit of their own); `length` must exceed base's + 1.
std::string pathOfLength(const std::filesystem::path& base, std::size_t length);

// The size of a file that a run is writing at `finalName`: while it is written it lies
// beside that name under a temporary one (".NAME.XXXXXX"), once complete under the name.
// 0 when neither is there.
std::uintmax_t sizeBeingWritten(const std::filesystem::path& finalName);
