#pragma once

#include "FileClasses/Pakfile.h"
#include "misc/StreamHandle.h"

#include <memory>
#include <string>
#include <vector>

// Finds the game's data: looks for the needed PAK archives in the search directories,
// opens every one it finds (printing its MD5 checksum through SDL_Log) and then opens data
// files by name, from a loose file in a search directory or else from an archive entry.
class FileManager {
public:
    // Opens and lists the archives. Throws io_error "Error while opening '<path>': <inner>!"
    // when an archive found cannot be checksummed or its index cannot be read; no archive
    // stays open then.
    FileManager();
    ~FileManager();

    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The data directory, the per-user data directory and "./data", in this order. The
    // per-user entry is left out when that directory cannot be determined, rather than
    // searching the root of the file system.
    static std::vector<std::string> getSearchPath();

    // The 16 archive names looked for, sorted byte-wise.
    static std::vector<std::string> getNeededFiles();

    // 32 lower-case hexadecimal digits; throws io_error "Cannot open or read '<path>'!".
    std::string md5FromFilename(const std::string& filename) const;

    // A stream over the file known to the game as `filename`, used exactly as given.
    // Throws io_error "Cannot find '<name>'!", or passes on the archive's error.
    StreamHandle openFile(const std::string& filename);

    // The archives opened, in the order they were opened.
    const std::vector<std::unique_ptr<Pakfile>>& getArchives() const { return archives; }

    // The paths of every file the run reads: the archives and the loose files handed out
    // so far. A run must not write over any of them.
    std::vector<std::string> getFilesRead() const;

private:
    std::vector<std::unique_ptr<Pakfile>> archives;
    std::vector<std::string> looseFilesRead;
};

// The one file manager; start-up creates it and it lives until the process exits. Streams
// it handed out must be closed before it goes.
extern std::unique_ptr<FileManager> pFileManager;
