// The ADL sound file: loading, track starts, pacing of the driver against the output
// clock, and what rendering does to the samples.
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "music/MusicTracks.h"
#include "PatternOpl.h"
#include "RecordingLogger.h"
#include "SoundFixtures.h"
#include "MessageLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using fixtures::memoryStream;

// Builds a player around PatternOpl in place of the chip emulator, so its output is the given
// pattern; the default of one zero is silence. The stream is destroyed when this function returns,
// so the constructor has to be finished with it by then.
std::unique_ptr<SoundAdlibPC> loadSong(const Bytes& file, int frequency = 44100,
                                       std::vector<std::int16_t> pattern = {0},
                                       const kestplay::MessageHandler& messages = {}) {
    auto stream = memoryStream(file);
    return std::make_unique<SoundAdlibPC>(stream.get(), frequency, std::make_unique<PatternOpl>(std::move(pattern)),
                                          messages);
}

// Pulls the output in calls of chunkBytes until the track stops. A looping track never stops by
// itself, so maxFrames bounds the loop; the limit is tested between calls, and the last call may
// run past it by less than one chunk. chunkBytes should be a multiple of 4, the size of a stereo
// 16-bit frame.
std::vector<LoggedWrite> renderWhilePlaying(SoundAdlibPC& sound, int chunkBytes, std::uint32_t maxFrames = 44100 * 20) {
    RecordingLogger logger;
    sound.setLogger(&logger);
    std::vector<Uint8> buffer(static_cast<std::size_t>(chunkBytes));
    while (sound.isPlaying() && sound.getDriver().sampleTime < maxFrames)
        SoundAdlibPC::callback(&sound, buffer.data(), chunkBytes);
    // The logger is local and the sound outlives it, so the pointer has to be taken back before
    // returning.
    sound.setLogger(nullptr);
    return logger.writes;
}

TEST(SoundAdlibPCPacing, TicksFallOnFloorOfKTimesRateOver72) {
    for (int frequency : {44100, 48000, 22050, 49716}) {
        SCOPED_TRACE(frequency);
        const Bytes file = fixtures::tickingSongs(200).file();
        auto sound = loadSong(file, frequency);
        sound->playTrack(1);
        // 1000 bytes are 250 frames, fewer than the 306 of the shortest tick here (22050 / 72), so
        // ticks have to fall inside calls as well as at their edges.
        const auto writes = renderWhilePlaying(*sound, 1000);
        // Guards the loop below, which would pass without checking anything if no writes were
        // logged.
        ASSERT_GT(writes.size(), 150u);
        EXPECT_EQ(writes.front().time, 0u);
        std::set<std::uint32_t> times;
        for (const auto& w : writes)
            times.insert(w.time);
        // A tick's time was rounded down, so k is found by rounding t * 72 / f up. At 44100, t =
        // 612 gives 44064 / 44100, so k = 1, and 44100 / 72 gives 612 again. A write at 613 would
        // give k = 2, whose tick is at 1225, and fail. The 64-bit product keeps t * 72 from
        // overflowing.
        for (std::uint32_t t : times) {
            // t must be floor(k * f / 72) for some k.
            const auto k = (static_cast<std::uint64_t>(t) * 72 + frequency - 1) / frequency;
            EXPECT_EQ(t, k * frequency / 72) << "write at " << t << " is not on a tick";
        }
    }
}

// A tick lasts 44100 / 72 = 612.5 frames. Rounded down from the start of the track, the ticks fall
// at 0, 612, 1225, 1837 and 2450, so the odd steps are 612 and the even ones 613. Rounding each
// tick's length by itself would lose half a frame a tick.
TEST(SoundAdlibPCPacing, At44100TicksAlternate612And613FramesStartingWith612) {
    const Bytes file = fixtures::tickingSongs(40).file();
    auto sound = loadSong(file);
    sound->playTrack(1);
    const auto writes = renderWhilePlaying(*sound, 256);
    // One entry per tick: writes logged at the same frame are folded into one time, or the
    // differences below would contain zeros.
    std::vector<std::uint32_t> times;
    for (const auto& w : writes)
        if (times.empty() || times.back() != w.time)
            times.push_back(w.time);
    ASSERT_GE(times.size(), 10u);
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_EQ(times[i] - times[i - 1], i % 2 == 1 ? 612u : 613u) << i;
}

TEST(SoundAdlibPCPacing, WritesDoNotDependOnHowTheOutputIsCut) {
    const Bytes file = fixtures::tickingSongs(100).file();
    std::vector<LoggedWrite> reference;
    // In frames the calls are 64, 4096, 1 and 250: one spans six ticks or more, another holds a
    // single frame. The first run becomes the reference for the other three.
    for (int chunk : {256, 16384, 4, 1000}) {
        SCOPED_TRACE(chunk);
        auto sound = loadSong(file);
        sound->playTrack(1);
        const auto writes = renderWhilePlaying(*sound, chunk);
        // An empty first run would leave the reference empty, and the next run would then replace
        // it instead of being compared with it.
        ASSERT_FALSE(writes.empty());
        if (reference.empty())
            reference = writes;
        else
            EXPECT_EQ(writes, reference);
    }
}

// The Menu (rhythm mode, drums struck again within a tick) through the emulator, taken on
// five seconds without samples, in calls of uneven sizes: the music is where rendering would
// have taken it, with the same writes at the same frames, and the chip's output from there
// on is the very output of the render.
TEST(SoundAdlibPCPacing, AdvancingWithoutSamplesRunsTheMusicAsRenderingDoes) {
    const MusicTrackEntry& menu = musicTracks[16];
    const Bytes file = demoFile(menu.filename);
    constexpr std::uint32_t ahead = 5 * 44100;
    constexpr std::uint32_t after = 4410;
    // Runs the first five seconds either way, then renders a tenth of a second and returns only
    // that. The logger belongs to the caller because its writes are compared after the sound is
    // gone.
    const auto run = [&](bool advancing, RecordingLogger& logger) {
        const auto stream = memoryStream(file);
        SoundAdlibPC sound(stream.get(), 44100);
        sound.setLogger(&logger);
        sound.playTrack(static_cast<std::uint8_t>(menu.track));
        std::vector<std::int16_t> samples(2 * std::size_t{ahead + after});
        // One round of these calls is 6640 frames. After 33 rounds 1380 frames are left, taken as
        // 1, 613 and then 766 of the 5000, so the last call ends exactly at `ahead`.
        const std::uint32_t calls[] = {1, 613, 5000, 2, 1024};
        for (std::uint32_t done = 0, k = 0; done < ahead; ++k) {
            const std::uint32_t n = std::min(calls[k % 5], ahead - done);
            if (advancing)
                sound.advance(static_cast<int>(n));
            else
                SoundAdlibPC::callback(&sound, reinterpret_cast<Uint8*>(samples.data() + 2 * std::size_t{done}),
                                       static_cast<int>(4 * n));
            done += n;
        }
        EXPECT_EQ(sound.getDriver().sampleTime, ahead);
        // Both runs render here, so the samples agree only if advancing left the chip and the
        // driver in the state that rendering leaves them in.
        SoundAdlibPC::callback(&sound, reinterpret_cast<Uint8*>(samples.data() + 2 * std::size_t{ahead}), 4 * after);
        return std::vector<std::int16_t>(samples.begin() + 2 * std::size_t{ahead}, samples.end());
    };
    RecordingLogger rendering;
    RecordingLogger advancing;
    const auto rendered = run(false, rendering);
    EXPECT_EQ(run(true, advancing), rendered);
    // Two silent runs would also be equal, so the output must hold some sound for the comparison
    // to mean anything.
    EXPECT_NE(rendered, std::vector<std::int16_t>(rendered.size(), 0));
    ASSERT_GT(rendering.writes.size(), 500u);
    EXPECT_EQ(advancing.writes, rendering.writes);
    EXPECT_EQ(advancing.frames, rendering.frames);
}

TEST(SoundAdlibPCPacing, SeventyTwoTicksPerSecondOfOutput) {
    // The looping track writes in every tick whose tempo overflows (255 of every 256).
    const Bytes file = fixtures::tickingSongs(1).file();
    auto sound = loadSong(file);
    sound->playTrack(2);
    RecordingLogger logger;
    sound->setLogger(&logger);
    // One second of output at 4 bytes a frame. Ticks 0 to 71 fall inside it; tick 72 would be at
    // frame 44100, the first one after the buffer.
    std::vector<Uint8> buffer(4 * 44100);
    SoundAdlibPC::callback(sound.get(), buffer.data(), static_cast<int>(buffer.size()));
    std::set<std::uint32_t> times;
    for (const auto& w : logger.writes)
        times.insert(w.time);
    EXPECT_EQ(times.size(), 72u);
    EXPECT_EQ(sound->getDriver().sampleTime, 44100u);
}

TEST(SoundAdlibPCState, IsPlayingFromTheStartUntilTheChannelsStop) {
    const Bytes file = fixtures::tickingSongs(3).file();
    auto sound = loadSong(file);
    EXPECT_FALSE(sound->isPlaying());
    sound->playTrack(1);
    EXPECT_TRUE(sound->isPlaying()) << "the started flag bridges the gap to the first tick";

    Uint8 buffer[64];
    SoundAdlibPC::callback(sound.get(), buffer, 0);
    EXPECT_FALSE(sound->isPlaying()) << "a call with no frames runs no tick but clears the flag";

    sound->playTrack(1);
    // These 64 bytes are only 16 frames, but the first tick falls on frame 0, so they are enough
    // to start the channel.
    SoundAdlibPC::callback(sound.get(), buffer, sizeof buffer);
    EXPECT_TRUE(sound->isPlaying()) << "now the channel runs";
    renderWhilePlaying(*sound, 256);
    EXPECT_FALSE(sound->isPlaying());
}

TEST(SoundAdlibPCState, TrackWithoutProgramStartsNothing) {
    auto sound = loadSong(fixtures::tickingSongs(3).file());
    sound->playTrack(7); // table entry 0xFF
    EXPECT_FALSE(sound->isPlaying());
}

TEST(SoundAdlibPCState, TrackNumbersFrom120SelectProgramZero) {
    AdlBuilder adl = fixtures::tickingSongs(3);
    // Programs 1 to 3 stay as the fixture made them. Only program 0 is added, with 0x42 and 0x11
    // as operands, and these are the register and value expected in the first write.
    adl.program(0, 9, 0x10, {0x8A, 0x42, 0x11, 0x88, 0x00});
    const Bytes file = adl.file();
    // The track table has 120 entries, 0 to 119, so 120 is the first number beyond it and 255 the
    // largest that fits the parameter.
    for (int track : {120, 200, 255}) {
        auto sound = loadSong(file);
        sound->playTrack(static_cast<std::uint8_t>(track));
        const auto writes = renderWhilePlaying(*sound, 256);
        ASSERT_FALSE(writes.empty()) << track;
        EXPECT_EQ(writes.front(), (LoggedWrite{0, 0x42, 0x11}));
    }
}

TEST(SoundAdlibPCState, RegisterWritesOfConstructionAreNotLogged) {
    const Bytes file = fixtures::tickingSongs(3).file();
    auto sound = loadSong(file);
    RecordingLogger logger;
    sound->setLogger(&logger);
    Uint8 buffer[256];
    SoundAdlibPC::callback(sound.get(), buffer, sizeof buffer);
    EXPECT_TRUE(logger.writes.empty()) << "the reset happened before the logger was set";
    // The logger is declared after the sound and so is destroyed before it; the pointer must not
    // outlast it.
    sound->setLogger(nullptr);
}

TEST(SoundAdlibPCHeaderPatch, MusicProgramsAreRescaledAndRestoredByTheNextStart) {
    AdlBuilder adl = fixtures::tickingSongs(3);
    // Program 4 runs on channel 1 with priority 200 and a first operand of 40.
    const auto p4 = adl.program(4, 1, 200, {0x9A, 40, 0x88, 0x00});
    const auto p5 = adl.program(5, 2, 100, {0x9A, 10, 0x88, 0x00});
    adl.track(4, 4);
    adl.track(5, 5);
    const Bytes file = adl.file();
    auto sound = loadSong(file);
    // Starting a track patches the loaded data in place. This pointer is read again after each
    // start, so the buffer has to stay where it is.
    const std::uint8_t* data = sound->getSoundData();

    // Priority 200 becomes 200 * 255 / 256 = 199.2, rounded down: 199. The operand 40 lies
    // 23 below 63, which becomes 23 * 255 / 256 = 22.9, rounded down: 22, so 63 - 22 = 41.
    sound->playTrack(4);
    EXPECT_EQ(data[p4 + 1], 199);
    EXPECT_EQ(data[p4 + 3], 41);

    // 10 lies 53 below 63: 53 * 255 / 256 = 52.8 gives 52, and 63 - 52 = 11.
    sound->playTrack(5);
    EXPECT_EQ(data[p4 + 1], 200) << "restored";
    EXPECT_EQ(data[p4 + 3], 40) << "restored";
    // 100 * 255 / 256 = 99.6, rounded down.
    EXPECT_EQ(data[p5 + 1], 99);
    EXPECT_EQ(data[p5 + 3], 11);

    // A control-channel program is left alone, and starting it restores nothing later.
    sound->playTrack(1);
    EXPECT_EQ(data[p5 + 3], 10) << "restored by the control-channel start";
    sound->playTrack(4);
    EXPECT_EQ(data[p5 + 3], 10);
}

TEST(SoundAdlibPCHeaderPatch, OperandAbove63WrapsAsAByte) {
    AdlBuilder adl;
    // No track entry is needed for this program: number 120 selects program 0 directly. The
    // patched operand is 63 - 219 = -156, which as a byte is 100, the value it started from.
    const auto p = adl.program(0, 1, 0, {0x9A, 100, 0x88, 0x00});
    auto sound = loadSong(adl.file());
    sound->playTrack(120);
    // (63 - 100) * 255 = -9435; bits 8..15 of the two's complement are 0xDB = 219.
    EXPECT_EQ(sound->getSoundData()[p + 3], static_cast<std::uint8_t>(63 - 219));
}

struct VolumeCase {
    int volume;
    std::vector<std::int16_t> in;
    std::vector<std::int16_t> out;
};

// A sample becomes sample * volume / 128 with the fraction dropped: at 64, -3 gives -1.5 and then
// -1, where an arithmetic shift would give -2. Volumes below 0 act as 0.
TEST(SoundAdlibPCVolume, ScalesTowardZeroAndIsLimitedTo128) {
    const std::vector<std::int16_t> pattern{-1, -3, 3, 1, 32767, -32768, 100, -100};
    const VolumeCase cases[] = {
        {64, pattern, {0, -1, 1, 0, 16383, -16384, 50, -50}},
        {128, pattern, pattern},
        {400, pattern, pattern}, // the default setting; limited to 128, never clipped
        {0, pattern, {0, 0, 0, 0, 0, 0, 0, 0}},
        {-5, pattern, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        // A new sound for each case starts the pattern at its first sample. No track is started:
        // the chip's output is scaled and delivered all the same.
        auto sound = loadSong(fixtures::tickingSongs(3).file(), 44100, c.in);
        sound->setVolume(c.volume);
        std::vector<std::int16_t> samples(c.in.size());
        SoundAdlibPC::callback(sound.get(), reinterpret_cast<Uint8*>(samples.data()),
                               static_cast<int>(samples.size() * 2));
        EXPECT_EQ(samples, c.out);
    }
}

TEST(SoundAdlibPCLoading, RefusesFilesWithoutAUsableTrackTable) {
    MessageLog log;

    // One byte short of the 120 that the track table takes.
    const Bytes shortFile(119, 0);
    auto sound = loadSong(shortFile, 44100, {0}, log.handler());
    EXPECT_FALSE(sound->hasSoundData());
    sound->playTrack(0);
    EXPECT_FALSE(sound->isPlaying());

    TempDir dir;
    writeFileBytes(dir / "empty.adl", {});
    SDL_RWops* emptyFile = SDL_RWFromFile((dir / "empty.adl").c_str(), "rb");
    ASSERT_NE(emptyFile, nullptr);
    SoundAdlibPC none(emptyFile, 44100, log.handler());
    // The stream stays the caller's: the constructor reads from it but must not close it, or this
    // would close it twice.
    SDL_RWclose(emptyFile);
    EXPECT_FALSE(none.hasSoundData());

    // Kept before the null stream is tried, so that the last check can show that nothing was added
    // to the log.
    const std::string logged = log.text();
    EXPECT_NE(logged.find("SoundAdlibPC::internalLoadFile(): File is too short to hold a track table!"), std::string::npos) << logged;
    EXPECT_NE(logged.find("SoundAdlibPC::internalLoadFile(): Cannot determine size of SDL_RWop!"), std::string::npos) << logged;

    // A null stream loads nothing and tells nothing.
    SoundAdlibPC nothing(nullptr, 44100, log.handler());
    EXPECT_FALSE(nothing.hasSoundData());
    EXPECT_EQ(log.text(), logged);
}

TEST(SoundAdlibPCLoading, ExactlyATrackTableLoadsEmptySoundDataSafely) {
    // All 120 table entries are 0, so track 0 names program 0, yet no data follows the table to
    // hold it. The limit of 44100 frames ends the loop if the track never stops, and the last
    // check would then fail.
    Bytes file(120, 0);
    auto sound = loadSong(file);
    sound->playTrack(0);
    renderWhilePlaying(*sound, 256, 44100);
    EXPECT_FALSE(sound->isPlaying());
}

TEST(SoundAdlibPCSubsongs, ListsTheTracksThatHaveAProgram) {
    auto sound = loadSong(fixtures::tickingSongs(3).file());
    // Track 2 loops for ever and is listed too: only having a program counts, not coming to an
    // end.
    EXPECT_EQ(sound->getSubsongs(), (std::vector<int>{1, 2, 3}));
}

TEST(SoundAdlibPCSubsongs, RendersATrackUntilItEndsInSilence) {
    auto sound = loadSong(fixtures::tickingSongs(10).file());
    auto chunk = sound->getSubsong(1);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->volume, MIX_MAX_VOLUME);
    // The length is in whole blocks of 1024 bytes, or 256 frames, so the end of the track is
    // rounded up. It must exceed ten ticks of at least 612 frames at 4 bytes each, 24480 bytes.
    EXPECT_EQ(chunk->alen % 1024, 0u);
    EXPECT_GT(chunk->alen, 4u * 612 * 10);
    EXPECT_FALSE(sound->isPlaying());
}


TEST(SoundAdlibPCMixer, WithoutAnOpenMixerTheMainConstructorRefusesToRender) {
    const Bytes file = fixtures::tickingSongs(5).file();
    auto stream = fixtures::memoryStream(file);
    MessageLog log;
    SoundAdlibPC sound(stream.get(), log.handler());
    EXPECT_FALSE(sound.canRender());
    EXPECT_NE(log.text().find("the audio device is not open"), std::string::npos) << log.text();
    sound.playTrack(1);
    // Filled with a value other than zero, so that zeros afterwards prove the callback wrote
    // silence and did not just leave the buffer alone.
    std::vector<Uint8> buffer(1024, 0xAA);
    SoundAdlibPC::callback(&sound, buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](Uint8 b) { return b == 0; }));
    EXPECT_FALSE(sound.isPlaying()) << "nothing renders, so nothing plays on";
}

TEST(SoundAdlibPCMixer, ADeviceThatIsNotStereo16BitIsRefusedRatherThanMisrendered) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError(); // the dummy driver
    // With 0 for the allowed changes the mixer keeps to the format asked for, here one channel,
    // which is what the player has to refuse.
    ASSERT_EQ(Mix_OpenAudioDevice(22050, AUDIO_S16LSB, 1, 1024, nullptr, 0), 0) << Mix_GetError();
    {
        const Bytes file = fixtures::tickingSongs(5).file();
        auto stream = fixtures::memoryStream(file);
        MessageLog log;
        SoundAdlibPC sound(stream.get(), log.handler());
        EXPECT_FALSE(sound.canRender());
        EXPECT_NE(log.text().find("not stereo signed 16-bit"), std::string::npos) << log.text();
    }
    // The block above has ended, so the sound is destroyed before its device closes. The mono
    // device has to go before the stereo one can be opened in its place.
    Mix_CloseAudio();
    ASSERT_EQ(Mix_OpenAudioDevice(48000, AUDIO_S16LSB, 2, 1024, nullptr, 0), 0) << Mix_GetError();
    {
        const Bytes file = fixtures::tickingSongs(5).file();
        auto stream = fixtures::memoryStream(file);
        SoundAdlibPC sound(stream.get());
        EXPECT_TRUE(sound.canRender());
        EXPECT_EQ(sound.getFrequency(), 48000) << "the mixer's rate";
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace
