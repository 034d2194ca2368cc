#pragma once

#include <sys/types.h>

#include <functional>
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

// One file that a run writes, complete or not at all. A regular file, wherever it lies, is
// written under a temporary name in its folder (".NAME.kestplay-PID-XXXXXX") and renamed
// over the final name only once it is complete and has reached the disk: until then the
// final name holds what it held before, and whatever happens to the run a reader never
// finds half a file there. A file that is not committed is removed with its temporary
// name; one that existed stays as it was. Temporary files that a killed run left in the
// folder (their process gone, no one holding them) are removed when a file is made there.
//
// Only what is not a regular file is written in place: standard output (the name "-",
// refused when it is a terminal), a device, a pipe. A pipe with no reader yet is waited
// for, until one comes or the stop callback says so. Where the writer must go back in
// what it wrote (`spoolUnseekable`), an output that cannot seek gets a spool in the
// temporary folder, which reaches the output whole when the file is put in place.
//
// A symbolic link stays a link: the file it points to is the one replaced. A file replaced
// keeps its permissions; a new one gets those the umask leaves of rw-rw-rw-.
//
// Committing is two steps, so that the files of one run can be completed all before any
// of them replaces what was there: finish() brings each to the disk, putInPlace() then
// gives it its name.
class OutputFile {
public:
    static constexpr const char* standardOutputName = "-";

    struct Options {
        // Polled while a pipe waits for a reader and while a spool goes into a slow one:
        // true gives up.
        std::function<bool()> stop;
        bool spoolUnseekable = false;
    };

    OutputFile() = default;
    // Discards the file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` for writing: its temporary file, or the output itself where it is
    // written in place. False, with the reason in errorText(), when it cannot be opened.
    bool create(const std::string& path, Options options);
    bool create(const std::string& path);

    // What the writers write into: not for them to close. The spool, where there is one.
    int descriptor() const { return fd; }
    bool writtenInPlace() const { return inPlace; }
    // Whether what is written can be gone back to: not so on a pipe without a spool.
    bool canSeek() const;
    // Where the file ends up: the final name with its symbolic links followed, absolute.
    const std::string& target() const { return finalPath; }
    // The file under the final name before the run, when there was one.
    const std::optional<FileIdentity>& previous() const { return previousIdentity; }
    // Whether this and `other` end up as one file: the same target, or two names of one file.
    bool sameFileAs(const OutputFile& other) const;
    // The folder the spool lies in, for messages ("'/tmp' ($TMPDIR)"); empty without one.
    const std::string& spoolPlace() const { return spoolFolder; }
    // Whether the final name now holds what this run wrote.
    bool isPlaced() const { return placed; }

    // Writes all of `bytes`. False, with the reason in errorText(), when it cannot.
    bool writeAll(std::string_view bytes);

    // The file is complete: it reaches the disk (a file written in place is closed). False,
    // with the reason in errorText(), when that fails; the file is then discarded.
    bool finish();
    // The finished file takes its final name (a spool goes into its output). False, with the
    // reason in errorText(), when that fails; the final name then holds what it held before.
    bool putInPlace();
    // Both.
    bool commit() { return finish() && putInPlace(); }
    // The file is not wanted: its temporary file goes, the final name is left alone.
    void discard();

    const std::string& errorText() const { return error; }

private:
    bool createInPlace(const std::string& path, const Options& options);
    bool createReplacement(const std::string& path, const struct stat* existing);
    bool openSpool();
    bool copySpool();
    bool fail();
    bool failWith(std::string reason);
    void closeDescriptors();

    int fd = -1;
    int output = -1;       // with a spool: the output itself
    int folder = -1;       // the target's folder, for a file written the atomic way
    bool folderSyncs = false;
    bool inPlace = false;
    bool finished = false;
    bool placed = false;
    std::function<bool()> stop;
    std::string finalPath;
    std::string finalName;
    std::string temporaryName;
    std::string spoolFolder;
    std::optional<FileIdentity> previousIdentity;
    std::string error;
};

// Writes `contents` as the whole of the file at `path`, through an OutputFile. On failure
// returns the reason; the file under the name is then as it was.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents);
