// Signals that end a run, through the real executable: the output files are finished and
// valid, the status 0, whenever the signal comes.
#include "music/MusicTracks.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "WavReader.h"

#include <chrono>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int randomRow = 8;  // Peace 3: random detune, never repeats, so it renders to the -t limit
constexpr int loopingRow = 16; // Menu: loops for ever

std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The samples a VGM file claims, after checking that its header agrees with its commands.
std::uint32_t validVgmSamples(const Bytes& vgm) {
    EXPECT_EQ(readLE32(vgm, 0x04), vgm.size() - 4) << "EOF offset";
    const VgmCommands commands = decodeVgmCommands(vgm, 0x34 + readLE32(vgm, 0x34));
    EXPECT_TRUE(commands.ended) << commands.error;
    EXPECT_EQ(commands.error, "");
    EXPECT_EQ(readLE32(vgm, 0x18), commands.totalSamples) << "total samples";
    return commands.totalSamples;
}

class QuitSignal : public ::testing::TestWithParam<int> {
protected:
    TempDir dir;
};

// The signal comes once the WAV file holds about six seconds of music: well inside the
// render, which would go on to a minute.
TEST_P(QuitSignal, DuringAnOfflineRenderFinishesBothFilesWithStatusZero) {
    const fs::path wavPath = dir / "out.wav";
    ProcessOptions options;
    options.signalNumber = GetParam();
    options.signalWhen = [&] { return sizeBeingWritten(wavPath) > 1'000'000; };
    options.timeout = std::chrono::seconds(60);
    const auto result = runKestplay({"play", "-t", "60", "-V", "out.vgm", "-W", "out.wav", std::to_string(randomRow)},
                                    dir.path(), options);
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.signalSent) << "the render ended before the signal";
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    const std::uint32_t samples = validVgmSamples(readFileBytes(dir / "out.vgm"));
    const WavInfo wav = readWavInfo(readFileBytes(wavPath));
    EXPECT_EQ(wav.error, "");
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 44100u);
    // Both files end where the render stopped, well before the limit.
    EXPECT_EQ(wav.frames(), samples);
    EXPECT_GE(wav.frames(), 1'000'000u / 4 - 44100);
    EXPECT_LT(wav.frames(), 60u * 44100);
}

// Real-time playback has no files; the signal ends it at once, as the song never would.
TEST_P(QuitSignal, DuringRealTimePlaybackEndsItWithStatusZero) {
    const fs::path device = dir / "device.raw";
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = device.string();
    options.signalNumber = GetParam();
    options.signalWhen = [&] { return sizeOf(device) > 0; };
    options.timeout = std::chrono::seconds(20);
    const auto result = runKestplay({"play", std::to_string(loopingRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << "the looping song was not stopped";
    ASSERT_TRUE(result.signalSent);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

// Once the song plays (the signal above may come while the device already plays silence,
// before the loop search has finished).
TEST(QuitSignalInRealTime, EndsASongThatHasStartedWithStatusZero) {
    TempDir dir;
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
    options.signalAfter = std::chrono::milliseconds(1500);
    options.signalNumber = SIGINT;
    options.timeout = std::chrono::seconds(20);
    const auto result = runKestplay({"play", std::to_string(loopingRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << "the looping song was not stopped";
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("Now playing KEST7.ADL!"), std::string::npos) << result.err;
}

// In the first milliseconds the program and its libraries are still being loaded: the
// signal waits for the handlers, and the run ends as at any later moment. The moments are
// counted in the process's own running time from when it has begun (the C library's own
// start-up of the launcher comes before anything a program can do, and on a busy virtual
// machine takes a millisecond or two); loading the program and its libraries takes
// several, in which a run without the launcher ends by the signal at every moment here.
TEST_P(QuitSignal, InTheFirstMillisecondsEndsTheRunWithStatusZero) {
    for (const auto& args : {std::vector<std::string>{"play", "-V", "out.vgm", std::to_string(loopingRow)},
                             std::vector<std::string>{"rip", "out"}}) {
        for (const int moment : {0, 1000, 2000, 5000}) {
            SCOPED_TRACE(args[0] + " signalled after running " + std::to_string(moment) + " us");
            ProcessOptions options;
            options.signalNumber = GetParam();
            options.signalAfterRunning = std::chrono::microseconds(moment);
            const auto result = runKestplay(args, dir.path(), options);
            EXPECT_TRUE(result.signalSent);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySignalThatEndsARun, QuitSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST(QuitDuringTheLoopSearch, EndsTheRunAtOnceWithFinishedFiles) {
    // A day of a song that never repeats: the loop search alone takes several seconds of
    // processor time (nine on a fast machine, more under the sanitizers). After the signal the
    // program does a small part of that, counted in its own running time, which a busy
    // machine stretches far less than the clock. Nothing is rendered, and the audio is an
    // empty file every reader opens (a FLAC too).
    for (const char* audio : {"day.wav", "day.flac"}) {
        SCOPED_TRACE(audio);
        TempDir dir;
        ProcessOptions options;
        options.signalAfter = std::chrono::milliseconds(300);
        options.signalNumber = SIGINT;
        options.timeout = std::chrono::seconds(60);
        const auto result = runKestplay({"play", "-t", "86400", "-V", "day.vgm", "-W", audio, std::to_string(randomRow)},
                                        dir.path(), options);
        ASSERT_FALSE(result.timedOut);
        ASSERT_TRUE(result.signalSent);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_LT(result.runningAfterSignal, std::chrono::milliseconds(500));

        const Bytes vgm = readFileBytes(dir / "day.vgm");
        const VgmCommands commands = decodeVgmCommands(vgm);
        EXPECT_TRUE(commands.ended) << commands.error;
        EXPECT_EQ(readLE32(vgm, 0x04), vgm.size() - 4);
        EXPECT_EQ(readLE32(vgm, 0x18), commands.totalSamples);
        EXPECT_EQ(readSoundFile(dir / audio).frames(), 0u);
    }
}

} // namespace
