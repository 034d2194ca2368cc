// An ADL file read once: what a load refuses and says, how much of a file it reads, and a
// render that plans and plays from its one load while the file changes underneath.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "MessageLog.h"
#include "music/MusicTracks.h"
#include "render/OfflineRender.h"
#include "ScriptedStream.h"
#include "recording/VGMrecorder.h"
#include "music/LoopFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

Bytes compile(const char* source) {
    return AdlCompiler().compile(source, "song.adls").adl;
}

// Track 2 ends after its eleventh tick (tick 10, at frame 6125).
constexpr const char* endingSong = R"(
.track 2 song
.program song 1 9 10
    rest 10
    stop
)";

// Track 2 never ends.
constexpr const char* endlessSong = R"(
.track 2 song
.program song 1 9 10
top:
    write 0x40 1
    rest 1
    jump top
)";

struct RefusedLoad {
    const char* name;
    Bytes bytes;
    std::int64_t claimedSize;
    const char* logged;
};

TEST(AdlFileLoad, RefusesFilesThatCannotHoldASongAndSaysWhy) {
    const RefusedLoad cases[] = {
        {"empty", {}, -1, "SoundAdlibPC::internalLoadFile(): Cannot determine size of SDL_RWop!"},
        {"shorter than a track table", Bytes(119, 0), -1,
         "SoundAdlibPC::internalLoadFile(): File is too short to hold a track table!"},
        {"cut short: 2000 bytes claimed, 500 there", Bytes(500, 0), 2000,
         "SoundAdlibPC::internalLoadFile(): Cannot read from SDL_RWop!"},
    };
    for (const RefusedLoad& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream({c.bytes}, c.claimedSize);
        MessageLog log;
        EXPECT_EQ(AdlFile::load(stream.get(), log.handler()), nullptr);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.logged});
        EXPECT_EQ(log.kinds, std::vector<kestplay::MessageKind>{kestplay::MessageKind::Notice});
    }
    MessageLog log;
    EXPECT_EQ(AdlFile::load(nullptr, log.handler()), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST(AdlFileLoad, ReadsOnlyWhatSixteenBitOffsetsReach) {
    // A gibibyte claimed: 120 bytes of track table and 65,536 of sound data are read.
    ScriptedStream huge({Bytes(1000, 0x11)}, std::int64_t{1} << 30, true);
    MessageLog log;
    const auto music = AdlFile::load(huge.get(), log.handler());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(huge.bytesRead(), 65656u);
    EXPECT_EQ(music->soundData().size(), 65536u);
    EXPECT_EQ(music->soundData()[1000 - 121], 0x11);
    EXPECT_EQ(music->soundData()[1000 - 120], 0x00);
    EXPECT_EQ(log.lines, std::vector<std::string>{"SoundAdlibPC::internalLoadFile(): File is longer than 16-bit "
                                                  "offsets reach; only its first 65656 bytes are read."});

    // Exactly as much as the offsets reach loads whole and quietly; so does a bare track table.
    for (const std::size_t size : {65656u, 120u}) {
        ScriptedStream stream({Bytes(size, 0x22)});
        MessageLog quiet;
        const auto file = AdlFile::load(stream.get(), quiet.handler());
        ASSERT_NE(file, nullptr) << size;
        EXPECT_EQ(file->soundData().size(), size - 120);
        EXPECT_EQ(file->trackTable()[119], 0x22);
        EXPECT_TRUE(quiet.lines.empty()) << size;
    }
}

TEST(AdlFileLoad, EverySoundFileTakesItsOwnCopyOfTheSoundData) {
    // Starting a music program patches its header; another object playing the same
    // file still sees the file's bytes.
    AdlBuilder adl;
    const auto header = adl.program(1, 0, 200, {0x9A, 40, 0x88, 0x00});
    adl.track(0, 1);
    ScriptedStream stream({adl.file()});
    const auto music = AdlFile::load(stream.get());
    ASSERT_NE(music, nullptr);
    SoundAdlibPC first(*music, 44100);
    SoundAdlibPC second(*music, 44100);
    first.playTrack(0);
    EXPECT_EQ(first.getSoundData()[header + 1], 199);
    EXPECT_EQ(second.getSoundData()[header + 1], 200);
    EXPECT_EQ(music->soundData()[header + 1], 200);
}

TEST(SingleLoad, SeveralRendersPlayOneLoadAtTheSameTime) {
    // As the workers of a rip do: each thread its own sound file over the shared bytes.
    const auto& row = musicTracks[16]; // the Menu, with music programs whose headers get patched
    const Bytes file = demoFile(row.filename);
    ScriptedStream stream({file});
    const std::shared_ptr<const AdlFile> music = AdlFile::load(stream.get());
    ASSERT_NE(music, nullptr);
    const auto render = [&](std::vector<std::int16_t>& samples) {
        SoundAdlibPC sound(*music, 44100);
        sound.playTrack(static_cast<std::uint8_t>(row.track));
        constexpr std::size_t chunkFrames = 256;
        samples.resize(2 * chunkFrames * 172); // a second of music
        for (std::size_t at = 0; at < samples.size(); at += 2 * chunkFrames)
            SoundAdlibPC::callback(&sound, reinterpret_cast<Uint8*>(samples.data() + at), 4 * chunkFrames);
    };
    std::vector<std::int16_t> alone;
    render(alone);
    ASSERT_TRUE(std::any_of(alone.begin(), alone.end(), [](std::int16_t v) { return v != 0; }));

    std::vector<std::vector<std::int16_t>> results(4);
    std::vector<std::thread> workers;
    for (auto& result : results)
        workers.emplace_back(render, std::ref(result));
    for (auto& worker : workers)
        worker.join();
    for (const auto& result : results)
        EXPECT_EQ(result, alone);
}

TEST(SingleLoad, TheRenderPlaysTheBytesItsPlanWasMadeFrom) {
    // The file is rewritten after the first load: the stream now holds a song that never
    // ends. The render of the first load plans and plays that load alone: it ends where
    // the song of that load ends, far within the time limit.
    ScriptedStream stream({compile(endingSong), compile(endlessSong)});
    const auto music = AdlFile::load(stream.get());
    ASSERT_NE(music, nullptr);
    SDL_RWseek(stream.get(), 0, RW_SEEK_SET);
    const auto rewritten = AdlFile::load(stream.get());
    ASSERT_NE(rewritten, nullptr);
    ASSERT_NE(findSongShape(*rewritten, 2, 44100, 60 * 44100).kind, SongShape::Kind::Ends);

    const MusicTrackEntry row{MUSIC_INTRO, "KEST0.ADL", 2, "Song"};
    RenderOptions options;
    options.timeLimit = 30.0;
    OfflineRender render(row, music, options);
    VGMrecorder recorder;
    const RenderOutcome outcome = render.render({&recorder, nullptr});

    EXPECT_EQ(outcome.plan.ending, RenderPlan::Ending::Ends);
    // Tick 10 runs at frame 6125, in the render's 64-frame step that ends at 6144; the
    // song plays no note, so nothing rings on after it.
    EXPECT_EQ(outcome.recordingFrames, 6144u);
}

} // namespace
