// Audio files of `play -W` through the real executable: their formats, their lengths as
// --loops and --fade shape them, their loop points, and the option's errors.
#include "RefusedValues.h"
#include "AdlCompiler.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the play command in a folder of its own, reads back the files it wrote and checks their
// length, loop, tags, sample rate and format, or the refusal. The fixture owns the folder and
// builds the command line. A test may first place a crafted song there, whose ticks give exact
// frame numbers, and that has to happen before play is called. What the sound file reader returns
// is then compared with arithmetic on ticks, with the VGM header of the same run, or with another
// file of the same music.
constexpr int introRow = 15; // KEST0.ADL track 2: the crafted song takes its place
constexpr int menuRow = 16;  // the Menu of the demo: loops, with sound

// Gives the 44100 Hz frame where tick k begins, at 72 ticks a second, rounded down: tick 10 gives
// 441000 / 72 = 6125. The product is widened to 64 bits because k * 44100 leaves the 32-bit range
// from k = 97392 on.
std::uint32_t tickFrame(std::uint32_t k) {
    return static_cast<std::uint32_t>(std::uint64_t{k} * 44100 / 72);
}

// GoogleTest builds a new fixture object for each test, so a file left by one test cannot satisfy
// a check in another.
class AudioOutput : public ::testing::Test {
protected:
    // Compiles the song and stores it under the file name that row 15 plays from. Without this
    // call, row 15 has no loop.
    void useIntroAndLoopSong() {
        std::filesystem::create_directories(dir / "data");
        writeFileBytes(dir / "data" / "KEST0.ADL", AdlCompiler().compile(fixtures::introAndLoopSong, "song.adls").adl);
    }

    // Puts the subcommand first and the row last, so {"-W", "a.wav"} with row 16 runs "play -W
    // a.wav 16". The vector is taken by value, so the caller's options stay as they were for
    // failure messages.
    ProcessResult play(std::vector<std::string> args, int row) {
        args.insert(args.begin(), "play");
        args.push_back(std::to_string(row));
        return runKestplay(args, dir.path());
    }

    TempDir dir;
};

TEST_F(AudioOutput, LoopsAndFadeShapeTheAudioToTheFrame) {
    useIntroAndLoopSong();
    // The loop runs from tick 10 to tick 24: 6125 to 14700.
    const std::uint32_t intro = tickFrame(10);
    // Taken as the difference of two frame positions, since each is rounded down on its own: 14700
    // - 6125 = 8575.
    const std::uint32_t loop = tickFrame(24) - tickFrame(10);
    struct Case {
        std::vector<std::string> options;
        std::uint32_t frames;
    };
    // Length is the intro, then the passes of the loop, then the fade at 44100 frames a second.
    // With no options that is 2 passes and 10 s: 6125 + 17150 + 441000 = 464275. With 0 passes the
    // fade follows the intro directly, and with a fade of 0 the audio stops at the end of the last
    // pass.
    const Case cases[] = {
        {{}, intro + 2 * loop + 441000},
        {{"--loops", "3", "--fade", "0.5"}, intro + 3 * loop + 22050},
        {{"--loops", "0"}, intro + 441000},
        {{"--loops", "1", "--fade", "0"}, intro + loop},
        {{"--fade", "1.25", "--loops", "5"}, intro + 5 * loop + 55125},
    };
    for (const auto& c : cases) {
        auto args = c.options;
        // Each case writes to the same two names, so the later runs also replace files that
        // already exist.
        args.insert(args.end(), {"-W", "song.wav", "-V", "song.vgm"});
        const auto result = play(args, introRow);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readSoundFile(dir / "song.wav").frames(), c.frames) << testing::PrintToString(c.options);
        // The recording holds the intro and one pass, whatever the audio's options.
        EXPECT_EQ(readLE32(readFileBytes(dir / "song.vgm"), 0x18), tickFrame(24));
    }
}

TEST_F(AudioOutput, TheWavLoopIsTheRecordingsLoop) {
    // One pass and no fade make the audio end exactly where the loop ends.
    const auto result = play({"--loops", "1", "--fade", "0", "-V", "menu.vgm", "-W", "menu.wav"}, menuRow);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes vgm = readFileBytes(dir / "menu.vgm");
    // In the VGM header, 0x18 holds the total number of samples and 0x20 the number in the loop,
    // so the loop starts at their difference.
    const std::uint32_t total = readLE32(vgm, 0x18);
    const std::uint32_t loopSamples = readLE32(vgm, 0x20);
    // A loop of 0 samples would make the comparisons below pass for a song that has none, so more
    // than a second is required first.
    ASSERT_GT(loopSamples, 44100u);
    const SoundFileContents wav = readSoundFile(dir / "menu.wav");
    ASSERT_TRUE(wav.loop.has_value());
    EXPECT_EQ(wav.loop->first, total - loopSamples);
    EXPECT_EQ(wav.loop->second, total);

    // A song without a loop carries none.
    ASSERT_EQ(play({"-W", "intro.wav"}, introRow).exitStatus, 0);
    EXPECT_FALSE(readSoundFile(dir / "intro.wav").loop.has_value());
}

TEST_F(AudioOutput, EveryFormatHoldsTheRenderAndFlacExactlyTheWavsSamples) {
    const std::vector<std::string> shortRender{"--loops", "0", "--fade", "1"};
    // The upper-case ending checks that the type is recognised whatever its case.
    for (const char* name : {"menu.wav", "menu.FLAC", "menu.ogg"}) {
        auto args = shortRender;
        args.insert(args.end(), {"--audio", name});
        const auto result = play(args, menuRow);
        ASSERT_EQ(result.exitStatus, 0) << name << "\n" << result.err;
    }
    const SoundFileContents wav = readSoundFile(dir / "menu.wav");
    const SoundFileContents flac = readSoundFile(dir / "menu.FLAC");
    const SoundFileContents ogg = readSoundFile(dir / "menu.ogg");
    // The mask keeps the container type and drops the sample encoding, which differs between these
    // files.
    EXPECT_EQ(wav.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(flac.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(ogg.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
    // More than five seconds of sound is required, so that the equalities below do not compare
    // empty files.
    ASSERT_GT(wav.frames(), 44100u * 5);
    // FLAC is lossless, so every sample must match. Vorbis is lossy, so for the Ogg file only the
    // length can be compared.
    EXPECT_EQ(flac.samples, wav.samples);
    EXPECT_EQ(ogg.frames(), wav.frames());
}

TEST_F(AudioOutput, FlacAndOggAreTaggedAsTracksOfTheAlbumWithTheirLoop) {
    useIntroAndLoopSong();
    for (const char* name : {"intro.flac", "intro.ogg"}) {
        ASSERT_EQ(play({"--loops", "3", "--fade", "0.5", "-W", name}, introRow).exitStatus, 0);
        const auto tags = readSoundFile(dir / name).tags;
        EXPECT_EQ(tags.at(SF_STR_TITLE), "Intro") << name;
        EXPECT_EQ(tags.at(SF_STR_ALBUM), "Kest") << name;
        EXPECT_EQ(tags.at(SF_STR_TRACKNUMBER), "16/32") << name << ": row 15 of 32, counted from 1";
        EXPECT_EQ(tags.at(SF_STR_GENRE), "Video Game Music") << name;
        // The times in the text are cut, not rounded, to milliseconds: 6125 / 44100 = 0.13888 s is
        // shown as 0:00.138, and 8575 / 44100 = 0.19444 s as 0:00.194.
        EXPECT_EQ(tags.at(SF_STR_COMMENT),
                  "KEST0.ADL, track 2. The song loops: the loop starts at 0:00.138 (sample 6125) and lasts "
                  "0:00.194 (8575 samples); here 3 passes of it, then a 0.5 s fade. Audio: 44100 Hz 16-bit "
                  "stereo, band-limited from the chip's 49716 Hz by libsoxr (high quality); DAC: the OPL2's format "
                  "(10-bit mantissa, 3-bit exponent).") << name;
    }
}

// A render of almost nothing (the shortest limit) is still a file every reader opens.
TEST_F(AudioOutput, AnEmptyRenderIsAValidFileInEveryFormat) {
    for (const char* name : {"x.wav", "x.flac", "x.ogg"}) {
        // 0.00001 s is 0.441 of a frame at 44100 Hz, which comes to no whole frame. The file must
        // still carry its tags.
        const auto result = play({"-t", "0.00001", "-W", name}, menuRow);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const SoundFileContents back = readSoundFile(dir / name);
        EXPECT_EQ(back.frames(), 0u) << name;
        EXPECT_EQ(back.tags.at(SF_STR_TITLE), "Menu") << name;
    }
}

// Stopped before the loop's end, the WAV holds the intro and part of the loop: it carries
// no loop it does not hold.
TEST_F(AudioOutput, AWavStoppedBeforeTheLoopsEndCarriesNoLoop) {
    ProcessOptions options;
    options.signalNumber = SIGINT;
    // At 4 bytes a frame (16-bit stereo), 400,000 bytes are about 100,000 frames, a little over
    // two seconds. The signal therefore comes well before the loop's end, and the lower bound on
    // the frames below rests on this figure.
    options.signalWhen = [&] { return sizeBeingWritten(dir / "m.wav") > 400'000; };
    const auto result = runKestplay({"play", "-W", "m.wav", std::to_string(menuRow)}, dir.path(), options);
    // If the run had ended by itself, the checks below would say nothing about an interrupted one.
    ASSERT_TRUE(result.signalSent);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const SoundFileContents wav = readSoundFile(dir / "m.wav");
    EXPECT_GE(wav.frames(), 100'000u);
    EXPECT_LT(wav.frames(), 1'881'600u) << "the Menu's loop ends at frame 1881600";
    EXPECT_FALSE(wav.loop.has_value());
}

// The audio at any rate is the same music: as long, its loop where the music's is, in the
// first frames at or after them; the recording is the same file.
TEST_F(AudioOutput, EveryRateHoldsTheMusicToTheFrameAndLeavesTheRecordingAlone) {
    useIntroAndLoopSong();
    ASSERT_EQ(play({"--loops", "2", "--fade", "0.25", "-V", "song.vgm", "-W", "song.wav"}, introRow).exitStatus, 0);
    const Bytes recording = readFileBytes(dir / "song.vgm");
    const SoundFileContents music = readSoundFile(dir / "song.wav");
    ASSERT_EQ(music.sampleRate, 44100);
    ASSERT_TRUE(music.loop.has_value());
    // Converts a 44100 Hz frame to another rate, rounding up; adding 44099 before the division
    // does that without moving exact results. At 48000 Hz the loop start 6125 becomes 6666.67 and
    // so 6667, while the loop end 14700 becomes exactly 16000.
    const auto atRate = [](std::uint64_t frame, std::uint64_t rate) { return (frame * rate + 44100 - 1) / 44100; };
    for (const char* rateText : {"8000", "48000", "96000", "NATIVE"}) {
        SCOPED_TRACE(rateText);
        // The word stands for the chip's 49716 Hz and has to be caught before std::stoul, which
        // throws on text without digits.
        const std::uint64_t rate = std::string(rateText) == "NATIVE" ? 49716 : std::stoul(rateText);
        const auto result =
            play({"--rate", rateText, "--loops", "2", "--fade", "0.25", "-V", "at.vgm", "-W", "at.wav"}, introRow);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readFileBytes(dir / "at.vgm"), recording);
        const SoundFileContents audio = readSoundFile(dir / "at.wav");
        EXPECT_EQ(audio.sampleRate, static_cast<int>(rate));
        EXPECT_EQ(audio.frames(), atRate(music.frames(), rate));
        ASSERT_TRUE(audio.loop.has_value());
        EXPECT_EQ(audio.loop->first, atRate(music.loop->first, rate));
        EXPECT_EQ(audio.loop->second, atRate(music.loop->second, rate));
    }
    // The tags say what the samples are.
    ASSERT_EQ(play({"--rate", "native", "-W", "chip.flac"}, introRow).exitStatus, 0);
    EXPECT_NE(readSoundFile(dir / "chip.flac").tags.at(SF_STR_COMMENT).find("49716 Hz 16-bit stereo, the chip's own samples"),
              std::string::npos);
}

TEST_F(AudioOutput, BadAudioOptionsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The values lie just outside a limit or are almost well formed: 7999 is one below the 8000
    // that another test plays, and "nativ" lacks one letter of an accepted word.
    const Case cases[] = {
        {{"-W", "song.mp3"}, "Unknown audio file type: 'song.mp3' (use .wav, .flac, .ogg).\n"},
        {{"--loops", "-1", "-W", "a.wav"}, "--loops -1" + refused::loopsAllowed},
        {{"--loops", "2.5", "-W", "a.wav"}, "--loops 2.5" + refused::loopsAllowed},
        {{"--loops", "1001", "-W", "a.wav"}, "--loops 1001" + refused::loopsAllowed},
        {{"--fade", "-1", "-W", "a.wav"}, "--fade -1" + refused::fadeAllowed},
        {{"--fade", "ten", "-W", "a.wav"}, "--fade ten" + refused::fadeAllowed},
        {{"--rate", "7999", "-W", "a.wav"}, "--rate 7999" + refused::rateAllowed},
        {{"--rate", "192001", "-W", "a.wav"}, "--rate 192001" + refused::rateAllowed},
        {{"--rate", "44.1k", "-W", "a.wav"}, "--rate 44.1k" + refused::rateAllowed},
        {{"--rate", "nativ", "-W", "a.wav"}, "--rate nativ" + refused::rateAllowed},
    };
    for (const auto& c : cases) {
        const auto result = play(c.args, menuRow);
        EXPECT_EQ(result.exitStatus, 1) << testing::PrintToString(c.args);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A refused command must stop before it creates its output, so neither name may exist
        // afterwards.
        EXPECT_FALSE(std::filesystem::exists(dir / "song.mp3"));
        EXPECT_FALSE(std::filesystem::exists(dir / "a.wav"));
    }
}

} // namespace
