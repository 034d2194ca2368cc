// The music player over the file manager: offline rendering, real-time hand-over to the
// mixer, replacement, and its failure cases.
#include "FileClasses/FileManager.h"
#include "FileClasses/adl/CWemuopl.h"
#include "MessageLog.h"
#include "RecordingLogger.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "misc/exceptions.h"
#include "music/ADLPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class ADLPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory belongs to the whole process, so it is kept for TearDown to
        // restore.
        previousDir = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "data");
        fixtures::tickingSongs(20).writeTo(dir / "data" / "KEST1.ADL");
        std::filesystem::current_path(dir.path());
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        log = std::make_unique<MessageLog>();
        files = std::make_unique<FileManager>();
    }

    // The file manager and the log go while the test's directory is still current. Changing back
    // comes last, but before dir itself is destroyed.
    void TearDown() override {
        files.reset();
        log.reset();
        std::filesystem::current_path(previousDir);
    }

    // The player takes its music from the test's files and tells the test's log.
    void use(ADLPlayer& player) {
        // The fixture keeps ownership and the player gets a plain pointer. That works because the
        // players are locals of the test bodies and are gone before TearDown resets files and log.
        player.setFiles(files.get());
        player.setMessages(log->handler());
    }

    TempDir dir;
    std::filesystem::path previousDir;
    std::unique_ptr<MessageLog> log;
    std::unique_ptr<FileManager> files;
};

TEST_F(ADLPlayerTest, OfflineRendersTheWholeSongIntoTheLogger) {
    ADLPlayer player(true, MIX_MAX_VOLUME);
    use(player);
    RecordingLogger logger;
    player.setAdlibLogger(&logger);
    // With true as last argument the song is rendered inside this call. The logger is therefore
    // complete on return and nothing is left playing, though the sound file stays available.
    player.changeMusicTrack(MUSIC_PEACE, "KEST1.ADL", 1, true);
    EXPECT_FALSE(player.isMusicPlaying());
    ASSERT_NE(player.getSoundFile(), nullptr);
    EXPECT_EQ(player.getSoundFile()->getFrequency(), 44100) << "no mixer: the default rate";
    ASSERT_FALSE(logger.writes.empty());
    EXPECT_EQ(logger.writes.front().time, 0u);
    EXPECT_EQ(logger.writes.back().val, 0x00) << "the song's last write";
    EXPECT_EQ(player.getCurrentMusicType(), MUSIC_PEACE);
    EXPECT_NE(log->text().find("Now playing KEST1.ADL!\n"), std::string::npos) << log->text();
}

TEST_F(ADLPlayerTest, MusicOffOrAnEmptyNameOnlyRecordTheSituation) {
    {
        // Music is on here but the name is empty; further down the name is good but music is off.
        // Either way no sound file is made, yet the type is remembered.
        ADLPlayer player(true, MIX_MAX_VOLUME);
        use(player);
        player.changeMusicTrack(MUSIC_MENU, "", 1, true);
        EXPECT_EQ(player.getSoundFile(), nullptr);
        EXPECT_EQ(player.getCurrentMusicType(), MUSIC_MENU);
    }
    ADLPlayer player(false, MIX_MAX_VOLUME);
    use(player);
    player.changeMusicTrack(MUSIC_INTRO, "KEST1.ADL", 1, true);
    EXPECT_EQ(player.getSoundFile(), nullptr);
    EXPECT_FALSE(player.isMusicPlaying());
    EXPECT_EQ(player.getCurrentMusicType(), MUSIC_INTRO);
    EXPECT_EQ(log->text().find("Now playing"), std::string::npos);
}

TEST_F(ADLPlayerTest, MusicNotFoundOrNotLoadableRaisesAndLeavesNoSoundFile) {
    // This file exists, so finding it succeeds and only loading fails, unlike NOPE.ADL. The two
    // cases have to give different messages.
    writeFileBytes(dir / "data" / "SHORT.ADL", Bytes(119, 0));
    const struct {
        const char* filename;
        const char* error;
    } cases[] = {{"NOPE.ADL", "Cannot find 'NOPE.ADL'!"}, {"SHORT.ADL", "Cannot load 'SHORT.ADL'!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        ADLPlayer player(true, MIX_MAX_VOLUME);
        use(player);
        // Loads a good track first, so that the null afterwards shows the failed change dropped
        // the old sound file and not merely that none was ever made.
        player.changeMusicTrack(MUSIC_PEACE, "KEST1.ADL", 2, false);
        ASSERT_NE(player.getSoundFile(), nullptr);
        try {
            player.changeMusicTrack(MUSIC_PEACE, c.filename, 1, true);
            FAIL() << "no exception";
        } catch (const io_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(player.getSoundFile(), nullptr);
        EXPECT_FALSE(player.isMusicPlaying());
    }
    EXPECT_EQ(log->text().find("Now playing NOPE.ADL"), std::string::npos);
    EXPECT_EQ(log->text().find("Now playing SHORT.ADL"), std::string::npos);
}

TEST_F(ADLPlayerTest, ATrackWithoutProgramEndsAtOnceButIsStillAnnounced) {
    ADLPlayer player(true, MIX_MAX_VOLUME);
    use(player);
    RecordingLogger logger;
    player.setAdlibLogger(&logger);
    player.changeMusicTrack(MUSIC_PEACE, "KEST1.ADL", 9, true);
    // Nothing is written and nothing plays on, but this counts as a normal end: no exception, and
    // the announcement still appears in the log.
    EXPECT_FALSE(player.isMusicPlaying());
    EXPECT_TRUE(logger.writes.empty());
    EXPECT_NE(log->text().find("Now playing KEST1.ADL!"), std::string::npos);
}

TEST_F(ADLPlayerTest, DroppingTheLoggerSendsLaterWritesToTheNullLogger) {
    ADLPlayer player(true, MIX_MAX_VOLUME);
    use(player);
    RecordingLogger logger;
    player.setAdlibLogger(&logger);
    player.changeMusicTrack(MUSIC_PEACE, "KEST1.ADL", 2, false); // loops; mixer not open, nothing renders
    // The sound file already exists at this point, so the change has to reach it and not just
    // tracks loaded later.
    player.setAdlibLogger(nullptr);
    Uint8 buffer[4096];
    // Takes the mixer's place and asks for 4096 bytes, which is 1024 frames of two 16-bit
    // channels. The writes made meanwhile must not reach the old logger.
    SoundAdlibPC::callback(player.getSoundFile(), buffer, sizeof buffer);
    EXPECT_TRUE(logger.writes.empty());
}

TEST_F(ADLPlayerTest, VolumeAcceptsOnlyTheMixerScale) {
    ADLPlayer player(true, 400);
    use(player);
    EXPECT_EQ(player.getMusicVolume(), 400) << "the setting, taken as it is";
    player.setMusicVolume(100);
    EXPECT_EQ(player.getMusicVolume(), 100);
    // Values outside 0 to 128 are ignored, not clamped: after 129 and -1 the volume is still 100,
    // neither 128 nor 0. The constructor makes no such check, hence the 400 above.
    player.setMusicVolume(129);
    player.setMusicVolume(-1);
    EXPECT_EQ(player.getMusicVolume(), 100);
}

TEST_F(ADLPlayerTest, RealTimeHandsTheTrackToTheMixerAndAReplacementTakesOver) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError(); // the dummy driver
    ASSERT_EQ(Mix_OpenAudioDevice(44100, AUDIO_S16LSB, 2, 1024, nullptr, 0), 0) << Mix_GetError();
    {
        // The block ends the player before the mixer is closed, while its sound may still be in
        // use on the audio thread.
        ADLPlayer player(true, MIX_MAX_VOLUME);
        use(player);
        player.changeMusicTrack(MUSIC_PEACE, "KEST1.ADL", 2, false);
        const SoundAdlibPC* first = player.getSoundFile();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(player.isMusicPlaying());
        SDL_Delay(100);
        EXPECT_TRUE(player.isMusicPlaying()) << "the looping track goes on";

        // Replaces a track that would loop on by itself. If the old one kept playing, the wait
        // below would run its full 300 rounds of 10 ms and the last check would fail.
        player.changeMusicTrack(MUSIC_PEACE, "KEST1.ADL", 1, false);
        EXPECT_TRUE(player.isMusicPlaying());
        // The short track ends by itself on the audio thread.
        for (int i = 0; i < 300 && player.isMusicPlaying(); ++i)
            SDL_Delay(10);
        EXPECT_FALSE(player.isMusicPlaying());
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(ADLPlayerTest, RealTimePlaybackReachesTheAudioDeviceSampleForSample) {
    // What an offline render of the tone produces must turn up in the disk driver's file.
    const Bytes file = readFileBytes(dir / "data" / "KEST1.ADL");
    // The chip's output comes its conversion's latency late, offline as on the device.
    const std::size_t latency = 4 * std::size_t{CWemuopl::latency(44100)};
    // Room for the latency and 2048 frames after it, at 4 bytes a frame: 8192 bytes remain once
    // the latency is cut off.
    std::vector<Uint8> expected(latency + 4 * 2048);
    {
        auto stream = fixtures::memoryStream(file);
        SoundAdlibPC offline(stream.get(), 44100);
        // The same as MIX_MAX_VOLUME, which the player gets below; at another volume the samples
        // would differ.
        offline.setVolume(128);
        offline.playTrack(3);
        SoundAdlibPC::callback(&offline, expected.data(), static_cast<int>(expected.size()));
    }
    expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(latency));
    // A silent expectation would be found in any stretch of silence and prove nothing.
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](Uint8 b) { return b != 0; })) << "the tone is silent";

    const auto raw = dir / "device.raw";
    // Both variables have to be set before the audio subsystem starts, since SDL picks its driver
    // at that moment.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudioDevice(44100, AUDIO_S16LSB, 2, 1024, nullptr, 0), 0) << Mix_GetError();
    {
        ADLPlayer player(true, MIX_MAX_VOLUME);
        use(player);
        player.changeMusicTrack(MUSIC_PEACE, "KEST1.ADL", 3, false);
        for (int i = 0; i < 300 && player.isMusicPlaying(); ++i)
            SDL_Delay(10);
        // The player may be done while its last samples still wait in the device's buffer; this
        // gives them time to be written.
        SDL_Delay(100);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Tests that run later in the same process open the audio device too and expect the dummy
    // driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const Bytes played = readFileBytes(raw);
    // The tone may begin anywhere in the file, because the device runs before the track starts and
    // after it ends. What counts is that it appears unbroken, byte for byte.
    EXPECT_NE(std::search(played.begin(), played.end(), expected.begin(), expected.end()), played.end())
        << "the device got " << played.size() << " bytes without the rendered tone";
}

} // namespace
