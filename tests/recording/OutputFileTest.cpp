// An output file is complete or absent: written beside its final name, put in place by the
// commit alone, dropped without a trace otherwise; outputs that cannot be replaced are
// written in place; two names of one file are known as one.
#include "recording/OutputFile.h"

#include "AdlBuilder.h"
#include "FileText.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Writes straight to the file's descriptor and counts a short write as a failure. A fatal
// assertion in this helper ends the helper and not the calling test, so a test goes on after it
// and its later checks show the effect.
void put(const OutputFile& file, const std::string& text) {
    ASSERT_EQ(::write(file.descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(OutputFile, TheFinalNameKeepsTheOldFileUntilTheNewOneIsCommitted) {
    TempDir dir;
    writeFileText(dir / "song.vgm", "old");
    OutputFile file;
    ASSERT_TRUE(file.create((dir / "song.vgm").string())) << file.errorText();
    // False means the bytes go to a temporary file; without this the check of the old text below
    // would say little, as it rests on the two files being apart.
    EXPECT_FALSE(file.writtenInPlace());
    put(file, "new and longer");
    // All 14 bytes have been written by now, yet a reader of the final name still gets the three
    // old ones.
    EXPECT_EQ(readFileText(dir / "song.vgm"), "old");
    EXPECT_EQ(fileNamesIn(dir.path()).size(), 2u) << "the new file lies beside it";
    ASSERT_TRUE(file.commit()) << file.errorText();
    EXPECT_EQ(readFileText(dir / "song.vgm"), "new and longer");
    // The commit leaves a single name: the temporary one must be gone, not merely copied from.
    EXPECT_EQ(fileNamesIn(dir.path()), std::set<std::string>{"song.vgm"});
}

// Completing and putting in place are two steps: a run completes all its files first.
TEST(OutputFile, AFinishedFileTakesItsNameOnlyWhenPutInPlace) {
    TempDir dir;
    writeFileText(dir / "song.vgm", "old");
    OutputFile file;
    ASSERT_TRUE(file.create((dir / "song.vgm").string())) << file.errorText();
    put(file, "new");
    // finish() completes the temporary file and leaves the final name alone; isPlaced() turns true
    // with putInPlace(). A run with several outputs can thus still back out after the first one is
    // complete.
    ASSERT_TRUE(file.finish()) << file.errorText();
    EXPECT_EQ(readFileText(dir / "song.vgm"), "old");
    EXPECT_FALSE(file.isPlaced());
    ASSERT_TRUE(file.putInPlace()) << file.errorText();
    EXPECT_TRUE(file.isPlaced());
    EXPECT_EQ(readFileText(dir / "song.vgm"), "new");
    EXPECT_EQ(fileNamesIn(dir.path()), std::set<std::string>{"song.vgm"});
}

// In memory-backed folders under /dev too: only what is not a regular file is written in place.
TEST(OutputFile, ARegularFileIsReplacedTheSameWayWhereverItLies) {
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm here";
    std::string made = "/dev/shm/kestplay-test-XXXXXX";
    // mkdtemp overwrites the six X's in the string itself, so it needs writable storage, and the
    // path may be taken from the string only after the call.
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const fs::path dir = made;
    writeFileText(dir / "keep.vgm", "old");
    {
        // Nothing is committed in this block, so the destructor at its end has to remove the
        // temporary file; the checks come after the brace for that reason.
        OutputFile file;
        ASSERT_TRUE(file.create((dir / "keep.vgm").string())) << file.errorText();
        EXPECT_FALSE(file.writtenInPlace());
        put(file, "new, not kept");
    }
    EXPECT_EQ(readFileText(dir / "keep.vgm"), "old");
    EXPECT_EQ(fileNamesIn(dir), std::set<std::string>{"keep.vgm"});
    // The folder came from mkdtemp and no TempDir owns it, so it is removed by hand.
    fs::remove_all(dir);
}

TEST(OutputFile, AFileNotCommittedLeavesNoTraceAndTheOldFileAsItWas) {
    TempDir dir;
    writeFileText(dir / "kept.wav", "old");
    {
        // Two ways of not committing are tried: an explicit discard() over an existing file, and
        // plain destruction where no file was. The first must bring back nothing but the old file,
        // the second must not leave even an empty new.wav.
        OutputFile dropped;
        ASSERT_TRUE(dropped.create((dir / "kept.wav").string()));
        put(dropped, "half a file");
        dropped.discard();
        OutputFile abandoned; // as when a run fails before it can decide
        ASSERT_TRUE(abandoned.create((dir / "new.wav").string()));
        put(abandoned, "half a file");
    }
    EXPECT_EQ(fileNamesIn(dir.path()), std::set<std::string>{"kept.wav"});
    EXPECT_EQ(readFileText(dir / "kept.wav"), "old");
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    TempDir dir;
    writeFileText(dir / "private.vgm", "old");
    // Mode 0600 differs from the 0644 a new file gets under the mask set below, so a mode that was
    // carried over can be told from a fresh one.
    fs::permissions(dir / "private.vgm", fs::perms::owner_read | fs::perms::owner_write);
    // The mask belongs to the whole process: it is fixed here so that the result does not hang on
    // the caller's environment, and the old value is set again after the loop. A new file asks for
    // 0666, and 0666 without the bits of 022 is 0644.
    const mode_t mask = ::umask(022);
    for (const char* name : {"private.vgm", "fresh.vgm"}) {
        OutputFile file;
        ASSERT_TRUE(file.create((dir / name).string()));
        // Both files are committed empty, as their permissions are all that is looked at.
        ASSERT_TRUE(file.commit());
    }
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "private.vgm").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "fresh.vgm").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(OutputFile, ASymbolicLinkStaysALinkAndTheFileItPointsToIsReplaced) {
    TempDir dir;
    fs::create_directory(dir / "store");
    writeFileText(dir / "store" / "menu.flac", "old");
    // A relative target counts from the folder of the link, not from the working directory, so
    // create() has to resolve "store/menu.flac" against the TempDir.
    fs::create_symlink("store/menu.flac", dir / "link.flac");
    fs::create_symlink("store/later.flac", dir / "ahead.flac"); // points where nothing is yet
    for (const char* name : {"link.flac", "ahead.flac"}) {
        OutputFile file;
        ASSERT_TRUE(file.create((dir / name).string()));
        // The text is the link's own name, so the reads below show which link led to which file.
        put(file, name);
        ASSERT_TRUE(file.commit()) << file.errorText();
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.flac"));
    EXPECT_TRUE(fs::is_symlink(dir / "ahead.flac"));
    EXPECT_EQ(readFileText(dir / "store" / "menu.flac"), "link.flac");
    EXPECT_EQ(readFileText(dir / "store" / "later.flac"), "ahead.flac");
    // The folder the links point into must hold the two finished files and no temporary one.
    EXPECT_EQ(fileNamesIn(dir / "store"), (std::set<std::string>{"later.flac", "menu.flac"}));
}

TEST(OutputFile, APipeOrADeviceIsWrittenInPlace) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The reading end is opened first so that create() finds a reader and need not wait.
    // O_NONBLOCK is needed because opening a pipe for reading would otherwise block until a writer
    // comes, and the only writer is made further down in this same thread.
    const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OutputFile pipe;
    ASSERT_TRUE(pipe.create((dir / "pipe").string())) << pipe.errorText();
    EXPECT_TRUE(pipe.writtenInPlace());
    // No spool was asked for, so the descriptor is the pipe itself, which has no position to go
    // back to.
    EXPECT_FALSE(pipe.canSeek());
    put(pipe, "through");
    // Eight zeroed bytes hold the seven of "through" and leave a closing null for the string
    // comparison.
    char got[8] = {};
    // The read comes before the commit: what is written in place reaches the reader at once.
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    EXPECT_TRUE(pipe.commit());
    ::close(reader);
    // The commit must not have put a regular file where the pipe was.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));

    OutputFile null;
    ASSERT_TRUE(null.create("/dev/null"));
    EXPECT_TRUE(null.writtenInPlace());
    EXPECT_TRUE(null.commit());
    // The device has to be a device still; replacing it by a file would break other programs.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A pipe nobody reads yet: the open does not wait in the kernel, where no signal ends it,
// but asks again and again until a reader comes or the stop callback gives up.
TEST(OutputFile, APipeWithoutAReaderIsWaitedForUntilOneComesOrTheRunStops) {
    TempDir dir;
    const fs::path fifo = dir / "f.vgm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int asked = 0;
    OutputFile given;
    // The callback answers false, false, true, so create() has to ask three times and give up on
    // the third. The second option, false, means no spool.
    EXPECT_FALSE(given.create(fifo.string(), {[&] { return ++asked == 3; }, false}));
    EXPECT_EQ(given.errorText(), "no reader opened it before the run was stopped");
    EXPECT_EQ(asked, 3);

    int reader = -1;
    // This open blocks until a writer is there, so the two sides wait for each other: create()
    // keeps asking for about 200 ms, then finds this reader, and its own open lets the thread go
    // on.
    std::thread comes([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reader = ::open(fifo.c_str(), O_RDONLY);
    });
    OutputFile waited;
    // The callback never gives up, so the reader's arrival is what ends the wait.
    const bool created = waited.create(fifo.string(), {[] { return false; }, false});
    // The join comes before the assertions: a fatal one would leave the test with the thread still
    // joinable, which ends the process, and `reader` may be read only once the thread that sets it
    // is done.
    comes.join();
    ASSERT_TRUE(created) << waited.errorText();
    ASSERT_GE(reader, 0);
    put(waited, "came");
    EXPECT_TRUE(waited.commit());
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "came");
    ::close(reader);
}

TEST(OutputFile, AFolderNameSaysWhetherTheFolderIsThere) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    OutputFile file;
    // The slash at the end asks for a folder. Where none is, the error is that it is missing;
    // where one is, that it is a folder. The same object is used again after the failed create().
    EXPECT_FALSE(file.create((dir / "nosuchdir/").string()));
    EXPECT_EQ(file.errorText(), "No such file or directory");
    EXPECT_FALSE(file.create((dir / "folder/").string()));
    EXPECT_EQ(file.errorText(), "Is a directory");
    EXPECT_EQ(fileNamesIn(dir.path()), std::set<std::string>{"folder"});
}

// The temporary name is longer than the final one; a final name as long as a path may be
// (4095 bytes) is written all the same.
TEST(OutputFile, ANameAsLongAsAPathMayBeIsWritten) {
    TempDir dir;
    fs::path folder = dir.path();
    const std::string part(200, 'd');
    const std::string name(200, 'n');
    // Each round adds a separator and 200 letters, and stops while there is still room for one
    // more folder and the file name, with their separators.
    while (folder.string().size() + 1 + part.size() + 1 + part.size() + 1 + name.size() < PATH_MAX)
        folder /= part;
    // The last folder's name fills the path up to 4095 bytes.
    folder /= std::string(PATH_MAX - 1 - folder.string().size() - 1 - 1 - name.size(), 'e');
    fs::create_directories(folder);
    const fs::path path = folder / name;
    // PATH_MAX is 4096 and counts the closing null byte, so this is the longest path the system
    // takes in one call. A temporary name beside it would exceed the limit if it were passed as a
    // full path.
    ASSERT_EQ(path.string().size(), PATH_MAX - 1u);
    OutputFile file;
    ASSERT_TRUE(file.create(path.string())) << file.errorText();
    put(file, "long");
    ASSERT_TRUE(file.commit()) << file.errorText();
    EXPECT_EQ(fileNamesIn(folder), std::set<std::string>{name});
}

// A killed run leaves its temporary file; the next file made in that folder removes it, but
// never one whose process is alive or that someone holds, nor a file of another naming.
TEST(OutputFile, TheTemporaryFilesOfAKilledRunAreRemovedByALaterOne) {
    TempDir dir;
    // The child exits at once, which yields a process number that was real and is now free.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, a dead child stays in the process table and its number still looks
    // alive, so the leftovers would not count as those of a killed run.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // A temporary name is a dot, the final name, a marker, the process number and six characters.
    // The four names differ from a removable one in a single respect each: this one in none, the
    // next by a lock, then by a live process, then by an ending of three characters instead of
    // six.
    const std::string leftover = ".song.vgm.kestplay-" + std::to_string(gone) + "-AbC123";
    const std::string held = ".song.wav.kestplay-" + std::to_string(gone) + "-XyZ789";
    const std::string alive = ".song.flac.kestplay-" + std::to_string(getpid()) + "-QwE456";
    const std::string another = ".song.vgm.kestplay-" + std::to_string(gone) + "-abc";
    for (const auto& name : {leftover, held, alive, another, std::string("song.vgm")})
        writeFileText(dir / name, "left");
    const int holder = ::open((dir / held).c_str(), O_RDONLY);
    // A flock belongs to the opened file, not to the process, so a second open of the same file
    // meets this lock even from within this process. The holder stays open past the commit, as
    // closing it would free the lock.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    OutputFile file;
    // The final name is a different one on purpose: leftovers are cleared by folder and owner, not
    // by the file now being written.
    ASSERT_TRUE(file.create((dir / "other.vgm").string())) << file.errorText();
    ASSERT_TRUE(file.commit());
    ::close(holder);
    EXPECT_EQ(fileNamesIn(dir.path()), (std::set<std::string>{held, alive, another, "song.vgm", "other.vgm"}));
}

TEST(OutputFile, ASpoolThatCannotBeMadeSaysWhy) {
    const char* before = std::getenv("TMPDIR");
    // The text is copied because a later setenv may make the pointer from getenv invalid; `before`
    // then serves just to tell an unset variable from an empty one.
    const std::string kept = before != nullptr ? before : "";
    TempDir dir;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // This path opens the pipe's writing end a second time by name. The reading end stays open in
    // this process, so create() has no reader to wait for.
    const std::string pipePath = "/proc/self/fd/" + std::to_string(ends[1]);
    // The first case names a folder that does not exist, the second a regular file in place of a
    // folder; each has its own wording, and both tell the user that the place came from $TMPDIR.
    const struct {
        std::string folder;
        std::string message;
    } cases[] = {
        {(dir / "none").string(), "cannot make its spool: $TMPDIR names '" + (dir / "none").string() +
                                      "', which does not exist"},
        {(dir / "file").string(), "cannot make its spool in '" + (dir / "file").string() +
                                      "' ($TMPDIR): Not a directory"},
    };
    writeFileText(dir / "file", "");
    for (const auto& c : cases) {
        setenv("TMPDIR", c.folder.c_str(), 1);
        OutputFile file;
        // No stop callback, and true asks for a spool, which is made in $TMPDIR.
        EXPECT_FALSE(file.create(pipePath, {{}, true}));
        EXPECT_EQ(file.errorText(), c.message);
    }
    // Later tests in this process see the same environment, so an unset variable has to become
    // unset again and not empty.
    if (before != nullptr)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(OutputFile, AFileThatCannotBeMadeSaysWhyAndLeavesNothing) {
    TempDir dir;
    OutputFile file;
    // One object goes through three failed calls in a row, so a failure must leave it fit for
    // another create() and each error text must replace the last.
    EXPECT_FALSE(file.create((dir / "missing" / "out.vgm").string()));
    EXPECT_EQ(file.errorText(), "No such file or directory");
    EXPECT_FALSE(file.create(""));
    EXPECT_EQ(file.errorText(), "No such file or directory");
    fs::create_directory(dir / "folder");
    // Without a slash at the end, an existing folder is refused just the same.
    EXPECT_FALSE(file.create((dir / "folder").string()));
    EXPECT_EQ(file.errorText(), "Is a directory");
    EXPECT_EQ(fileNamesIn(dir.path()), std::set<std::string>{"folder"});
    // A temporary file could also have been left inside the folder, which the listing above would
    // not show.
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(OutputFile, TwoNamesOfOneFileEndUpAsOne) {
    TempDir dir;
    writeFileText(dir / "out.vgm", "old");
    fs::create_hard_link(dir / "out.vgm", dir / "hard.wav");
    fs::create_symlink("out.vgm", dir / "soft.wav");
    fs::create_symlink("later.vgm", dir / "ahead.wav");
    // The files opened here are never committed: each is dropped when its pointer goes, so out.vgm
    // stays the old file and the links keep their meaning from one check to the next. EXPECT is
    // used because a fatal assertion cannot stand in a function that returns a value.
    const auto opened = [&](const fs::path& path) {
        auto file = std::make_unique<OutputFile>();
        EXPECT_TRUE(file->create(path.string()));
        return file;
    };
    const auto vgm = opened(dir / "out.vgm");
    // A hard link has another path but the same file behind it, so comparing resolved paths would
    // not find this one.
    EXPECT_TRUE(opened(dir / "hard.wav")->sameFileAs(*vgm));
    EXPECT_TRUE(opened(dir / "soft.wav")->sameFileAs(*vgm));
    EXPECT_TRUE(opened(dir / "." / "out.vgm")->sameFileAs(*vgm));
    // Here nothing exists under either name, so the two can match only by the place where the file
    // will be. Both temporaries live until the end of the statement.
    EXPECT_TRUE(opened(dir / "ahead.wav")->sameFileAs(*opened(dir / "later.vgm")));
    EXPECT_FALSE(opened(dir / "other.wav")->sameFileAs(*vgm));
}

TEST(OutputFile, WritingAWholeFileReplacesItOrLeavesIt) {
    TempDir dir;
    EXPECT_EQ(writeWholeFile((dir / "Kest.txt").string(), "first"), std::nullopt);
    EXPECT_EQ(writeWholeFile((dir / "Kest.txt").string(), "second"), std::nullopt);
    EXPECT_EQ(readFileText(dir / "Kest.txt"), "second");
    // /dev/full takes the open and fails each write with ENOSPC; the error comes back as text,
    // where success gives nullopt.
    EXPECT_EQ(writeWholeFile("/dev/full", "anything"), "No space left on device");
    EXPECT_EQ(fileNamesIn(dir.path()), std::set<std::string>{"Kest.txt"});
}

} // namespace
