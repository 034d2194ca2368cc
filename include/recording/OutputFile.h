#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// Which file a name stands for: its device and inode, after following symbolic links.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identityOf(const std::string& path);

// One file that a run writes, complete or not at all. A file under its final name is
// written under a temporary name in the same folder (".NAME.XXXXXX") and renamed over
// the final name only when commit() says it is complete, after it has reached the disk:
// until then the final name holds what it held before, and whatever happens to the run a
// reader never finds half a file there. A file that is not committed is removed with its
// temporary name; one that existed stays as it was.
//
// Some outputs cannot be replaced and are written in place: standard output (the name
// "-", refused when it is a terminal), a device, a pipe, a name under /dev or /proc (such
// as /dev/stdout).
//
// A symbolic link stays a link: the file it points to is the one replaced. A file replaced
// keeps its permissions; a new one gets those the umask leaves of rw-rw-rw-.
class OutputFile {
public:
    static constexpr const char* standardOutputName = "-";

    OutputFile() = default;
    // Discards the file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` for writing: its temporary file, or the output itself where it is
    // written in place. False, with the reason in errorText(), when it cannot be opened.
    bool create(const std::string& path);

    // What the writers write into: not for them to close.
    int descriptor() const { return fd; }
    bool writtenInPlace() const { return temporaryPath.empty(); }
    // Whether what is written can be gone back to: not so on a pipe.
    bool canSeek() const;
    // Where the file ends up: the final name with its symbolic links followed, absolute.
    const std::string& target() const { return finalPath; }
    // The file under the final name before the run, when there was one.
    const std::optional<FileIdentity>& previous() const { return previousIdentity; }
    // Whether this and `other` end up as one file: the same target, or two names of one file.
    bool sameFileAs(const OutputFile& other) const;

    // Writes all of `bytes`. False, with the reason in errorText(), when it cannot.
    bool writeAll(std::string_view bytes);

    // The file is complete: it is flushed to the disk and put under its final name. False,
    // with the reason in errorText(), when that fails; the final name then holds what it
    // held before.
    bool commit();
    // The file is not wanted: its temporary file goes, the final name is left alone.
    void discard();

    const std::string& errorText() const { return error; }

private:
    bool openInPlace(const std::string& path, int flags);
    bool fail();
    void closeDescriptor();

    int fd = -1;
    std::string finalPath;
    std::string temporaryPath;
    std::optional<FileIdentity> previousIdentity;
    std::string error;
};

// Writes `contents` as the whole of the file at `path`, through an OutputFile. On failure
// returns the reason; the file under the name is then as it was.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents);
