// Runs whose output fails, through the real executable: a file that cannot be opened or
// written, a full disk, a read-only folder, a reader that goes away. Each ends with status
// 2 and says what failed, leaves none of the run's files behind, and keeps every file
// that was there before as it was.
#include "AdlBuilder.h"
#include "RunProcess.h"
#include "SmallFileSystem.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int randomRow = 8;  // Peace 3: random detune, never repeats
constexpr int introRow = 15;  // ends by itself after about five seconds
constexpr int menuRow = 16;   // loops, with sound

// The temporary stream is closed at the end of the statement, so the content is in the file before
// the test starts a run. An existing file is truncated, and missing parent folders are not made.
void touch(const fs::path& path, const std::string& content = "") {
    std::ofstream(path) << content;
}

// One failing command line. `args` leaves out the track, which the loop appends as the last
// operand, and `message` is searched for anywhere in standard error, so other lines may surround
// it.
struct FailedRun {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
};

// The first four cases pair an output that works with one that fails, in both roles, so the good
// file has to go too. The next three have a failing output alone. In the last, both names lead to
// one file, which is a usage error with status 1 instead of 2.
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
        {"a recording alone that cannot be written", {"play", "-V", "/dev/full"}, 2,
         "kestplay: Cannot write VGM file '/dev/full': No space left on device\n"},
        {"an audio file alone that cannot be opened", {"play", "-W", "no/dir/x.wav"}, 2,
         "kestplay: Cannot open WAV file 'no/dir/x.wav': No such file or directory\n"},
        {"an audio file alone that cannot be written", {"play", "-W", "/dev/full"}, 2,
         "kestplay: Cannot write WAV file '/dev/full': No space left on device\n"},
        {"a symbolic link to the recording, made by the run", {"play", "-V", "target.vgm", "-W", "link.wav"}, 1,
         "The VGM file and the WAV file must differ.\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The link dangles at first: `target.vgm` does not exist until a run creates it, so the
        // two outputs of the last case become the same file only during the run. The other cases
        // never name the link, so it can be made for all of them.
        fs::create_symlink("target.vgm", dir / "link.wav");
        auto args = c.args;
        args.push_back(std::to_string(introRow));
        const auto result = runKestplay(args, dir.path());
        EXPECT_EQ(result.exitStatus, c.status) << c.what << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << "\n" << result.err;
        // One list serves every case, since a name the case did not use is simply absent.
        // `link.wav` is left out because the test made it, not the run.
        for (const char* name : {"o.vgm", "o.wav", "o.flac", "o.ogg", "target.vgm"})
            EXPECT_FALSE(fs::exists(dir / name)) << c.what << ": " << name;
    }
}

// The files in `dir`, but the per-user folder the run made there.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    // Only the top level is listed, and a subfolder counts as one name.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "xdg-data")
            names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The recording's path is usable and already holds a file, while the audio path lies in a folder
// that does not exist. The failure of the second output must not cost the user the old content of
// the first.
TEST(FailedRuns, KeepTheFilesTheyWouldHaveReplaced) {
    TempDir dir;
    touch(dir / "keep.vgm", "an earlier recording");
    fs::create_directory(dir / "out");
    touch(dir / "out" / "a.flac", "an earlier album");
    const auto result =
        runKestplay({"play", "-V", "keep.vgm", "-W", "no/such/a.flac", std::to_string(menuRow)}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("kestplay: Cannot open FLAC file 'no/such/a.flac': No such file or directory\n"),
              std::string::npos) << result.err;
    const Bytes kept = readFileBytes(dir / "keep.vgm");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier recording");
    // The whole listing is compared, so a leftover under any name fails the test, not just one
    // under an expected output name.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"keep.vgm", "out"})) << "no temporary file is left";
}

TEST(FailedRuns, AReadOnlyFolderForOneOutputKeepsTheOther) {
    TempDir dir;
    touch(dir / "keep.vgm", "an earlier recording");
    SmallFileSystem readOnly(1 << 20);
    REQUIRE_SMALL_FILE_SYSTEM(readOnly);
    // Without this the FLAC file could be created and the run would have no reason to fail, so the
    // test stops here if the switch does not work.
    ASSERT_TRUE(readOnly.makeReadOnly());
    // The same string goes into the command line and the expected message, because the message
    // quotes the path as the user gave it.
    const std::string flac = (readOnly / "a.flac").string();
    const auto result = runKestplay({"play", "-V", "keep.vgm", "-W", flac, std::to_string(menuRow)}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("Cannot open FLAC file '" + flac + "': Read-only file system\n"), std::string::npos)
        << result.err;
    const Bytes kept = readFileBytes(dir / "keep.vgm");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier recording");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.vgm"});
}

// A render onto a disk that fills up while it runs: the file it was to replace is still
// the complete old one, and nothing of the new one is left.
TEST(FailedRuns, AFullDiskKeepsTheFileThatWasToBeReplaced) {
    SmallFileSystem disk(4 << 20);
    REQUIRE_SMALL_FILE_SYSTEM(disk);
    // This run makes the two good files that the rest of the test compares against, hence an
    // assertion that ends the test if it fails.
    ASSERT_EQ(runKestplay({"play", "-t", "5", "-W", "menu.wav", "-V", "menu.vgz", std::to_string(menuRow)},
                          disk.path()).exitStatus, 0);
    const Bytes wav = readFileBytes(disk / "menu.wav");
    const Bytes vgz = readFileBytes(disk / "menu.vgz");
    // The disk is filled only after both files are made and read back. This adds the `filler`
    // entry expected in the listing below.
    disk.fill();
    // Thirty seconds instead of five, so a replaced or partly overwritten file could not equal the
    // old one.
    const auto result = runKestplay({"play", "-t", "30", "-W", "menu.wav", "-V", "menu.vgz", std::to_string(menuRow)},
                                    disk.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("'menu.wav': No space left on device\n"), std::string::npos) << result.err;
    EXPECT_EQ(readFileBytes(disk / "menu.wav"), wav);
    EXPECT_EQ(readFileBytes(disk / "menu.vgz"), vgz) << "the recording of a failed run is not kept either";
    // Five seconds at 44100 Hz are 220500 frames: the old file is still readable as a full sound
    // file, not merely unchanged.
    EXPECT_EQ(readSoundFile(disk / "menu.wav").frames(), 5u * 44100);
    EXPECT_EQ(namesIn(disk.path()), (std::vector<std::string>{"filler", "menu.vgz", "menu.wav"}));
}

TEST(FailedRuns, AHardLinkBetweenTheOutputsIsRefusedBeforeEitherIsTouched) {
    TempDir dir;
    touch(dir / "song.vgm", "an earlier recording");
    // A hard link needs an existing target, so the file is written first. Both names then stand
    // for one file although neither path is a link to the other, and comparing resolved paths
    // would not reveal it.
    fs::create_hard_link(dir / "song.vgm", dir / "song.wav");
    const auto result = runKestplay({"play", "-V", "song.vgm", "-W", "song.wav", std::to_string(introRow)}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("The VGM file and the WAV file must differ.\n"), std::string::npos) << result.err;
    // Reading one name is enough, as both share the same content.
    const Bytes kept = readFileBytes(dir / "song.vgm");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier recording");
}

TEST(FailedRuns, AnOutputThatCannotBeOpenedStopsTheRunBeforeAnyMusic) {
    TempDir dir;
    const auto result = runKestplay({"play", "-V", "missing/dir/out.vgm", "15"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("kestplay: Cannot open VGM file 'missing/dir/out.vgm': No such file or directory\n"),
              std::string::npos) << result.err;
    // The absence of the playing line shows that the output is opened before playback is
    // announced.
    EXPECT_EQ(result.err.find("Now playing"), std::string::npos);
}

TEST(FailedRuns, AFullDiskEndsTheRunWithStatusTwoInEveryAudioFormat) {
    TempDir dir;
    for (const char* name : {"full.wav", "full.flac", "full.ogg"}) {
        // Writes to `/dev/full` fail as on a full disk, while the link's own name supplies the
        // extension that selects the audio format. The message must quote the link, not its
        // target.
        std::filesystem::create_symlink("/dev/full", dir / name);
        const auto result = runKestplay({"play", "-W", name, std::to_string(menuRow)}, dir.path());
        EXPECT_EQ(result.exitStatus, 2) << name;
        EXPECT_NE(result.err.find(std::string("'") + name + "': No space left on device\n"), std::string::npos)
            << result.err;
    }
}

// As `kestplay play -V /dev/stdout 8 | head -c N`: the reader goes after N bytes.
struct ClosedPipeCase {
    const char* option;
    // Used twice: as the point where the reader leaves, and as the exact size of the output
    // expected back.
    std::size_t bytesRead;
    const char* message;
};

TEST(ClosedPipe, AWriteToAPipeWithoutAReaderIsReportedWithStatusTwo) {
    const ClosedPipeCase cases[] = {
        // The recording reaches the file only when it is finished: the reader is gone by then.
        {"-V", 0, "kestplay: Cannot write VGM file '/dev/stdout': Broken pipe"},
        {"-W", 1, "kestplay: Cannot write WAV file '/dev/stdout': Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir dir;
        ProcessOptions options;
        options.stdoutReadLimit = c.bytesRead;
        // The track never repeats, so `-t` bounds the run. Thirty seconds of audio are also far
        // more than a pipe holds, so writing is still going on after the reader has left.
        const auto result = runKestplay({"play", "-t", "30", c.option, "/dev/stdout", std::to_string(randomRow)},
                                        dir.path(), options);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out.size(), c.bytesRead);
    }
}

TEST(ClosedPipe, ListingToAPipeWithoutAReaderIsReportedWithStatusTwo) {
    TempDir dir;
    ProcessOptions options;
    // The reader leaves without taking a byte. For a listing that is an error, unlike for help,
    // which ends quietly with status 0 in the same situation.
    options.stdoutReadLimit = 0;
    const auto result = runKestplay({"list"}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_NE(result.err.find("kestplay: Cannot write standard output: Broken pipe"), std::string::npos) << result.err;
}

// What goes to standard output onto a full disk says so, however much of it there is: the
// note listing fills the stream's buffer many times over before the run ends.
TEST(FullStandardOutput, IsReportedAsAFullDiskWithStatusTwo) {
    for (const auto& args : {std::vector<std::string>{"list"}, std::vector<std::string>{"notes", std::to_string(menuRow)},
                             std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(args.front());
        TempDir dir;
        ProcessOptions options;
        // Standard output is a file here, not a pipe, so the expected reason is a full disk and
        // not a broken pipe. Help gets no exemption in this case.
        options.standardOutputFile = "/dev/full";
        const auto result = runKestplay(args, dir.path(), options);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_NE(result.err.find("kestplay: Cannot write standard output: No space left on device\n"),
                  std::string::npos)
            << result.err;
    }
}

} // namespace
