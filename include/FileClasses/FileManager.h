#pragma once

#include "FileClasses/Pakfile.h"
#include "misc/StreamHandle.h"
#include "misc/exceptions.h"

#include <cstddef>
#include <functional>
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
// opens every one it finds (handing its MD5 checksum to the listing, when there is one)
// and then opens data files by name, from a loose file in a search directory or else from
// an archive entry.
//
// It serves one thread at a time: the entries of an archive are read through the archive's
// one file, and the files read and the checksums are recorded as it goes. Where several
// threads need data, they take turns (the library's soundtrack holds a lock around it) or
// load the music on one thread and share it.
class FileManager {
public:
    // The folders searched, in order, and which of them is the per-user one (empty: none).
    struct SearchPath {
        std::vector<std::string> folders;
        std::string perUserFolder;
    };
    // Each archive as it is found, with its checksum, before its index is read.
    using ArchiveListing = std::function<void(const std::string& path, const std::string& md5)>;

    // Opens the archives in the folders of `searchPath`; with a `listing`, hands it each one
    // with its checksum. Without one no archive is read whole at start: its checksum is
    // computed when first asked for. Throws io_error "Error while opening '<path>':
    // <inner>!" when an archive found cannot be read (its user text: "<path>: <why>") or
    // its index is broken; no archive stays open then.
    explicit FileManager(SearchPath searchPath = programSearchPath(), const ArchiveListing& listing = {});
    ~FileManager();

    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The program's own search: the data directory, the per-user data directory and
    // "./data", in this order. The per-user entry is left out when that directory cannot
    // be determined, rather than searching the root of the file system.
    static SearchPath programSearchPath();
    // The folders this manager searches.
    const std::vector<std::string>& getSearchPath() const { return searchPath.folders; }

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
    std::string looseFile(const std::string& filename) const;

    SearchPath searchPath;
    std::vector<std::unique_ptr<Pakfile>> archives;
    std::vector<std::string> looseFilesRead;
    mutable std::vector<std::string> checksums; // one per archive; empty until computed
};
