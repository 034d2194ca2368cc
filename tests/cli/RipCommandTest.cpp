// `kestplay rip` through the real executable, on a small crafted soundtrack of our own:
// the files it names, the playlist and the info text, that its files are what `play`
// writes, that the number of workers changes nothing, and its errors.
#include "RefusedValues.h"
#include "AdlCompiler.h"
#include "PakBuilder.h"
#include "RunProcess.h"
#include "SmallFileSystem.h"
#include "SoundFileReader.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gmock/gmock.h>
#include <sched.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <string>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Tracks 2, 4, 6 and 8 loop: the loop runs from tick 10 to tick 24 (frames 6125 to 14700).
// Tracks 3, 5 and 7 end: their last tick is tick 99 (frame 60637), inside the render's
// 64-frame step that ends at frame 60672; they play no note, so nothing rings on.
const std::string soundtrackSource = std::string(fixtures::introAndLoopSong) + R"(
.track 4 song
.track 6 song
.track 8 song
.track 3 ends
.track 5 ends
.track 7 ends
.program ends 2 9 10
    chtempo 128
    rest 50
    stop
)";

// Every music file of the track table but KEST3.ADL (Peace 3, row 8), in one archive.
void writeSoundtrack(const fs::path& dataDirectory) {
    const Bytes adl = AdlCompiler().compile(soundtrackSource, "soundtrack.adls").adl;
    PakBuilder archive;
    for (int file = 0; file <= 20; ++file)
        if (file != 3)
            archive.add("KEST" + std::to_string(file) + ".ADL", adl);
    fs::create_directories(dataDirectory);
    archive.writeTo(dataDirectory / "SOUND.PAK");
}

std::map<std::string, Bytes> treeOf(const fs::path& directory) {
    std::map<std::string, Bytes> tree;
    for (const auto& entry : fs::directory_iterator(directory))
        tree[entry.path().filename().string()] = readFileBytes(entry.path());
    return tree;
}

std::string textOf(const fs::path& path) {
    const Bytes bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class Rip : public ::testing::Test {
protected:
    void SetUp() override { writeSoundtrack(dir / "data"); }

    ProcessResult kestplay(const std::vector<std::string>& args, ProcessOptions options = {}) {
        return runKestplayIsolated(args, dir.path(), std::move(options));
    }

    TempDir dir;
};

TEST_F(Rip, WritesEveryTrackWithItsPlaylistAndInfoAndSkipsTheOneWithoutMusic) {
    const auto result = kestplay({"rip", "--audio", "flac", "-j", "4", "out"});
    EXPECT_EQ(result.exitStatus, 2) << "a track was skipped\n" << result.err;
    EXPECT_THAT(result.err, HasSubstr("kestplay: Skipping 08 Peace 3: "));
    EXPECT_THAT(result.err, HasSubstr("Cannot find 'KEST3.ADL'!"));
    EXPECT_EQ(splitLines(result.err).back(),
              "Ripped 31 of 32 tracks into 'out' on 4 workers; 1 track skipped, its music missing.")
        << "the rip's last line, off a terminal too";

    const auto tree = treeOf(dir / "out");
    EXPECT_EQ(tree.size(), 31u * 2 + 3);
    for (const char* name : {"00 Attack 1.vgz", "00 Attack 1.flac", "16 Menu.vgz", "16 Menu.flac", "26 Game stat.vgz",
                             "31 Finale S.flac", "Kest.m3u", "Kest (FLAC).m3u", "Kest.txt"})
        EXPECT_EQ(tree.count(name), 1u) << name;
    EXPECT_EQ(tree.count("08 Peace 3.vgz"), 0u);

    // Looping rows last their intro, two passes and the fade: 6125 + 2 * 8575 + 441000
    // frames, 10.5 s; the others their whole recording: 60672 frames, 1.4 s.
    const auto playlist = splitLines(textOf(dir / "out" / "Kest.m3u"));
    ASSERT_EQ(playlist.size(), 1u + 2 * 31);
    EXPECT_EQ(playlist[0], "#EXTM3U");
    EXPECT_EQ(playlist[1], "#EXTINF:1,Attack 1");
    EXPECT_EQ(playlist[2], "00 Attack 1.vgz");
    EXPECT_EQ(playlist[13], "#EXTINF:11,Peace 1");
    EXPECT_EQ(playlist[14], "06 Peace 1.vgz");
    EXPECT_EQ(playlist[17], "#EXTINF:11,Peace 4") << "Peace 3 is left out";
    EXPECT_EQ(playlist[18], "09 Peace 4.vgz");
    EXPECT_EQ(playlist.back(), "31 Finale S.vgz");
    // The album's playlist: the same tracks, as the audio files.
    const auto album = splitLines(textOf(dir / "out" / "Kest (FLAC).m3u"));
    ASSERT_EQ(album.size(), playlist.size());
    EXPECT_EQ(album[13], "#EXTINF:11,Peace 1");
    EXPECT_EQ(album[14], "06 Peace 1.flac");
    EXPECT_EQ(album.back(), "31 Finale S.flac");

    const std::string info = textOf(dir / "out" / "Kest.txt");
    EXPECT_THAT(info, HasSubstr("Game:        Kest\n"));
    EXPECT_THAT(info, HasSubstr("System:      IBM PC/AT\n"));
    EXPECT_THAT(info, HasSubstr("YM3812"));
    EXPECT_THAT(info, HasSubstr("kestplay "));
    EXPECT_THAT(info, HasSubstr("KEST0.ADL"));
    EXPECT_THAT(info, HasSubstr(runProcess({"/usr/bin/md5sum", (dir / "data" / "SOUND.PAK").string()}).out.substr(0, 32) +
                                "  SOUND.PAK\n"));
    EXPECT_THAT(info, ::testing::Not(HasSubstr(dir.path().string()))) << "no path of the ripper's machine";
    EXPECT_THAT(info, ::testing::Not(HasSubstr("/data"))) << "no path of the ripper's machine";
    const auto lines = splitLines(info);
    const auto row = [&](const std::string& start) {
        for (const auto& line : lines)
            if (line.rfind(start, 0) == 0)
                return line;
        return std::string();
    };
    EXPECT_EQ(row(" 0  Attack 1"),
              " 0  Attack 1    00 Attack 1.vgz     00 Attack 1.flac    0:01.375     -            -            ends");
    EXPECT_EQ(row(" 6  Peace 1"),
              " 6  Peace 1     06 Peace 1.vgz      06 Peace 1.flac     0:10.527     0:00.138     0:00.194     loops");
    EXPECT_THAT(row(" 8  Peace 3"), HasSubstr("not ripped: "));
}

TEST_F(Rip, ItsFilesAreWhatPlayWrites) {
    ASSERT_EQ(kestplay({"rip", "--audio", "flac", "--loops", "3", "--fade", "0.5", "out"}).exitStatus, 2);
    ASSERT_EQ(kestplay({"play", "--loops", "3", "--fade", "0.5", "-V", "menu.vgz", "-W", "menu.flac", "16"}).exitStatus, 0);
    ASSERT_EQ(kestplay({"play", "--loops", "3", "--fade", "0.5", "-V", "attack.vgz", "-W", "attack.flac", "0"}).exitStatus, 0);
    EXPECT_EQ(readFileBytes(dir / "out" / "16 Menu.vgz"), readFileBytes(dir / "menu.vgz"));
    EXPECT_EQ(readFileBytes(dir / "out" / "16 Menu.flac"), readFileBytes(dir / "menu.flac"));
    EXPECT_EQ(readFileBytes(dir / "out" / "00 Attack 1.vgz"), readFileBytes(dir / "attack.vgz"));
    EXPECT_EQ(readFileBytes(dir / "out" / "00 Attack 1.flac"), readFileBytes(dir / "attack.flac"));
    EXPECT_EQ(readGd3(gunzip(readFileBytes(dir / "out" / "16 Menu.vgz"))).at(0), "Menu");
}

TEST_F(Rip, OneWorkerAndEightMakeTheSameFiles) {
    ASSERT_EQ(kestplay({"rip", "--audio", "wav", "--fade", "0", "-j", "1", "one"}).exitStatus, 2);
    ASSERT_EQ(kestplay({"rip", "--audio", "wav", "--fade", "0", "-j", "8", "eight"}).exitStatus, 2);
    const auto one = treeOf(dir / "one");
    EXPECT_EQ(one.size(), 31u * 2 + 3);
    EXPECT_TRUE(one == treeOf(dir / "eight"));
}

TEST_F(Rip, ADirectoryThatCannotBeMadeFailsBeforeAnyWork) {
    writeFileBytes(dir / "taken", Bytes{'x'});
    for (const char* target : {"taken", "taken/sub"}) {
        const auto result = kestplay({"rip", target});
        EXPECT_EQ(result.exitStatus, 2) << target;
        EXPECT_THAT(result.err, HasSubstr(std::string("kestplay: Cannot create directory '") + target + "': "));
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("Skipping"))) << "before the music is loaded";
    }
    EXPECT_EQ(readFileBytes(dir / "taken"), Bytes{'x'});
}

TEST_F(Rip, BadOptionsAreUsageErrors) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"rip"}, "Bad number of positional arguments.\n"},
        {{"rip", "a", "b"}, "Bad number of positional arguments.\n"},
        {{"rip", "--audio", "mp3", "out"}, "Unknown audio format: 'mp3' (use flac, wav or ogg).\n"},
        {{"rip", "-j", "0", "out"}, "-j 0" + refused::jobsAllowed},
        {{"rip", "--loops", "x", "out"}, "--loops x" + refused::loopsAllowed},
        // Once a run that failed with status 2.
        {{"rip", ""}, "The directory name is empty: give the directory to rip into.\n"},
    };
    for (const auto& [args, message] : cases) {
        const auto result = kestplay(args);
        EXPECT_EQ(result.exitStatus, 1) << testing::PrintToString(args);
        EXPECT_THAT(result.err, HasSubstr(message));
        EXPECT_THAT(result.err, HasSubstr("Try 'kestplay --help'.\n"));
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// One word for the audio format, in any letter case; "--audio F", its old spelling, still
// works. Quiet, the rip says nothing, and the info text still carries each archive's
// checksum, made only now.
TEST_F(Rip, TheFormatIsOneWordInAnyLetterCase) {
    for (const char* option : {"--format", "-f", "--audio"}) {
        SCOPED_TRACE(option);
        fs::remove_all(dir / "out");
        const auto result = kestplay({"rip", "-q", option, "WaV", "--fade", "0", "out"});
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_EQ(result.err, "kestplay: Skipping 08 Peace 3: Cannot find 'KEST3.ADL'!\n");
        EXPECT_TRUE(fs::exists(dir / "out" / "16 Menu.wav"));
        EXPECT_THAT(textOf(dir / "out" / "Kest.txt"),
                    HasSubstr(runProcess({"/usr/bin/md5sum", (dir / "data" / "SOUND.PAK").string()}).out.substr(0, 32) +
                              "  SOUND.PAK\n"));
    }
}

// A track that cannot be written stops the rip; the rest reads as given up for that
// reason, not as if the user had stopped it. Longest first, one worker: Attack 1 (row 0,
// a song that ends, the longest kind here) comes first and fails.
TEST_F(Rip, AFailedTrackGivesTheRestUpAndSaysWhy) {
    fs::create_directories(dir / "out" / "00 Attack 1.vgz");
    const auto result = kestplay({"rip", "-j", "1", "out"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("00 Attack 1.vgz"));
    EXPECT_THAT(result.err, HasSubstr("kestplay: The rip was given up after that failure: 30 more tracks were not "
                                      "ripped.\n"));
    EXPECT_EQ(splitLines(result.err).back(), "Ripped 0 of 32 tracks into 'out' on 1 worker; 1 track skipped, its "
                                             "music missing; 1 track failed; 30 tracks given up.");
    const std::string info = textOf(dir / "out" / "Kest.txt");
    EXPECT_THAT(info, HasSubstr("16  Menu        not ripped: the rip was given up when another track could not be "
                                "written\n"));
    EXPECT_THAT(info, ::testing::Not(HasSubstr("the rip was stopped")));
}

// With no music anywhere it says so once, with where it looked, and makes nothing.
TEST(RipWithoutMusic, SaysSoOnceAndMakesNothing) {
    TempDir dir;
    const auto result = runKestplayIsolated({"rip", "out"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    const auto lines = splitLines(result.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "kestplay: Cannot find the game's music."), 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("kestplay looked for KEST0.ADL, KEST1.ADL, KEST2.ADL,"));
    EXPECT_THAT(result.err, HasSubstr("KEST19.ADL and KEST20.ADL, as loose files"));
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("Skipping")));
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(RipStopped, CtrlCLeavesOnlyWholeTracks) {
    // The demo soundtrack, each track up to 20 s; the signal comes once a track's render
    // is over (its recording reaches the file only then).
    TempDir dir;
    ProcessOptions options;
    options.signalNumber = SIGINT;
    options.signalWhen = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir / "out", error))
            if (entry.path().extension() == ".vgz" && entry.file_size(error) > 0)
                return true;
        return false;
    };
    const auto result = runKestplay({"rip", "--audio", "flac", "-t", "20", "-j", "2", "out"}, dir.path(), options);
    ASSERT_TRUE(result.signalSent) << "the rip ended before the signal";
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    std::set<std::string> vgz, flac;
    for (const auto& [name, bytes] : treeOf(dir / "out")) {
        const std::string stem = name.substr(0, name.rfind('.'));
        if (name.ends_with(".vgz")) {
            vgz.insert(stem);
            const Bytes vgm = gunzip(bytes);
            EXPECT_TRUE(decodeVgmCommands(vgm).ended) << name;
            EXPECT_EQ(readLE32(vgm, 0x04), vgm.size() - 4) << name;
        } else if (name.ends_with(".flac")) {
            flac.insert(stem);
            EXPECT_GT(readSoundFile(dir / "out" / name).frames(), 0u) << name;
        } else {
            EXPECT_TRUE(name == "Kest.m3u" || name == "Kest (FLAC).m3u" || name == "Kest.txt") << name;
        }
    }
    EXPECT_EQ(vgz, flac) << "each track has both files, or neither";
    EXPECT_GE(vgz.size(), 1u);
    EXPECT_LT(vgz.size(), 32u);
    EXPECT_EQ(splitLines(result.err).back(), "Ripped " + std::to_string(vgz.size()) + " of 32 tracks into 'out' on 2 "
                                             "workers; stopped before " + std::to_string(32 - vgz.size()) +
                                             (vgz.size() == 31 ? " track." : " tracks."));
    EXPECT_EQ(splitLines(textOf(dir / "out" / "Kest.m3u")).size(), 1 + 2 * vgz.size());
}

// Without -j, as many workers as the processors the rip may run on: one under `taskset -c
// N`, as the rip is started from a thread bound to one processor (the affinity is
// inherited); quiet, no summary.
TEST_F(Rip, ItsWorkersAreTheProcessorsItMayRunOn) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    ProcessResult bound, quiet;
    std::thread starter([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        bound = kestplay({"rip", "out"});
        quiet = kestplay({"-q", "rip", "out"});
    });
    starter.join();
    EXPECT_EQ(splitLines(bound.err).back(),
              "Ripped 31 of 32 tracks into 'out' on 1 worker; 1 track skipped, its music missing.");
    EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("Ripped")));
    if (CPU_COUNT(&allowed) > 1) {
        const auto unbound = kestplay({"rip", "out"});
        EXPECT_THAT(splitLines(unbound.err).back(),
                    HasSubstr("on " + std::to_string(std::min(CPU_COUNT(&allowed), 31)) + " workers"));
    }
}

TEST_F(Rip, ATrackNotRippedAgainKeepsItsFilesFromBeforeAndTheIndexSaysSo) {
    writeFileBytes(dir / "data" / "KEST3.ADL", AdlCompiler().compile(soundtrackSource, "soundtrack.adls").adl);
    ASSERT_EQ(kestplay({"rip", "out"}).exitStatus, 0);
    const Bytes peace3 = readFileBytes(dir / "out" / "08 Peace 3.vgz");
    fs::remove(dir / "data" / "KEST3.ADL");
    EXPECT_EQ(kestplay({"rip", "out"}).exitStatus, 2);
    EXPECT_EQ(readFileBytes(dir / "out" / "08 Peace 3.vgz"), peace3);
    const auto playlist = splitLines(textOf(dir / "out" / "Kest.m3u"));
    ASSERT_EQ(playlist.size(), 1u + 2 * 32);
    EXPECT_EQ(playlist[17], "#EXTINF:-1,Peace 3") << "its length is not known to this rip";
    EXPECT_EQ(playlist[18], "08 Peace 3.vgz");
    EXPECT_THAT(textOf(dir / "out" / "Kest.txt"),
                HasSubstr("\n 8  Peace 3     08 Peace 3.vgz      kept from an earlier rip\n"));
}

// A rip run again onto a disk that has filled up since: every file of the earlier rip is
// still there as it was, its playlist and info text too, and no half-made file is left.
TEST(RipOnAFullDisk, KeepsTheEarlierRipWhole) {
    SmallFileSystem disk(8 << 20);
    REQUIRE_SMALL_FILE_SYSTEM(disk);
    ASSERT_EQ(runKestplay({"rip", "-t", "10", "out"}, disk.path()).exitStatus, 0);
    const auto before = treeOf(disk / "out");
    ASSERT_EQ(before.size(), 32u + 2);
    disk.fill();
    const auto result = runKestplay({"rip", "-t", "20", "out"}, disk.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("No space left on device"));
    EXPECT_TRUE(treeOf(disk / "out") == before);
}

// The second of two rips into one folder, started while the first writes there, is
// refused before it touches anything; the first goes on to complete every file.
TEST(TwoRips, IntoOneFolderTheSecondIsRefusedAndTheFirstCompletes) {
    TempDir dir;
    std::optional<ProcessResult> second;
    ProcessOptions whileFirstWrites;
    whileFirstWrites.signalWhen = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir / "out", error))
            if (!second && entry.path().filename().string().starts_with("."))
                second = runKestplay({"rip", "-t", "5", "out"}, dir.path());
        return false;
    };
    const auto first = runKestplay({"rip", "--audio", "flac", "-t", "10", "-j", "2", "out"}, dir.path(), whileFirstWrites);
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    ASSERT_TRUE(second.has_value()) << "the first rip ended before the second could start";
    EXPECT_EQ(second->exitStatus, 2);
    EXPECT_THAT(second->err,
                HasSubstr("kestplay: Another rip is writing into 'out'; wait for it to end or choose another folder.\n"));

    const auto tree = treeOf(dir / "out");
    EXPECT_EQ(tree.size(), 2u * 32 + 3);
    for (const auto& [name, bytes] : tree) {
        if (name.ends_with(".vgz")) {
            EXPECT_TRUE(decodeVgmCommands(gunzip(bytes)).ended) << name;
        } else if (name.ends_with(".flac")) {
            EXPECT_GT(readSoundFile(dir / "out" / name).frames(), 0u) << name;
        }
    }
    EXPECT_THAT(textOf(dir / "out" / "Kest.txt"), HasSubstr("Songs that neither end nor repeat are cut after 10 s."));
    // Once it is over, the folder is free again.
    EXPECT_EQ(runKestplay({"rip", "-t", "5", "out"}, dir.path()).exitStatus, 0);
}

TEST(RipProgress, ShowsOnATerminalOnly) {
    TempDir dir;
    writeSoundtrack(dir / "data");
    ProcessOptions onTerminal;
    onTerminal.stderrIsTerminal = true;
    auto result = runKestplayIsolated({"rip", "-j", "2", "out"}, dir.path(), onTerminal);
    EXPECT_THAT(result.err, HasSubstr("\rrip: "));
    EXPECT_THAT(result.err, HasSubstr("/32 tracks, "));
    EXPECT_THAT(result.err, HasSubstr(" of music per second"));
    result = runKestplayIsolated({"rip", "-j", "2", "out"}, dir.path());
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("rip: ")));
}

} // namespace
