// The play command and the music it loads, through the real executable: music that cannot
// be loaded ends the run with status 2 and no output file, saying so as plainly offline as
// in real time; a song's warnings come once, with their count.
#include "AdlCompiler.h"
#include "PakBuilder.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "WavReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using ::testing::HasSubstr;

constexpr int introRow = 15;  // KEST0.ADL track 2
constexpr int randomRow = 8;  // Peace 3: random detune, never repeats

// An archive read before the demo's own, whose KEST0.ADL claims 5000 bytes of which only
// 500 are in the file.
void writeArchiveCutShort(const std::filesystem::path& path) {
    const auto records = [](std::uint32_t start) {
        return std::vector<std::pair<std::uint32_t, std::string>>{{start, "KEST0.ADL"}, {start + 5000, "REST.BIN"}};
    };
    Bytes archive = PakBuilder::rawIndex(records(0));
    archive = PakBuilder::rawIndex(records(static_cast<std::uint32_t>(archive.size())));
    archive.resize(archive.size() + 500, 0xFF);
    writeFileBytes(path, archive);
}

struct UnloadableMusic {
    const char* name;
    std::function<void(const std::filesystem::path& data)> make;
    const char* said;
};

TEST(PlayMusicLoad, MusicThatCannotBeLoadedEndsTheRunWithStatus2AndNoOutputFile) {
    const UnloadableMusic cases[] = {
        {"too short for a track table", [](const auto& data) { writeFileBytes(data / "KEST0.ADL", Bytes(119, 0)); },
         "kestplay: Cannot load ./data/KEST0.ADL: it is too short to be music (119 bytes; its track table alone "
         "takes 120)\n"},
        // It once said "Cannot determine size of SDL_RWop!".
        {"empty", [](const auto& data) { writeFileBytes(data / "KEST0.ADL", {}); },
         "kestplay: Cannot load ./data/KEST0.ADL: it is empty\n"},
        {"archive entry cut short", [](const auto& data) { writeArchiveCutShort(data / "MAROVA.PAK"); },
         "kestplay: Cannot load KEST0.ADL in ./data/MAROVA.PAK: it ends before its size says (the file is cut "
         "short)\n"},
    };
    for (const UnloadableMusic& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directories(dir / "data");
        c.make(dir / "data");

        const auto offline = runKestplay({"-q", "play", "-V", "song.vgm", "-W", "song.wav", std::to_string(introRow)},
                                         dir.path());
        ProcessOptions soundCard;
        soundCard.environment["SDL_AUDIODRIVER"] = "disk";
        soundCard.environment["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
        const auto realTime = runKestplay({"-q", "play", std::to_string(introRow)}, dir.path(), soundCard);

        EXPECT_EQ(offline.exitStatus, 2) << offline.err;
        EXPECT_EQ(realTime.exitStatus, 2) << realTime.err;
        // One line, what and why, and nothing else under -q.
        EXPECT_EQ(offline.err, c.said);
        EXPECT_EQ(offline.err, realTime.err) << "the same words offline and in real time";
        EXPECT_FALSE(std::filesystem::exists(dir / "song.vgm"));
        EXPECT_FALSE(std::filesystem::exists(dir / "song.wav"));

        const auto verbose = runKestplay({"--verbose", "play", "-V", "song.vgm", std::to_string(introRow)}, dir.path());
        EXPECT_THAT(verbose.err, HasSubstr("src/music/MusicFile.cpp:"));
        EXPECT_THAT(verbose.err, HasSubstr("Cannot load 'KEST0.ADL'!"));
    }
}

TEST(PlayMusicLoad, AWarningOfTheSongIsPrintedOnceWithItsCount) {
    // The trigger is set in tick 0 and draws a warning in every later rendering call: the
    // 95 calls of 64 frames up to the one holding tick 10 (frame 6125), where the song ends.
    TempDir dir;
    std::filesystem::create_directories(dir / "data");
    writeFileBytes(dir / "data" / "KEST0.ADL", AdlCompiler().compile(R"(
.track 2 song
.program song 1 9 10
    trigger 6
    rest 10
    stop
)", "song.adls").adl);
    const auto result = runKestplay({"play", "-V", "song.vgm", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> warnings;
    for (const std::string& line : splitLines(result.err))
        if (line.find("Unknown sound trigger") != std::string::npos)
            warnings.push_back(line);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Unknown sound trigger 6", "Unknown sound trigger 6 (recurred 94 times)"}))
        << "the loop search is silent; the render says each message once";
}

} // namespace
