// The settings record takes its defaults from an empty INI text.
#include "settings.h"

#include <gtest/gtest.h>

namespace {

TEST(Settings, InitSettingsFillsTheDefaultsSilently) {
    testing::internal::CaptureStderr();
    initSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_TRUE(settings.audio.playSFX);
    EXPECT_EQ(settings.audio.sfxVolume, 64);
    EXPECT_TRUE(settings.audio.playMusic);
    EXPECT_EQ(settings.audio.musicVolume, 400); // stored as is, beyond the mixer's range
    EXPECT_EQ(settings.audio.musicType, "adl");
    EXPECT_EQ(settings.video.width, 640);
    EXPECT_EQ(settings.general.language, "en");

    initSettings(); // a second run changes nothing
    EXPECT_EQ(settings.audio.musicVolume, 400);
}

} // namespace
