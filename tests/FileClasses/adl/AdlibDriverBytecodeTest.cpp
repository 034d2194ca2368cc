/*
 * Feeds short byte programs to the sound driver and checks the chip register writes of a tick, in
 * order, along with the channel and beat state left behind. A program goes into adl with a channel
 * and a priority; after load(), start() requests it and tick() runs it and returns the writes.
 * runProgram() does this for a single program and leaves out the writes of the start itself.
 * Programs on channel 9 are used to act on other channels. Tests that go through a table of cases
 * begin each with a new adl, so that no program of an earlier case remains.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AdlibDriverFixture.h"

namespace {

using Writes = std::vector<OplWrite>;
using AdlibDriverBytecode = AdlibDriverFixture;

int countWrites(const Writes& writes, int reg) {
    return static_cast<int>(std::count_if(writes.begin(), writes.end(), [reg](const OplWrite& w) { return w.reg == reg; }));
}

// Writes of note 0x49 (F-number 0x207, block 4) set up and keyed on, on voice 0.
const Writes note49{{0xA0, 0x07}, {0xB0, 0x12}, {0xB0, 0x32}};

TEST_F(AdlibDriverBytecode, ForwardJumpSkipsTheBytesAfterItsOperand) {
    // The operand is a distance of 2, low byte first: it skips 0xA9 0x33 and lands on 0x8A.
    EXPECT_EQ(runProgram(0, {0x84, 0x02, 0x00, 0xA9, 0x33, 0x8A, 0x08, 0x02, 0xA0, 0x10}), (Writes{{0x08, 0x02}}));
    EXPECT_EQ(driver->channels[0].tempo, 0xFF);  // the skipped tempo command did not run
}

// 0xFFFB is -5, counted from index 8, so the jump goes to index 3. Each pass meets the duration
// again, which keeps the program playing without a further write.
TEST_F(AdlibDriverBytecode, BackwardJumpCountsFromTheByteAfterItsOperand) {
    // 0xFB 0xFF lands two bytes before the jump: on the duration, not on the write.
    EXPECT_EQ(runProgram(0, {0x8A, 0x08, 0x01, 0xA0, 0x01, 0x84, 0xFB, 0xFF}), (Writes{{0x08, 0x01}}));
    EXPECT_EQ(ticks(5), Writes{});
    EXPECT_TRUE(playing(0));
}

TEST_F(AdlibDriverBytecode, RepeatRunsTheLoopBodyCounterTimes) {
    // The jump distance 0xFFFA is -6, from index 8 back to the write at index 2. The body runs
    // before the counter is checked, so 1 gives one run, and a counter of 0 wraps around as a byte
    // and gives 256.
    const struct {
        std::uint8_t counter;
        int runs;
    } cases[] = {{1, 1}, {2, 2}, {5, 5}, {0, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.counter));
        adl = AdlBuilder{};
        const Writes w = runProgram(0, {0x80, c.counter, 0x8A, 0x08, 0x00, 0x81, 0xFA, 0xFF, 0xA0, 0x10});
        EXPECT_EQ(countWrites(w, 0x08), c.runs);
    }
}

TEST_F(AdlibDriverBytecode, SubroutineReturnsAfterItsCall) {
    // call +2 -> write, return -> duration.
    EXPECT_EQ(runProgram(0, {0x85, 0x02, 0x00, 0xA0, 0x10, 0x8A, 0x08, 0x07, 0x86, 0x00}), (Writes{{0x08, 0x07}}));
    EXPECT_EQ(driver->channels[0].stackPos, 0);
    EXPECT_EQ(driver->channels[0].duration, 0x10);
}

TEST_F(AdlibDriverBytecode, NoteWithZeroDurationLetsTheNextEventFollowAtOnce) {
    Writes expected = note49;
    // The key is still on from the first note, so even the first 0xB0 write of the second one
    // carries the key-on bit 0x20: 0x32, where the first note began with 0x12.
    expected.insert(expected.end(), {{0xA0, 0x46}, {0xB0, 0x32}, {0xB0, 0x32}});
    EXPECT_EQ(runProgram(0, {0x49, 0x00, 0x4B, 0x05}), expected);
    EXPECT_EQ(driver->channels[0].duration, 5);
}

TEST_F(AdlibDriverBytecode, CommandsWithoutOperandsConsumeOnlyTheirOpcodeByte) {
    // An opcode that took an operand would swallow 0x12, and 0x05 would be read as the next event.
    // 0xC3 is the one that writes a register itself.
    const struct {
        std::uint8_t opcode;
        Writes before;
    } cases[] = {{0x92, {}}, {0xA7, {}}, {0xB6, {}}, {0xBA, {}}, {0xBB, {}}, {0xC0, {}}, {0xC3, {{0xBD, 0x00}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.opcode));
        adl = AdlBuilder{};
        Writes expected = c.before;
        // Note 0x12 (semitone 2, octave 1) takes the byte after it as its duration.
        expected.insert(expected.end(), {{0xA0, 0x5A}, {0xB0, 0x05}, {0xB0, 0x25}});
        EXPECT_EQ(runProgram(0, {c.opcode, 0x12, 0x05}), expected);
        EXPECT_EQ(driver->channels[0].duration, 5);
    }
}

TEST_F(AdlibDriverBytecode, StopOpcodesKeyOffAndIdleTheChannel) {
    const std::uint8_t stops[] = {0x88, 0x94, 0x96, 0x97, 0x98, 0x99, 0x9B, 0x9F, 0xA2, 0xA3, 0xA5,
                                  0xA8, 0xAA, 0xB1, 0xB2, 0xB4, 0xB7, 0xB8, 0xBE, 0xCA, 0xCB, 0xE0, 0xFF};
    for (std::uint8_t op : stops) {
        SCOPED_TRACE(int(op));
        adl = AdlBuilder{};
        // Priority 7 makes the reset to 0 visible, and the write to 0x08 behind the opcode must
        // not appear.
        adl.program(1, 0, 7, {0x49, 0x00, op, 0x00, 0x8A, 0x08, 0x01});
        load();
        start(1);
        Writes expected = programStartWrites(0);
        expected.insert(expected.end(), note49.begin(), note49.end());
        expected.push_back({0xB0, 0x12});
        EXPECT_EQ(tick(), expected);
        EXPECT_FALSE(playing(0));
        EXPECT_EQ(driver->channels[0].priority, 0);
    }
}

TEST_F(AdlibDriverBytecode, ChannelTempoChangeIsClampedToOneAndTwoFiftyFive) {
    const struct {
        // The change is signed: 0xF0 is -16, so 10 becomes -6 and is raised to 1, and 0x9C is
        // -100, which takes 100 to 0 and again to 1. At the other end 250 + 10 = 260 is cut to
        // 255.
        std::uint8_t tempo, change, result;
    } cases[] = {{10, 0xF0, 1}, {250, 10, 255}, {100, 0x9C, 1}, {100, 5, 105}, {100, 0xFB, 95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.tempo) << " + " << int(c.change));
        adl = AdlBuilder{};
        runProgram(0, {0xA9, c.tempo, 0xBD, c.change, 0xA0, 0x10});
        EXPECT_EQ(driver->channels[0].tempo, c.result);
    }
}

TEST_F(AdlibDriverBytecode, TempoCommands) {
    runProgram(0, {0xA6, 0x30, 0xBA, 0xC8, 0x01, 0xA0, 0x02});
    EXPECT_EQ(driver->globalTempo, 0x30);
    EXPECT_EQ(driver->channels[0].tempo, 0x30);
    driver->globalTempo = 0x50;
    tick();
    EXPECT_EQ(driver->channels[0].tempo, 0x50);  // reloaded every tick
}

TEST_F(AdlibDriverBytecode, BeatClockResetHalvesTheDivisor) {
    runProgram(0, {0x9C, 0x09, 0xA0, 0x10});
    EXPECT_EQ(driver->beatDivisor, 4);
    EXPECT_EQ(driver->beatCountdown, 4);
    EXPECT_EQ(driver->beatAccumulator, 0xFF);
    EXPECT_EQ(driver->beatCounter, 0);
}

TEST_F(AdlibDriverBytecode, BeatWaitReleasesOnTheNextBeat) {
    // Divisor 1 and tempo 0x40: the first beat comes at the end of the first tick.
    EXPECT_EQ(runProgram(0, {0x9C, 0x02, 0xA6, 0x40, 0x9D, 0x01, 0x8A, 0x08, 0x01, 0xA0, 0x10}), Writes{});
    // The beat falls after the channel had its turn in the first tick, so the wait sees it in the
    // second.
    EXPECT_EQ(tick(), (Writes{{0x08, 0x01}}));
}

TEST_F(AdlibDriverBytecode, BeatWaitOnABeatWaitsForTheNextOne) {
    adl.program(1, 0, 0, {0xA6, 0x80, 0x9D, 0x01, 0x8A, 0x08, 0x01, 0xA0, 0x10});
    load();
    // Set between load() and start(), the counter already shows the bit that the wait asks for. A
    // wait that took this standing beat for a new one would write too early; the write is due in
    // the fourth tick.
    driver->beatDivisor = driver->beatCountdown = 1;
    driver->beatCounter = 1;
    start(1);
    tick();
    for (int t = 2; t <= 3; ++t)
        EXPECT_EQ(countWrites(tick(), 0x08), 0) << "tick " << t;
    EXPECT_EQ(tick(), (Writes{{0x08, 0x01}}));
}

TEST_F(AdlibDriverBytecode, SetupProgramStartsAtOnceWhenThePriorityAllows) {
    // 0xFF and 0x07 name no program added here; such requests start nothing and the program goes
    // on to its duration.
    adl.program(1, 9, 0, {0x82, 0x02, 0x82, 0xFF, 0x82, 0x07, 0xA0, 0x10});
    adl.program(2, 3, 0, {0x8A, 0x08, 0x05, 0xA0, 0x10});
    load();
    start(1);
    Writes expected = programStartWrites(3);
    expected.push_back({0x08, 0x05});  // channel 3 runs after channel 9 in the same tick
    EXPECT_EQ(tick(), expected);
    EXPECT_EQ(driver->flags & 8u, 8u);
    EXPECT_EQ(driver->startFlagCountdown, 1);  // reloaded by the start inside the tick
    EXPECT_TRUE(playing(3));
}

TEST_F(AdlibDriverBytecode, SetupProgramRespectsARunningHigherPriority) {
    adl.program(1, 3, 10, {0xA0, 0x40});
    adl.program(2, 3, 9, {0x8A, 0x08, 0x05, 0xA0, 0x10});
    adl.program(3, 9, 0, {0x82, 0x02, 0xA0, 0x10});
    load();
    start(1);
    // Program 1 needs this tick so that its priority 10 stands on channel 3 before program 2 asks
    // for the channel with 9.
    tick();
    start(3);
    EXPECT_EQ(tick(), Writes{});
    EXPECT_EQ(driver->channels[3].priority, 10);
}

TEST_F(AdlibDriverBytecode, WaitForEndOfProgramLooksAgainOnlyAfter256Overflows) {
    adl.program(1, 9, 0, {0x8F, 0x02, 0x8A, 0x08, 0x09, 0x88, 0x00});
    adl.program(2, 0, 0, {0xA0, 0x02, 0x88, 0x00});
    load();
    start(1);
    start(2);
    EXPECT_EQ(countWrites(ticks(3), 0x08), 0);
    EXPECT_FALSE(playing(0));
    // 203 ticks have passed by the end of this line, short of 256; the next 100 go beyond that
    // mark, and the write comes once.
    EXPECT_EQ(countWrites(ticks(200), 0x08), 0);  // still waiting though channel 0 ended
    EXPECT_EQ(countWrites(ticks(100), 0x08), 1);
    EXPECT_FALSE(playing(9));
}

TEST_F(AdlibDriverBytecode, WriteAdlibAndNoteWithoutKeyOn) {
    EXPECT_EQ(runProgram(0, {0x8A, 0x55, 0x66, 0x8B, 0x49, 0x05}), (Writes{{0x55, 0x66}, {0xA0, 0x07}, {0xB0, 0x12}}));
    EXPECT_EQ(driver->channels[0].duration, 5);
}

TEST_F(AdlibDriverBytecode, RestKeysOffAndWaits) {
    Writes expected = note49;
    expected.push_back({0xB0, 0x12});
    EXPECT_EQ(runProgram(0, {0x49, 0x00, 0x89, 0x03, 0x8A, 0x08, 0x01}), expected);
    EXPECT_EQ(driver->channels[0].duration, 3);
}

TEST_F(AdlibDriverBytecode, StopOtherChannelWritesNothing) {
    adl.program(1, 0, 0, {0x49, 0x40});
    adl.program(2, 9, 0, {0x8E, 0x00, 0xA0, 0x10});
    load();
    start(1);
    // This tick takes the start writes and the note, so the next one shows the stop alone: no
    // key-off is written although the note was on.
    tick();
    start(2);
    EXPECT_EQ(tick(), Writes{});
    EXPECT_FALSE(playing(0));
}

TEST_F(AdlibDriverBytecode, SilenceChannelClearsItsLevelAndVoice) {
    adl.program(1, 2, 0, {0x49, 0x40});
    adl.program(2, 9, 0, {0xAC, 0x02, 0x05, 0xB3, 0x02, 0xA0, 0x10});
    load();
    start(1);
    tick();
    start(2);
    // The first write is the level of 5 set by 0xAC. Silencing then writes 0x3F, the strongest
    // attenuation, and 0xFF, the fastest release, before it clears 0xB2 and with it the key-on
    // bit.
    EXPECT_EQ(tick(), (Writes{{0x45, 0x05}, {0xC2, 0x00}, {0x45, 0x3F}, {0x85, 0xFF}, {0xB2, 0x00}}));
    EXPECT_FALSE(playing(2));
    EXPECT_EQ(driver->channels[2].extraLevel2, 0);
}

TEST_F(AdlibDriverBytecode, ExtraLevel2IsSetAndChangedFromAnotherChannel) {
    // Additive instrument: modulator 0x41 (key scaling 1, level 1), carrier 0x02.
    adl.instrument(0, {0, 0, 0x01, 0, 0, 0x41, 0x02, 0, 0, 0, 0});
    adl.program(1, 1, 0, {0x90, 0x00, 0xA0, 0x40});
    adl.program(2, 9, 0, {0xAC, 0x01, 0x05, 0xAD, 0x01, 0x03, 0xA0, 0x10});
    load();
    start(1);
    tick();
    start(2);
    // The carrier goes from 2 to 2 + 5 = 7, the modulator from 1 to 6, written as 0x46 with its
    // key scaling kept. Adding 3 more gives 0x0A and 0x49. Both operators change because both are
    // heard in an additive instrument.
    EXPECT_EQ(tick(), (Writes{{0x44, 0x07}, {0x41, 0x46}, {0x44, 0x0A}, {0x41, 0x49}}));
}

TEST_F(AdlibDriverBytecode, SoundTriggerReachesTheControlInterface) {
    runProgram(0, {0xC7, 0x05, 0xA0, 0x10});
    EXPECT_EQ(driver->callback(11), 5);
}

TEST_F(AdlibDriverBytecode, Callback56ConsumesOneFurtherByte) {
    // 0xC9 takes 0x01 and 0x02; a 0x02 left over would be read as a note and add writes of its
    // own.
    EXPECT_EQ(runProgram(0, {0xC9, 0x01, 0x02, 0x8A, 0x08, 0x01, 0xA0, 0x10}), (Writes{{0x08, 0x01}}));
}

TEST_F(AdlibDriverBytecode, SettersReachTheChannel) {
    runProgram(0, {0x83, 0x04, 0xA4, 0x0D, 0x9A, 0x33, 0xBC, 0x00, 0xA0, 0x10});
    const auto& c = driver->channels[0];
    EXPECT_EQ(c.noteSpacing, 4);
    EXPECT_EQ(c.fractionalNoteSpacing, 5);  // 0x0D AND 7
    EXPECT_EQ(c.priority, 0x33);
}

} // namespace
