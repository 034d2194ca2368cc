// Where an output lies decides how it is written, through the real executable: a regular
// file the atomic way wherever it is (under /dev/shm too), a pipe nobody reads waited for
// only until the user quits, and a recording into a pipe spooled, reaching it whole or not
// at all.
#include "FileText.h"
#include "RunProcess.h"
#include "SmallFileSystem.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

constexpr int randomRow = 8; // never repeats: cut at the limit
constexpr int menuRow = 16;

// A recording in memory-backed storage under /dev, its audio bound for a read-only folder:
// the audio cannot be made, and the recording it was to replace stays whole.
TEST(OutputPlace, ARegularFileUnderDevIsReplacedOnlyWhole) {
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm here";
    SmallFileSystem readOnly(1 << 20);
    REQUIRE_SMALL_FILE_SYSTEM(readOnly);
    ASSERT_TRUE(readOnly.makeReadOnly());
    std::string made = "/dev/shm/kestplay-test-XXXXXX";
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const fs::path shm = made;
    writeFileText(shm / "keep.vgm", "an earlier recording");
    TempDir dir;
    const auto result = runKestplay({"play", "-V", (shm / "keep.vgm").string(), "-W", (readOnly / "x.flac").string(),
                                     std::to_string(menuRow)},
                                    dir.path());
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_EQ(readFileText(shm / "keep.vgm"), "an earlier recording");
    EXPECT_EQ(std::distance(fs::directory_iterator(shm), fs::directory_iterator()), 1);
    fs::remove_all(shm);
}

// A named pipe that nobody opens for reading: the run waits for a reader, and a quit
// signal ends the wait and the run, which says that nothing was written.
TEST(OutputPlace, APipeWithoutAReaderIsWaitedForUntilTheUserQuits) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string pipe;
        std::string message;
    } cases[] = {
        {"a recording", {"play", "-V", "f.vgm", std::to_string(menuRow)}, "f.vgm",
         "kestplay: Cannot open VGM file 'f.vgm': no reader opened it before the run was stopped\n"},
        {"a rip's info text", {"rip", "-t", "1", "rf"}, "rf/Kest.txt",
         "kestplay: Cannot open info file 'rf/Kest.txt': no reader opened it before the run was stopped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories((dir / c.pipe).parent_path());
        ASSERT_EQ(mkfifo((dir / c.pipe).c_str(), 0600), 0);
        ProcessOptions options;
        options.signalNumber = SIGINT;
        options.signalAfter = std::chrono::milliseconds(2000);
        options.timeout = std::chrono::seconds(30);
        const auto result = runKestplay(c.args, dir.path(), options);
        ASSERT_FALSE(result.timedOut);
        EXPECT_TRUE(result.signalSent);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_TRUE(fs::is_fifo(dir / c.pipe));
    }
}

// `play -V - | reader` with a temporary folder that cannot take the spool: nothing reaches
// the pipe, and the message names the spool and why.
TEST(OutputPlace, ARecordingWhoseSpoolCannotBeWrittenSendsNothing) {
    SmallFileSystem full(64 << 10);
    REQUIRE_SMALL_FILE_SYSTEM(full);
    full.fill();
    const struct {
        std::string temporaryFolder;
        std::string message;
    } cases[] = {
        {full.path().string(), "kestplay: Cannot write VGM file '-': its spool in '" + full.path().string() +
                                   "' ($TMPDIR) cannot be written (nothing was sent to it): No space left on device\n"},
        {"/nonexistent/tmp", "kestplay: Cannot open VGM file '-': cannot make its spool: $TMPDIR names "
                             "'/nonexistent/tmp', which does not exist\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temporaryFolder);
        TempDir dir;
        ProcessOptions options;
        options.stdoutReadLimit = std::numeric_limits<std::size_t>::max();
        options.environment["TMPDIR"] = c.temporaryFolder;
        const auto result = runKestplay({"play", "-t", "60", "-V", "-", std::to_string(randomRow)}, dir.path(), options);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(result.out.size(), 0u);
    }
}

// A name that ends in '/' names a folder: one that is not there is told as such.
TEST(OutputPlace, AFolderNameForAFileSaysWhetherTheFolderIsThere) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"nosuchdir/", "No such file or directory"}, {"folder/", "Is a directory"}};
    for (const auto& c : cases) {
        const auto result = runKestplay({"play", "-V", c.name, std::to_string(menuRow)}, dir.path());
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_THAT(result.err, HasSubstr(std::string("kestplay: Cannot open VGM file '") + c.name + "': " + c.reason +
                                          "\n"));
    }
}

} // namespace
