// The files a run writes: one file under two names is refused, and a run that fails
// leaves none of its files behind.
#include "recording/OutputFiles.h"

#include "AdlBuilder.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int introRow = 15;

void touch(const fs::path& path, const std::string& content = "") {
    std::ofstream(path) << content;
}

TEST(OutputFiles, KnowsAFileOpenedUnderAnotherName) {
    TempDir dir;
    touch(dir / "out.vgm");
    fs::create_hard_link(dir / "out.vgm", dir / "hard.wav");
    fs::create_symlink(dir / "out.vgm", dir / "soft.wav");
    touch(dir / "other.wav");
    OutputFiles files;
    files.opened(dir / "out.vgm");
    EXPECT_TRUE(files.isOpened(dir / "out.vgm"));
    EXPECT_TRUE(files.isOpened(dir / "hard.wav"));
    EXPECT_TRUE(files.isOpened(dir / "soft.wav"));
    EXPECT_TRUE(files.isOpened((dir / "." / "out.vgm").string()));
    EXPECT_FALSE(files.isOpened(dir / "other.wav"));
    EXPECT_FALSE(files.isOpened(dir / "missing.wav"));
    files.keep();
}

TEST(OutputFiles, RemovesOnlyTheRegularFilesItOpenedWhileTheyAreStillThem) {
    TempDir dir;
    touch(dir / "made.vgm");
    touch(dir / "target.wav");
    fs::create_symlink(dir / "target.wav", dir / "link.wav");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    touch(dir / "replaced.vgm");
    {
        OutputFiles files;
        files.opened(dir / "made.vgm");
        files.opened(dir / "link.wav");
        files.opened(dir / "pipe");
        files.opened(dir / "replaced.vgm");
        // Something else puts another file in its place before the run fails.
        fs::remove(dir / "replaced.vgm");
        touch(dir / "replaced.vgm", "someone else's");
    }
    EXPECT_FALSE(fs::exists(dir / "made.vgm"));
    EXPECT_FALSE(fs::exists(dir / "target.wav")) << "the file behind the link is what was written";
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::exists(dir / "replaced.vgm"));

    touch(dir / "kept.vgm");
    {
        OutputFiles files;
        files.opened(dir / "kept.vgm");
        files.keep();
    }
    EXPECT_TRUE(fs::exists(dir / "kept.vgm"));
}

struct FailedRun {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
};

TEST(FailedRuns, LeaveNoFileOfTheirsAndSaySoAlike) {
    const FailedRun cases[] = {
        {"an audio file that cannot be opened", {"play", "-V", "o.vgm", "-W", "no/such/o.wav"}, 2,
         "kestplay: Cannot open WAV file 'no/such/o.wav': No such file or directory\n"},
        {"an audio file that cannot be written", {"play", "-V", "o.vgm", "-W", "/dev/full"}, 2,
         "kestplay: Cannot write WAV file '/dev/full': No space left on device\n"},
        {"a recording that cannot be written", {"play", "-W", "o.flac", "-V", "/dev/full"}, 2,
         "kestplay: Cannot write VGM file '/dev/full': No space left on device\n"},
        {"a recording that cannot be opened", {"play", "-W", "o.ogg", "-V", "no/such/o.vgm"}, 2,
         "kestplay: Cannot open VGM file 'no/such/o.vgm': No such file or directory\n"},
        {"a symbolic link to the recording, made by the run", {"play", "-V", "target.vgm", "-W", "link.wav"}, 1,
         "The VGM file and the WAV file must differ.\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_symlink("target.vgm", dir / "link.wav");
        auto args = c.args;
        args.push_back(std::to_string(introRow));
        const auto result = runKestplay(args, dir.path());
        EXPECT_EQ(result.exitStatus, c.status) << c.what << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << "\n" << result.err;
        for (const char* name : {"o.vgm", "o.wav", "o.flac", "o.ogg", "target.vgm"})
            EXPECT_FALSE(fs::exists(dir / name)) << c.what << ": " << name;
    }
}

TEST(FailedRuns, AHardLinkBetweenTheOutputsIsRefusedBeforeEitherIsTouched) {
    TempDir dir;
    touch(dir / "song.vgm", "an earlier recording");
    fs::create_hard_link(dir / "song.vgm", dir / "song.wav");
    const auto result = runKestplay({"play", "-V", "song.vgm", "-W", "song.wav", std::to_string(introRow)}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("The VGM file and the WAV file must differ.\n"), std::string::npos) << result.err;
    const Bytes kept = readFileBytes(dir / "song.vgm");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier recording");
}

} // namespace
