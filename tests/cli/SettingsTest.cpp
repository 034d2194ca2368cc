// The settings record takes its defaults from an empty INI text.
#include "cli/CommandLineValues.h"
#include "render/RenderPlan.h"
#include "settings.h"

#include <gtest/gtest.h>

namespace {

TEST(Settings, InitSettingsGivesTheDefaultsSilently) {
    // Capture has to begin before initSettings() runs, or a message it prints to standard error
    // would escape the check for silence.
    testing::internal::CaptureStderr();
    const SETTINGS settings = initSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_TRUE(settings.audio.playSFX);
    EXPECT_EQ(settings.audio.sfxVolume, 64);
    EXPECT_TRUE(settings.audio.playMusic);
    EXPECT_EQ(settings.audio.musicVolume, 400); // stored as is, beyond the mixer's range
    EXPECT_EQ(settings.audio.musicType, "adl");
    EXPECT_EQ(settings.video.width, 640);
    EXPECT_EQ(settings.general.language, "en");
}

TEST(Settings, TheMusicSettingsGiveTheRenderItsVolume) {
    struct Case {
        bool playMusic;
        int musicVolume;   // on the mixer's scale, 0 to 128
        double volume;
    };
    // Values outside the scale are clamped before the division: 400 counts as 128 and gives 1.0,
    // -5 counts as 0, while 64 / 128 gives 0.5. With playMusic off, even 128 gives 0.0.
    for (const Case c : {Case{true, 400, 1.0}, Case{true, 128, 1.0}, Case{true, 64, 0.5}, Case{true, -5, 0.0},
                         Case{false, 128, 0.0}}) {
        SETTINGS settings = initSettings();
        settings.audio.playMusic = c.playMusic;
        settings.audio.musicVolume = c.musicVolume;
        // Exact comparison of doubles holds here because 0.0, 0.5 and 1.0 have exact binary forms;
        // a case such as 100 / 128 would too, but tenths would not.
        EXPECT_EQ(musicVolume(settings), c.volume) << c.playMusic << " " << c.musicVolume;
    }
    EXPECT_EQ(kestplay::defaultRenderOptions().volume, 1.0);
}

} // namespace
