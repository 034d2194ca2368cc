// Loop-aware offline rendering through the real executable: VGM loop points, the time
// bound, the audio of a looping song and the tail of one that ends.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "music/MusicTracks.h"
#include "RunProcess.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "SoundFileReader.h"
#include "VgmReader.h"
#include "WavReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

constexpr int introRow = 15;   // KEST0.ADL track 2, ends by itself
constexpr int menuRow = 16;    // KEST7.ADL track 6, loops
constexpr int randomRow = 8;   // Peace 3: random detune, never repeats

std::uint32_t tickFrame(std::uint32_t k) {
    return static_cast<std::uint32_t>(std::uint64_t{k} * 44100 / 72);
}

// The commands of a VGM file with the sample position each starts at, and where the
// header's loop offset points.
struct VgmTimeline {
    std::vector<std::pair<std::uint32_t, VgmWrite>> writes; // absolute sample, write
    std::uint32_t total = 0;
    std::uint32_t loopStartSample = 0;
    bool loopOnCommand = false;
};

VgmTimeline readTimeline(const Bytes& vgm) {
    VgmTimeline timeline;
    const std::size_t loopOffset = 0x1C + readLE32(vgm, 0x1C);
    std::uint32_t now = 0;
    std::uint32_t sinceWrite = 0;
    for (std::size_t at = 0x54; at < vgm.size();) {
        if (at == loopOffset) {
            timeline.loopOnCommand = true;
            timeline.loopStartSample = now;
        }
        const std::uint8_t command = vgm[at];
        std::uint32_t wait = 0;
        if (command == 0x5A) {
            timeline.writes.push_back({now, {sinceWrite, vgm[at + 1], vgm[at + 2]}});
            sinceWrite = 0;
            at += 3;
        } else if (command == 0x61) {
            wait = vgm[at + 1] | (vgm[at + 2] << 8);
            at += 3;
        } else if (command == 0x62 || command == 0x63) {
            wait = command == 0x62 ? 735 : 882;
            at += 1;
        } else {
            EXPECT_EQ(command, 0x66);
            break;
        }
        now += wait;
        sinceWrite += wait;
    }
    timeline.total = now;
    // Every recording sets the chip up first, a write a frame from frame 0 on; the song's
    // own writes follow.
    const auto& setup = chipSetupWrites();
    EXPECT_GE(timeline.writes.size(), setup.size());
    for (std::size_t i = 0; i < std::min(setup.size(), timeline.writes.size()); ++i)
        EXPECT_EQ(timeline.writes[i], (std::pair<std::uint32_t, VgmWrite>{static_cast<std::uint32_t>(i), setup[i]}))
            << "set-up write " << i;
    timeline.writes.erase(timeline.writes.begin(),
                          timeline.writes.begin() + static_cast<std::ptrdiff_t>(std::min(setup.size(), timeline.writes.size())));
    return timeline;
}

const std::string loopingSong = fixtures::introAndLoopSong;

class LoopRecording : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir / "data"); }

    // Puts a song of our own in place of KEST0.ADL (loose files win over archives).
    void useSong(const std::string& source) {
        const AdlCompiler compiler;
        writeFileBytes(dir / "data" / "KEST0.ADL", compiler.compile(source, "song.adls").adl);
    }

    TempDir dir;
};

TEST_F(LoopRecording, TheVgmLoopIsTheLoopTheByteCodeMakes) {
    useSong(loopingSong);
    const auto result = runKestplay({"play", "-V", "song.vgm", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes vgm = readFileBytes(dir / "song.vgm");
    const auto timeline = readTimeline(vgm);

    const std::uint32_t loopStart = tickFrame(10);
    const std::uint32_t loopEnd = tickFrame(24);
    EXPECT_EQ(readLE32(vgm, 0x18), loopEnd);
    EXPECT_EQ(readLE32(vgm, 0x20), loopEnd - loopStart);
    ASSERT_TRUE(timeline.loopOnCommand);
    EXPECT_EQ(timeline.loopStartSample, loopStart);
    EXPECT_EQ(timeline.total, loopEnd);
    // The writes of the first pass: the intro's in ticks 0 (after the set-up's) and 9, the
    // loop's in 15 and 23.
    const auto afterSetup = static_cast<std::uint32_t>(chipSetupWrites().size());
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected{
        {afterSetup, 0x40}, {tickFrame(9), 0x41}, {tickFrame(15), 0x42}, {tickFrame(23), 0x41}};
    ASSERT_EQ(timeline.writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(timeline.writes[i].first, expected[i].first) << i;
        EXPECT_EQ(timeline.writes[i].second.reg, expected[i].second) << i;
    }
}

TEST_F(LoopRecording, ADemoSongLoopsSeamlessly) {
    const auto result = runKestplay({"play", "-V", "menu.vgm", std::to_string(menuRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes vgm = readFileBytes(dir / "menu.vgm");
    const auto timeline = readTimeline(vgm);
    ASSERT_TRUE(timeline.loopOnCommand);
    const std::uint32_t total = readLE32(vgm, 0x18);
    const std::uint32_t loopSamples = readLE32(vgm, 0x20);
    EXPECT_EQ(timeline.total, total);
    EXPECT_EQ(total - timeline.loopStartSample, loopSamples);
    ASSERT_GT(loopSamples, 44100u);

    // The render goes on after the recording's end exactly as the recording's loop does.
    const auto& entry = musicTracks[menuRow];
    const auto reference = referenceWrites(demoFile(entry.filename), entry.track, total + loopSamples + 1);
    std::vector<std::pair<std::uint32_t, VgmWrite>> firstPass, loopPass, secondPass;
    auto now = static_cast<std::uint32_t>(chipSetupWrites().size() - 1);
    for (const auto& w : reference) {
        now += w.delta;
        const VgmWrite plain{0, w.reg, w.val};
        if (now < total)
            firstPass.push_back({now, plain});
        if (now >= timeline.loopStartSample && now < total)
            loopPass.push_back({now + loopSamples, plain});
        if (now >= total && now < total + loopSamples)
            secondPass.push_back({now, plain});
    }
    EXPECT_EQ(loopPass, secondPass);
    ASSERT_EQ(timeline.writes.size(), firstPass.size());
    for (std::size_t i = 0; i < firstPass.size(); ++i) {
        EXPECT_EQ(timeline.writes[i].first, firstPass[i].first) << i;
        EXPECT_EQ(timeline.writes[i].second.reg, firstPass[i].second.reg) << i;
        EXPECT_EQ(timeline.writes[i].second.val, firstPass[i].second.val) << i;
    }
}

TEST_F(LoopRecording, ASongThatEndsDoesNotLoop) {
    const auto result = runKestplay({"play", "-V", "intro.vgm", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes vgm = readFileBytes(dir / "intro.vgm");
    EXPECT_EQ(readLE32(vgm, 0x1C), 0u);
    EXPECT_EQ(readLE32(vgm, 0x20), 0u);
}

TEST_F(LoopRecording, TheTimeLimitBoundsASongWhoseLoopIsNotReached) {
    // The limit is the nearest frame: 0.7 s is 30869.999... frames.
    const std::pair<const char*, std::uint32_t> limits[] = {{"3", 3u * 44100}, {"0.7", 30870}};
    for (const auto& [seconds, frames] : limits) {
        SCOPED_TRACE(seconds);
        const auto result = runKestplay({"play", "-t", seconds, "-V", "menu.vgm", std::to_string(menuRow)}, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const Bytes vgm = readFileBytes(dir / "menu.vgm");
        EXPECT_EQ(readLE32(vgm, 0x18), frames);
        EXPECT_EQ(readLE32(vgm, 0x1C), 0u) << "no loop was found";
        EXPECT_EQ(readLE32(vgm, 0x20), 0u);
        EXPECT_EQ(readTimeline(vgm).total, frames);
        EXPECT_TRUE(decodeVgmCommands(vgm).ended);
    }
}

// A note whose level is written a thousand times in each of its ticks: each tick's burst
// of writes, a frame each, holds the next tick back, so that the song's 256 ticks of loop
// (channel tempo 255: a wait of 1 lasts 256/255 ticks) close within 4 s of ticks but
// end 5.9 s into the music.
std::string burstSong() {
    std::string source = ".track 2 song\n.program song 1 9 10\n    start burst\n    stop\n"
                         ".program burst 10 0 50\n    chtempo 255\n"
                         "    write 0x20 0x01\n    write 0x40 0x3F\n    write 0x23 0x21\n    write 0x63 0xF0\n"
                         "    write 0xA0 0x44\n    write 0xB0 0x31\ntop:\n";
    for (int i = 0; i < 1000; ++i)
        source += i % 2 == 0 ? "    write 0x43 0x00\n" : "    write 0x43 0x30\n";
    return source + "    wait 1\n    jump top\n";
}

TEST_F(LoopRecording, ALoopThatWouldEndPastTheTimeLimitIsNoLoop) {
    useSong(burstSong());
    const auto vgmFor = [&](const char* seconds) {
        const auto result = runKestplay({"play", "-t", seconds, "-V", "song.vgm", std::to_string(introRow)}, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return readFileBytes(dir / "song.vgm");
    };
    // Given the time, the loop is found, and it ends past 4 s.
    const Bytes looping = vgmFor("10");
    ASSERT_TRUE(readTimeline(looping).loopOnCommand);
    ASSERT_GT(readLE32(looping, 0x18), 4u * 44100);
    ASSERT_GT(readLE32(looping, 0x20), 0u);
    // Cut at 4 s, the recording is no loop: a player repeating it would jump back too early.
    const Bytes cut = vgmFor("4");
    EXPECT_EQ(readLE32(cut, 0x18), 4u * 44100);
    EXPECT_EQ(readLE32(cut, 0x1C), 0u);
    EXPECT_EQ(readLE32(cut, 0x20), 0u);
}

std::uint32_t wavFrames(const Bytes& wav) {
    const WavInfo info = readWavInfo(wav);
    EXPECT_EQ(info.error, "");
    return info.frames();
}

TEST_F(LoopRecording, WavOfALoopingSongHoldsTheIntroTwoLoopsAndAFade) {
    useSong(loopingSong);
    const auto result = runKestplay({"play", "-W", "song.wav", "-V", "song.vgm", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::uint32_t loopStart = tickFrame(10);
    const std::uint32_t loopLength = tickFrame(24) - loopStart;
    const Bytes wav = readFileBytes(dir / "song.wav");
    EXPECT_EQ(wavFrames(wav), loopStart + 2 * loopLength + 10 * 44100);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    // The VGM of the same run still stops after one pass of the loop.
    EXPECT_EQ(readLE32(readFileBytes(dir / "song.vgm"), 0x18), tickFrame(24));
}

TEST_F(LoopRecording, ASongThatEndsRingsOutInBothFiles) {
    const auto result = runKestplay({"play", "-W", "intro.wav", "-V", "intro.vgm", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes vgm = readFileBytes(dir / "intro.vgm");
    const VgmCommands commands = decodeVgmCommands(vgm);
    const SoundFileContents wav = readSoundFile(dir / "intro.wav");
    // The song's last write comes after about five seconds; its notes take a while longer
    // to die away, and both files hold that tail.
    EXPECT_NEAR((commands.totalSamples - commands.trailingWait) / 44100.0, 5.0, 0.3);
    EXPECT_GT(commands.trailingWait, 44100u / 4);
    EXPECT_EQ(wav.frames(), commands.totalSamples);
    EXPECT_EQ(readLE32(vgm, 0x18), commands.totalSamples);

    const auto peak = [&](std::size_t fromEnd, std::size_t frames) {
        const auto last = wav.samples.end() - static_cast<std::ptrdiff_t>(2 * fromEnd);
        return std::abs(*std::max_element(last, last + static_cast<std::ptrdiff_t>(2 * frames),
                                          [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); }));
    };
    EXPECT_GT(peak(commands.trailingWait, 4410), 1000) << "sounding when the last write comes";
    // An idle chip still gives -1 per fully attenuated operator: at most 22 below 0.
    EXPECT_LE(peak(64, 64), 22) << "silent at the end";
}

TEST_F(LoopRecording, TheRecordingOfVgmAloneIsTheRecordingOfVgmWithAudio) {
    // A song that loops, one that ends (its tail is found by listening), one that is cut.
    const std::vector<std::vector<std::string>> cases{
        {std::to_string(menuRow)}, {std::to_string(introRow)}, {"-t", "3", std::to_string(randomRow)}};
    for (const auto& args : cases) {
        std::vector<std::string> alone{"play", "-V", "alone.vgm"};
        // The audio's length makes no difference to the recording; the shortest is fastest.
        std::vector<std::string> both{"play", "-V", "both.vgm", "-W", "both.wav", "--loops", "0", "--fade", "0"};
        alone.insert(alone.end(), args.begin(), args.end());
        both.insert(both.end(), args.begin(), args.end());
        ASSERT_EQ(runKestplay(alone, dir.path()).exitStatus, 0);
        ASSERT_EQ(runKestplay(both, dir.path()).exitStatus, 0);
        EXPECT_EQ(readFileBytes(dir / "alone.vgm"), readFileBytes(dir / "both.vgm")) << args.back();
    }
}

} // namespace
