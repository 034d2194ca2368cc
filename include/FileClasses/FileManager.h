#pragma once

#include "FileClasses/Pakfile.h"
#include "misc/StreamHandle.h"
#include "misc/exceptions.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A data file that is neither a loose file in a search directory nor an entry of an open
// archive: "Cannot find '<name>'!".
class missing_file_error : public io_error {
public:
    using io_error::io_error;
};

// Finds the game's data: looks for the needed PAK archives in the search directories,
// opens every one it finds (printing its MD5 checksum through SDL_Log) and then opens data
// files by name, from a loose file in a search directory or else from an archive entry.
class FileManager {
public:
    // Opens the archives; with `listing`, lists them with their checksums. Without it no
    // archive is read whole at start: its checksum is computed when first asked for.
    // Throws io_error "Error while opening '<path>': <inner>!" when an archive found
    // cannot be read (its user text: "<path>: <why>") or its index is broken; no archive
    // stays open then.
    explicit FileManager(bool listing = true);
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
    // Throws missing_file_error "Cannot find '<name>'!", or passes on the archive's error.
    StreamHandle openFile(const std::string& filename);

    // Where openFile() would take `filename` from, for messages: the loose file's path, or
    // "<name> in <archive path>"; empty when it is nowhere.
    std::string whereIs(const std::string& filename) const;
    bool has(const std::string& filename) const { return !whereIs(filename).empty(); }

    // What to tell a user when `names` cannot be found: the names and the archives looked
    // for, the folders searched in order, the archives found, and how to point kestplay at
    // the game's data. Whole lines.
    std::string describeSearch(const std::vector<std::string>& names) const;

    // The archives opened, in the order they were opened.
    const std::vector<std::unique_ptr<Pakfile>>& getArchives() const { return archives; }
    // The MD5 checksum of getArchives()[index], computed once per run.
    const std::string& archiveChecksum(std::size_t index) const;

    // The paths of every file the run reads: the archives and the loose files handed out
    // so far. A run must not write over any of them.
    std::vector<std::string> getFilesRead() const;

private:
    // The loose file for `filename` in the search directories, or empty.
    static std::string looseFile(const std::string& filename);

    std::vector<std::unique_ptr<Pakfile>> archives;
    std::vector<std::string> looseFilesRead;
    mutable std::vector<std::string> checksums; // one per archive; empty until computed
};

// The one file manager; start-up creates it and it lives until the process exits. Streams
// it handed out must be closed before it goes.
extern std::unique_ptr<FileManager> pFileManager;
