/*
 * Drives the control calls through callback(opcode, arguments) and compares the return value, the
 * driver's fields, its stderr text and the register writes recorded by chip. Tests that need a
 * running program build it in adl, hand the bytes over with load(), queue it with start() and run
 * tick(), because a queued program takes its channel no earlier than the next tick. tick() and
 * chip->take() also empty the write log, so a later comparison sees just what came after them.
 */
#include <gtest/gtest.h>

#include <string>

#include "AdlibDriverFixture.h"

namespace {

using Writes = std::vector<OplWrite>;
using AdlibDriverControl = AdlibDriverFixture;

// Opcode 11 hands back soundTrigger, so the 0x42 set here proves that the field is read. Opcode 13
// returns 0 silently, unlike the unimplemented opcodes around it.
TEST_F(AdlibDriverControl, ArgumentlessOpcodesReturnTheirFixedResults) {
    load();
    driver->soundTrigger = 0x42;
    const struct {
        int opcode;
        int result;
        const char* warning;
    } cases[] = {
        {0, 0x100, ""},
        {1, 0x1983, ""},
        {5, 0, "unimplemented snd_unkOpcode1\n"},
        {11, 0x42, ""},
        {12, 0, "unimplemented snd_unkOpcode4\n"},
        {13, 0, ""},
        {14, 0, "unimplemented snd_getNullvar4\n"},
        {15, 0, "unimplemented snd_setNullvar3\n"},
        {18, 0, "AdlibDriver: calling unknown opcode '18'\n"},
        {-1, 0, "AdlibDriver: calling unknown opcode '-1'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opcode);
        // Capturing per call ties each warning to its own opcode; an empty text proves that the
        // call was silent.
        testing::internal::CaptureStderr();
        EXPECT_EQ(driver->callback(c.opcode), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    }
    EXPECT_TRUE(chip->writes.empty());
}

// Trace: 0 OR 4 gives 4, 4 OR 1 gives 5, then opcode 17 clears bit 4 and leaves 1.
TEST_F(AdlibDriverControl, FlagsAreSetAndClearedReturningTheOldValue) {
    EXPECT_EQ(driver->callback(16, 4), 0);
    EXPECT_EQ(driver->callback(16, 1), 4);
    EXPECT_EQ(driver->callback(17, 4), 5);
    EXPECT_EQ(driver->flags, 1u);
}

TEST_F(AdlibDriverControl, InitDriverResetsTheChipAndEveryChannel) {
    load();
    // These values differ from the reset state, so the checks below can tell a reset field from an
    // untouched one; extraLevel2 is the one that survives.
    driver->channels[3].extraLevel2 = 7;
    driver->channels[3].dataPtr = 1000;
    driver->channels[3].priority = 9;
    driver->randomState = 1;
    driver->programQueueEnd = 3;
    driver->callback(2);
    Writes expected{{0x01, 0x20}, {0x08, 0x00}, {0xBD, 0x00}};
    // Channels are reset from 8 down to 0, and both operators of each get 0x3F, the highest
    // attenuation. The second operator's register lies three above the first.
    for (int c = 8; c >= 0; --c) {
        const int o = AdlibDriver::_regOffset[c];
        expected.push_back({0x40 + o, 0x3F});
        expected.push_back({0x43 + o, 0x3F});
    }
    EXPECT_EQ(chip->take(), expected);
    EXPECT_EQ(driver->programQueueStart, 0);
    EXPECT_EQ(driver->programQueueEnd, 0);
    EXPECT_EQ(driver->randomState, 0x1234);
    EXPECT_FALSE(playing(3));
    EXPECT_EQ(driver->channels[3].priority, 0);
    EXPECT_EQ(driver->channels[3].tempo, 0xFF);
    EXPECT_EQ(driver->channels[3].noteSpacing, 1);
    EXPECT_EQ(driver->channels[3].extraLevel2, 7);
}

TEST_F(AdlibDriverControl, DeinitDriverResetsButKeepsTheQueue) {
    load();
    driver->programQueueEnd = 2;
    driver->callback(3);
    EXPECT_EQ(driver->programQueueEnd, 2);
    // Three global writes, then two level writes for each of nine channels, as many as opcode 2
    // makes.
    EXPECT_EQ(chip->writes.size(), 3u + 18u);
}

TEST_F(AdlibDriverControl, StartSongQueuesByTheStartFlags) {
    adl.program(0, 0, 0, {0xA0, 0x10});
    adl.program(1, 0, 0, {0xA0, 0x10});
    adl.program(2, 9, 0, {0xA0, 0x10});
    adl.program(3, 9, 0, {0xA0, 0x10});
    // Programs 0 and 1 belong to channel 0, programs 2 and 3 to channel 9. Flag 1 holds back
    // program 1 and flag 2 the channel 9 programs, but program 0 is still queued under flags 1 and
    // 3.
    const struct {
        std::uint32_t flags;
        int program;
        bool queued;
    } cases[] = {
        {0, 1, true}, {0, 2, true}, {1, 0, true}, {1, 1, false}, {1, 2, true},
        {2, 2, false}, {2, 1, true}, {3, 0, true}, {3, 3, false}, {3, 1, false},
        {0, 4, false},  // absent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " program " << c.program);
        // Each round must begin with an empty queue, or the end index would count up over the
        // rounds instead of being 0 or 1.
        load();
        driver->flags = c.flags;
        start(c.program);
        EXPECT_EQ(driver->programQueueEnd, c.queued ? 1 : 0);
        EXPECT_EQ(driver->flags, c.flags | 8u);  // set even when nothing is queued
        EXPECT_EQ(driver->startFlagCountdown, 1);
    }
}

TEST_F(AdlibDriverControl, IsChannelPlayingFollowsTheProgram) {
    adl.program(1, 4, 0, {0xA0, 0x02, 0x88, 0x00});
    load();
    start(1);
    EXPECT_FALSE(playing(4));
    tick();
    EXPECT_TRUE(playing(4));
    // Three more ticks outlast the rest of 2, after which 0x88 stops the channel.
    ticks(3);
    EXPECT_FALSE(playing(4));
    EXPECT_EQ(driver->callback(7, 10), 0);
    EXPECT_EQ(driver->callback(7, -1), 0);
}

TEST_F(AdlibDriverControl, StopAllChannelsKeysOffInAscendingOrder) {
    for (int c = 0; c <= 9; ++c)
        adl.program(c + 1, static_cast<std::uint8_t>(c), 0, {0x40, 0x40});
    load();
    for (int c = 0; c <= 9; ++c)
        start(c + 1);
    tick();
    driver->callback(8, -1);
    Writes expected;
    for (int c = 0; c <= 8; ++c)
        expected.push_back({0xB0 + c, 0x11});  // key bit cleared, block 4 and F-number 0x134 kept
    EXPECT_EQ(chip->take(), expected);
    for (int c = 0; c <= 9; ++c)
        EXPECT_FALSE(playing(c));
    // The walk over the channels goes upwards and leaves its last channel as the current one.
    EXPECT_EQ(driver->curChannel, 9);
}

TEST_F(AdlibDriverControl, StopOneChannelLeavesTheOthers) {
    adl.program(1, 2, 0, {0x40, 0x40});
    adl.program(2, 9, 0, {0xA0, 0x40});
    load();
    start(1);
    start(2);
    tick();
    driver->callback(8, 9);
    EXPECT_TRUE(chip->take().empty());  // the control channel has no voice
    EXPECT_FALSE(playing(9));
    EXPECT_TRUE(playing(2));
    EXPECT_EQ(driver->callback(8, 10), 0);  // no such channel
    EXPECT_TRUE(playing(2));
    // Channel 2 lies below the drum channels 6 to 8, so its key-off is written even with the
    // rhythm bit set.
    driver->rhythmBits = 0x20;
    driver->callback(8, 2);
    EXPECT_EQ(chip->take(), (Writes{{0xB2, 0x11}}));
}

TEST_F(AdlibDriverControl, ReadAndWriteByteAddressTheProgramFromItsHeader) {
    adl.program(1, 3, 0x40, {0x9A, 0x07});
    load();
    // Index 0 is the channel, 1 the priority, 2 the opcode 0x9A and 3 its operand.
    EXPECT_EQ(driver->callback(9, 1, 0), 3);
    EXPECT_EQ(driver->callback(9, 1, 1), 0x40);
    EXPECT_EQ(driver->callback(9, 1, 3), 0x07);
    // A write returns the old byte and stores the low eight bits of the value: 0x1FF becomes 0xFF.
    EXPECT_EQ(driver->callback(10, 1, 3, 0x1FF), 0x07);
    EXPECT_EQ(driver->callback(9, 1, 3), 0xFF);
    EXPECT_EQ(data[adl.soundData().size() - 1], 0xFF);  // patched in the sound data itself
}

TEST_F(AdlibDriverControl, ReadByteOfAnAbsentProgramWarns) {
    load();
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver->callback(9, 5, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "AdlibDriver::snd_readByte(): ptr == NULL!\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver->callback(10, 5, 0, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AdlibDriverControl, SettingSoundDataKeepsChannelsAndQueue) {
    adl.program(1, 0, 0, {0xA0, 0x40});
    load();
    start(1);
    tick();
    // The second start stays queued while the first run plays, so both states exist when the data
    // is swapped.
    start(1);
    const Bytes other = data;
    driver->callback(4, const_cast<std::uint8_t*>(other.data()), static_cast<int>(other.size()));
    EXPECT_TRUE(playing(0));
    EXPECT_EQ(driver->programQueueEnd - driver->programQueueStart, 1);
    EXPECT_EQ(driver->soundData, other.data());
    EXPECT_EQ(driver->soundDataSize, static_cast<int>(other.size()));
}

} // namespace
