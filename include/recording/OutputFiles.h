#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which file a name stands for: its device and inode, after following symbolic links.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identityOf(const std::string& path);

// Writes `contents` as the whole of the file at `path`. On failure, returns the reason (of
// the first step that failed), and a file that was opened is removed again.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents);

// The files one run writes. A run that fails leaves none of them behind: unless the run
// keeps them, they are removed when this object goes (declare it before the writers, so
// that they have closed their files by then). Only regular files are removed, and only
// while they are still the file that was opened: a device such as /dev/null, or a file
// that something else put in its place meanwhile, stays.
class OutputFiles {
public:
    OutputFiles() = default;
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Whether `path` names a file opened in this run already (through another name, a hard
    // link or a symbolic link): writing both would garble it.
    bool isOpened(const std::string& path) const;
    // Call right after opening `path` for writing.
    void opened(const std::string& path);

    // The run succeeded (or was stopped by the user): the files stay.
    void keep();
    // Removes them now.
    void removeAll();

private:
    // A descriptor held on each file keeps its inode from being given to a file that
    // replaces it, so that the identity still tells them apart.
    struct Opened {
        std::string resolvedPath;
        FileIdentity identity;
        int descriptor;
    };
    void forgetAll();

    std::vector<Opened> files;
    bool kept = false;
};
