/*
 * Runs small byte programs and checks the register writes of effects that change sound over time
 * or across channels: slides, vibrato, register sequences, detuning and the rhythm section.
 * runProgram() loads and starts a program on the given channel and returns the writes of its first
 * tick, without those of the program start itself; further tick() calls then show the effect
 * alone. Rhythm tests run on channel 9 and often set driver fields between load() and start(), so
 * that the commands meet a known state. Loops assign a fresh AdlBuilder because programs and data
 * would otherwise pile up in the old one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "AdlibDriverFixture.h"

namespace {

using Writes = std::vector<OplWrite>;
using AdlibDriverEffects = AdlibDriverFixture;

// A sum of 734 or more is halved and moves up an octave; one below 388 is doubled and moves down.
// For example, note 0x4B has F-number 0x246 (582): 582 + 0x88 + 0x10 = 734 becomes 367 (0x16F) in
// block 5. Downwards, note 0x40 has 0x134 (308): 308 + 0x5F - 16 = 387 becomes 774 (0x306) in
// block 3. The step is a signed 16-bit number, high byte first, so 0xFF 0xF0 is -16.
TEST_F(AdlibDriverEffects, PitchSlideChangesOctaveAtItsThresholds) {
    // Slide every tick (speed 0xFF from timer 0xFF), then a long note whose F-number is the
    // semitone's plus baseFreq; the slide steps in the tick after the note.
    const struct {
        const char* name;
        std::uint8_t note, baseFreq, stepHigh, stepLow;
        Writes step;
    } cases[] = {
        {"up past 733", 0x4B, 0x8A, 0x00, 0x10, {{0xA0, 0x70}, {0xB0, 0x35}}},   // 0x2D0 -> 0x2E0 -> 0x170, block 5
        {"up to 733 stays", 0x4B, 0x87, 0x00, 0x10, {{0xA0, 0xDD}, {0xB0, 0x32}}},
        {"up to 734 shifts", 0x4B, 0x88, 0x00, 0x10, {{0xA0, 0x6F}, {0xB0, 0x35}}},
        {"down to 387 doubles", 0x40, 0x5F, 0xFF, 0xF0, {{0xA0, 0x06}, {0xB0, 0x2F}}},
        {"down to 388 stays", 0x40, 0x60, 0xFF, 0xF0, {{0xA0, 0x84}, {0xB0, 0x31}}},
        {"down past 387", 0x40, 0x5C, 0xFF, 0xF0, {{0xA0, 0x00}, {0xB0, 0x2F}}},  // 0x190 -> 0x180 -> 0x300, block 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adl = AdlBuilder{};
        runProgram(0, {0x91, 0xFF, c.stepHigh, c.stepLow, 0x93, c.baseFreq, c.note, 0x10});
        EXPECT_EQ(tick(), c.step);
    }
}

// The speed is added to an 8-bit timer and the slide steps when that wraps: 0xFF + 0x80 = 0x7F
// wraps in the first tick, 0x7F + 0x80 = 0xFF does not, and the third tick wraps again. A rest,
// unlike a note, lets the slide step in the tick that reads it, so the first write is already in
// runProgram()'s result.
TEST_F(AdlibDriverEffects, HalfSpeedSlideStepsEveryOtherTick) {
    EXPECT_EQ(runProgram(0, {0x91, 0x80, 0x00, 0x01, 0xA0, 0x20}), (Writes{{0xA0, 0x01}, {0xB0, 0x00}}));
    EXPECT_EQ(tick(), Writes{});
    EXPECT_EQ(tick(), (Writes{{0xA0, 0x02}, {0xB0, 0x00}}));
    EXPECT_EQ(tick(), Writes{});
}

TEST_F(AdlibDriverEffects, RemovedSlideStopsStepping) {
    // The first rest lasts one tick, so 0x92 is read in the second tick, before the slide could
    // step again.
    runProgram(0, {0x91, 0xFF, 0x00, 0x01, 0xA0, 0x01, 0x92, 0xA0, 0x10});
    EXPECT_EQ(tick(), Writes{});
    EXPECT_EQ(driver->channels[0].slideStep, 0);
}

TEST_F(AdlibDriverEffects, VibratoWaitsItsDelayThenSwingsAroundTheNote) {
    // Speed 0xFF, depth 1, period operand 2, delay 3; note 0x49: F-number 0x207, step 2.
    runProgram(0, {0x95, 0xFF, 0x01, 0x02, 0x03, 0x49, 0x20});
    // Three ticks of delay, then one more because the vibrato timer starts at 0 and only
    // wraps on the second call.
    for (int t = 2; t <= 5; ++t)
        EXPECT_EQ(tick(), Writes{}) << "tick " << t;
    // Up for 2 steps, then 4 down, then up again.
    const std::uint8_t low[] = {0x09, 0x0B, 0x09, 0x07, 0x05, 0x03, 0x05};
    for (std::uint8_t expected : low)
        EXPECT_EQ(tick(), (Writes{{0xA0, expected}, {0xB0, 0x32}}));
}

// The index counts down and restarts at the length itself, so a length of 2 uses three values. The
// first tick has written index 1; then follow 0, 2, 1, 0 and 2.
TEST_F(AdlibDriverEffects, RegisterSequenceCyclesBackwardsOverLengthPlusOneValues) {
    const auto values = adl.data({0x11, 0x22, 0x33});
    // Channel 1: register 0x40 + operator offset 1.
    runProgram(1, {0x8D, 0xFF, 0x02, 0x40, static_cast<std::uint8_t>(values & 0xFF), static_cast<std::uint8_t>(values >> 8), 0xA0, 0x40});
    EXPECT_EQ(chip->writes, Writes{});  // taken by runProgram
    const std::uint8_t order[] = {0x11, 0x33, 0x22, 0x11, 0x33};
    for (std::uint8_t v : order)
        EXPECT_EQ(tick(), (Writes{{0x41, v}}));
}

// The sequence already steps in the tick that sets it up. The first index is 2 - 1 = 1, which
// holds 0x22.
TEST_F(AdlibDriverEffects, RegisterSequenceFirstValueIsAtLengthMinusOne) {
    const auto values = adl.data({0x11, 0x22, 0x33});
    EXPECT_EQ(runProgram(1, {0x8D, 0xFF, 0x02, 0x40, static_cast<std::uint8_t>(values & 0xFF),
                             static_cast<std::uint8_t>(values >> 8), 0xA0, 0x40}),
              (Writes{{0x41, 0x22}}));
}

TEST_F(AdlibDriverEffects, RandomDetuneWritesButKeepsTheNoteImages) {
    // 0x948F AND 0x00FF = 0x8F added to block-and-F-number 0x1207; key bit kept.
    Writes w = runProgram(0, {0x49, 0x00, 0xB5, 0x00, 0xFF, 0xA0, 0x10});
    EXPECT_EQ(Writes(w.end() - 2, w.end()), (Writes{{0xA0, 0x96}, {0xB0, 0x32}}));
    EXPECT_EQ(driver->channels[0].regAx, 0x07);
    EXPECT_EQ(driver->channels[0].regBx, 0x32);
}

// The program runs on channel 3, yet the write goes to 0xA0, the register of channel 0, and not to
// 0xA3.
TEST_F(AdlibDriverEffects, Callback46WritesTheFirstVoiceFrequencyForModeTwo) {
    const std::uint8_t expected[] = {0x00, 0x50, 0x00, 0x40, 0x00};
    for (std::uint8_t e = 0; e <= 4; ++e) {
        SCOPED_TRACE(int(e));
        adl = AdlBuilder{};
        EXPECT_EQ(runProgram(3, {0xBF, 0x02, e, 0xA0, 0x10}), (Writes{{0xA0, expected[e]}}));
    }
    adl = AdlBuilder{};
    // Mode 1 writes no frequency. The direct write of register 0x08 shows that both operands were
    // consumed and the program read on correctly.
    EXPECT_EQ(runProgram(3, {0xBF, 0x01, 0x03, 0x8A, 0x08, 0x01, 0xA0, 0x10}), (Writes{{0x08, 0x01}}));
}

// Bit 0 of the operand sets or clears one depth bit and leaves the other: 0xAE drives 0x80 and
// 0xAF drives 0x40. The last operand, 2, has bit 0 clear and so removes 0x80.
TEST_F(AdlibDriverEffects, DepthBitsShareRegisterBD) {
    EXPECT_EQ(runProgram(0, {0xAE, 0x01, 0xAF, 0x03, 0xAE, 0x02, 0xA0, 0x10}),
              (Writes{{0xBD, 0x80}, {0xBD, 0xC0}, {0xBD, 0x40}}));
}

TEST_F(AdlibDriverEffects, RhythmSectionLoadsThreeInstrumentsAndDrumFrequencies) {
    const Instrument bass{1, 2, 0x04, 0, 0, 0x11, 0x12, 3, 4, 5, 6};
    const Instrument hatSnare{7, 8, 0x06, 0, 0, 0x21, 0x22, 9, 10, 11, 12};
    const Instrument tomCymbal{13, 14, 0x08, 0, 0, 0x31, 0x32, 15, 16, 17, 18};
    adl.instrument(0, bass);
    adl.instrument(1, hatSnare);
    adl.instrument(2, tomCymbal);
    Writes expected = instrumentWrites(0x10, 6, bass);
    for (const auto& w : instrumentWrites(0x11, 7, hatSnare))
        expected.push_back(w);
    for (const auto& w : instrumentWrites(0x12, 8, tomCymbal))
        expected.push_back(w);
    // For each pair the high byte is written first and masked with 0x2F: 0xFF becomes 0x2F, 0x19
    // becomes 0x09 and 0x30 becomes 0x20. The frequencies follow after all three instruments.
    for (const auto& w : Writes{{0xB6, 0x2F}, {0xA6, 0x61}, {0xB7, 0x09}, {0xA7, 0x62}, {0xB8, 0x20}, {0xA8, 0x63}})
        expected.push_back(w);
    EXPECT_EQ(runProgram(9, {0xC1, 0x00, 0x01, 0x02, 0xFF, 0x61, 0x19, 0x62, 0x30, 0x63, 0xA0, 0x10}), expected);
    EXPECT_EQ(driver->rhythmBits, 0x20);
    // The order is that of the drum bits in register 0xBD: hi-hat, cymbal, tom-tom, snare, bass
    // drum. The first operator of the second instrument gives the hi-hat level and its second the
    // snare; the third instrument serves tom-tom and cymbal in the same way. For the bass drum the
    // second operator's level, 0x12, is taken.
    EXPECT_EQ(driver->drumBaseLevel, (std::array<std::uint8_t, 5>{0x21, 0x32, 0x31, 0x22, 0x12}));
    EXPECT_EQ(driver->channels[7].regBx, 0x09);
    EXPECT_EQ(driver->curOperatorOffset, 0x00);  // restored
}

// With no instrument to load, the frequencies are still written and rhythm mode is still switched
// on.
TEST_F(AdlibDriverEffects, AbsentRhythmInstrumentsLoadNothing) {
    EXPECT_EQ(runProgram(9, {0xC1, 0x05, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x10}),
              (Writes{{0xB6, 0x00}, {0xA6, 0x00}, {0xB7, 0x00}, {0xA7, 0x00}, {0xB8, 0x00}, {0xA8, 0x00}}));
    EXPECT_EQ(driver->rhythmBits, 0x20);
}

TEST_F(AdlibDriverEffects, InRhythmModeKeyOffsLeaveTheDrumChannelsAlone) {
    // A control program sets the rhythm section up (or not) and starts program 2 on a drum
    // channel in the same tick, where that program sets up its one note. Every key-off it
    // makes later would write the channel's 0xB0 register: in rhythm mode none may.
    const struct {
        const char* name;
        Bytes code;
    } cases[] = {
        {"note spacing, then stop", {0x49, 0x04, 0x88, 0x00}},
        {"fractional spacing, then stop", {0xA4, 0x04, 0x83, 0x00, 0x49, 0x10, 0x88, 0x00}},
        {"rest, then stop", {0x83, 0x00, 0x49, 0x02, 0x89, 0x03, 0x88, 0x00}},
        {"stop", {0x83, 0x00, 0x49, 0x02, 0x88, 0x00}},
    };
    const Bytes rhythmOn{0xC1, 0x05, 0x06, 0x07, 0, 0, 0, 0, 0, 0};
    const Bytes rhythmOff{0xC3};  // the driver keeps its rhythm bits across loads
    for (const auto& c : cases) {
        for (std::uint8_t chan = 6; chan <= 8; ++chan) {
            for (const bool rhythm : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.name << ", channel " << int(chan) << (rhythm ? ", rhythm on" : ""));
                adl = AdlBuilder{};
                Bytes control = rhythm ? rhythmOn : rhythmOff;
                // Opcode 0x82 starts program 2; the long rest keeps the control program running
                // during the ticks that are checked.
                control.insert(control.end(), {0x82, 0x02, 0xA0, 0xFF});
                adl.program(1, 9, 0, control);
                adl.program(2, chan, 0, c.code);
                load();
                start(1);
                // The writes of this tick are dropped because starting the program and its note
                // touches the drum channel's registers even in rhythm mode.
                tick();
                const Writes later = ticks(40);
                const auto keyOffs = std::count_if(later.begin(), later.end(), [&](const OplWrite& w) {
                    return w.reg == 0xB0 + chan && (w.val & 0x20) == 0;
                });
                const auto drumRegisters = std::count_if(later.begin(), later.end(), [](const OplWrite& w) {
                    return w.reg >= 0xB6 && w.reg <= 0xB8;
                });
                EXPECT_FALSE(playing(chan));
                // The runs without rhythm are the counter-check: they prove that a key-off
                // happens, so that the absence of writes in the other runs means something.
                if (rhythm)
                    EXPECT_EQ(drumRegisters, 0);
                else
                    EXPECT_GE(keyOffs, 1) << "the case does reach a key-off";
            }
        }
    }
}

TEST_F(AdlibDriverEffects, PlayingDrumsKeysThemOffThenOn) {
    adl.program(1, 9, 0, {0xC2, 0x11, 0xC3, 0xA0, 0x10});
    load();
    driver->rhythmBits = 0x20;
    driver->amVibratoBits = 0xC0;
    start(1);
    // The drums are first keyed off with 0x20, which leaves out the depth bits, then keyed on with
    // 0xC0 + 0x20 + 0x11 = 0xF1. Opcode 0xC3 leaves the depth bits 0xC0.
    EXPECT_EQ(tick(), (Writes{{0xBD, 0x20}, {0xBD, 0xF1}, {0xBD, 0xC0}}));
    EXPECT_EQ(driver->rhythmBits, 0x00);
}

TEST_F(AdlibDriverEffects, ReplayedDrumIsKeyedOffFirst) {
    adl.program(1, 9, 0, {0xC2, 0x10, 0xC2, 0x11, 0xA0, 0x10});
    load();
    driver->rhythmBits = 0x20;
    start(1);
    // The second command clears both of its drums from 0x30, giving 0x20, and then sets them,
    // giving 0x31. Without the first write the bass drum bit would stay set and the drum would not
    // sound again.
    EXPECT_EQ(tick(), (Writes{{0xBD, 0x20}, {0xBD, 0x30}, {0xBD, 0x20}, {0xBD, 0x31}}));
}

TEST_F(AdlibDriverEffects, RemovingTheRhythmSectionKeepsTheDepthBits) {
    adl.program(1, 9, 0, {0xC3, 0xA0, 0x10});
    load();
    driver->rhythmBits = 0x3F;
    driver->amVibratoBits = 0x40;
    start(1);
    EXPECT_EQ(tick(), (Writes{{0xBD, 0x40}}));
}

// The first operand is a mask of drum bits, the second the adjustment. Opcode 0xC4 stores it in
// drumLevelB before summing: 10 + 3 + 5 + 5 = 23. Opcode 0xC5 stores the clamped sum in
// drumLevelA: 60 + 5 gives 63, not 65. Opcode 0xC6 stores the plain adjustment in drumLevelA: 20 +
// 1 + 4 = 25, while 70 + 1 + 4 = 75 is written as 63.
TEST_F(AdlibDriverEffects, DrumLevelsAreClampedTo63) {
    const struct {
        const char* name;
        Bytes code;
        std::array<std::uint8_t, 5> base, levelA, levelB;
        Writes writes;
        std::array<std::uint8_t, 5> levelAAfter, levelBAfter;
    } cases[] = {
        {"51 counts its operand twice", {0xC4, 0x01, 0x05}, {10}, {3}, {}, {{0x51, 23}}, {3}, {5}},
        {"52 stores the clamped sum", {0xC5, 0x10, 0x05}, {0, 0, 0, 0, 60}, {}, {}, {{0x53, 63}}, {0, 0, 0, 0, 63}, {}},
        {"53 adds the other adjustment",
         {0xC6, 0x06, 0x04},
         {0, 20, 70},
         {},
         {0, 1, 1},
         {{0x55, 25}, {0x52, 63}},
         {0, 4, 4},
         {0, 1, 1}},
        {"drums in bit order",
         {0xC6, 0x1F, 0x00},
         {1, 2, 3, 4, 5},
         {},
         {},
         {{0x51, 1}, {0x55, 2}, {0x52, 3}, {0x54, 4}, {0x53, 5}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adl = AdlBuilder{};
        Bytes code = c.code;
        code.insert(code.end(), {0xA0, 0x10});
        adl.program(1, 9, 0, code);
        load();
        // The levels are set after load() and before the tick that runs the command, so the sums
        // start from the case's own numbers.
        driver->drumBaseLevel = c.base;
        driver->drumLevelA = c.levelA;
        driver->drumLevelB = c.levelB;
        start(1);
        EXPECT_EQ(tick(), c.writes);
        EXPECT_EQ(driver->drumLevelA, c.levelAAfter);
        EXPECT_EQ(driver->drumLevelB, c.levelBAfter);
    }
}

} // namespace
