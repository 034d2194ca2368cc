// What the live view reads of real-time playback: the registers' voices and their peaks.
#include "playback/VoiceMonitor.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(VoiceMonitor, ShowsTheRegistersVoicesAndTheLoudestPeakSinceItWasLookedAt) {
    VoiceRegisters registers;
    registers.loadInstrument(0, 7);
    registers.write(0x20, 0x01); // both operators at multiplier 1: the F-number's pitch sounds
    registers.write(0x23, 0x01);
    registers.write(0xA0, 0x44); // A4: F-number 580, block 4
    registers.write(0xB0, 0x20 | 4 << 2 | 0x02);
    VoiceMonitor monitor;
    std::array<double, oplvoice::count> peaks{};
    peaks[0] = 0.5;
    monitor.publish(registers, peaks);
    peaks[0] = 0.1;
    monitor.publish(registers, peaks);
    auto looks = monitor.takeLooks();
    EXPECT_TRUE(looks[0].present);
    EXPECT_TRUE(looks[0].keyed);
    EXPECT_EQ(looks[0].key, 69);
    EXPECT_EQ(looks[0].instrument, 7);
    EXPECT_NEAR(looks[0].level, 0.5, 1e-4);
    // A voice whose F-number is 0 has no note; the drums are not there outside rhythm mode.
    EXPECT_EQ(looks[1].key, kestplay::VoiceLook::none);
    EXPECT_FALSE(looks[oplvoice::ofDrum(oplvoice::snare)].present);
    // Looked at, the level starts again from the next block.
    EXPECT_EQ(monitor.takeLooks()[0].level, 0.0);
}

} // namespace
