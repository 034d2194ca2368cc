/*
 * Runs an AdlibDriver one tick at a time against a recording chip and compares its register writes
 * and internal fields with values worked out by hand. The fixture tests put programs as raw opcode
 * bytes into `adl`, call load() to give them to the driver, and queue one by number with start().
 * Nothing of the program runs until the next tick, whose register writes tick() returns. Where
 * only the driver's state matters, the tests call driver->callback() directly. Fields such as
 * tempo are set after load(), just before the ticks they should affect.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "AdlibDriverFixture.h"
#include "FileClasses/adl/CWemuopl.h"

namespace {

using Writes = std::vector<OplWrite>;

TEST(AdlibDriverConstruction, PacingFollowsTheRateAndNothingIsWritten) {
    auto recorder = std::make_unique<RecordingOpl>();
    // The raw pointer is taken before the move hands ownership to the driver, and stays usable as
    // long as the driver lives.
    RecordingOpl* chip = recorder.get();
    AdlibDriver driver(44100, std::move(recorder));
    // The values fit 72 ticks a second: 72 x 612 = 44064, which leaves 36 of the 44100 samples.
    // Without the remainder the ticks would run slightly early.
    EXPECT_EQ(driver.samplesPerTick, 612);
    EXPECT_EQ(driver.samplesPerTickRemainder, 36);
    EXPECT_EQ(driver.samplesTillTick, 0);
    EXPECT_EQ(driver.tickRemainderAccumulator, 0);
    EXPECT_EQ(driver.sampleTime, 0u);
    EXPECT_EQ(driver.logger, &nullAdlibLogger);
    EXPECT_EQ(driver.opcodeCount, 18);
    EXPECT_EQ(driver.parserOpcodeTableSize, 75);
    EXPECT_TRUE(chip->writes.empty());
}

TEST(AdlibDriverConstruction, RejectsUnusableRateOrMissingChip) {
    EXPECT_THROW(AdlibDriver(0, std::make_unique<RecordingOpl>()), std::invalid_argument);
    EXPECT_THROW(AdlibDriver(44100, nullptr), std::invalid_argument);
}

TEST(AdlibDriverConstruction, OwnChipIsTheEmulatorAdapter) {
    AdlibDriver driver(22050);
    EXPECT_NE(dynamic_cast<CWemuopl*>(driver.opl.get()), nullptr);
    EXPECT_EQ(driver.samplesPerTick, 306);
    EXPECT_EQ(driver.samplesPerTickRemainder, 18);
}

// Logs writes and checks that the chip always had them first.
class OrderCheckingLogger : public AdlibLogger {
public:
    explicit OrderCheckingLogger(const RecordingOpl& chip) : chip(chip) {}
    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override {
        // The assertion leaves logOPL at once when nothing was written, so back() is never called
        // on an empty vector.
        ASSERT_FALSE(chip.writes.empty());
        EXPECT_EQ(chip.writes.back(), (OplWrite{reg, val}));
        logged.emplace_back(time, reg, val);
    }
    const RecordingOpl& chip;
    std::vector<std::tuple<unsigned, int, int>> logged;
};

using AdlibDriverTick = AdlibDriverFixture;

TEST_F(AdlibDriverTick, EveryWriteGoesToTheChipThenToTheLoggerWithSampleTime) {
    adl.program(1, 0, 0, {0x49, 0x05, 0x88, 0x00});
    load();
    OrderCheckingLogger logger(*chip);
    driver->logger = &logger;
    driver->sampleTime = 1234;
    start(1);
    const Writes writes = tick();
    // Equal counts rule out a write that skipped the logger. The loop then compares order and
    // values, and expects the one sampleTime set above, since a tick does not advance it.
    ASSERT_EQ(logger.logged.size(), writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(logger.logged[i], std::make_tuple(1234u, writes[i].reg, writes[i].val));
    // The logger is a local that dies before the fixture's driver, so the driver must not keep
    // pointing at it.
    driver->logger = &nullAdlibLogger;
}

TEST_F(AdlibDriverTick, ProgramStartSilencesItsVoiceFirst) {
    for (int c = 0; c <= 9; ++c)
        adl.program(c + 1, static_cast<std::uint8_t>(c), 0, {0xA0, 0x10});  // a long duration, no writes
    for (bool rhythm : {false, true}) {
        for (int c = 0; c <= 9; ++c) {
            SCOPED_TRACE(testing::Message() << "channel " << c << (rhythm ? " rhythm" : ""));
            load();
            driver->rhythmBits = rhythm ? 0x20 : 0x00;
            start(c + 1);
            // Channel 9 has no voice of its own, and in rhythm mode channels 6 to 8 belong to the
            // drums, so starting a program there must write nothing.
            const bool silent = c == 9 || (rhythm && c > 5);
            EXPECT_EQ(tick(), silent ? Writes{} : programStartWrites(c));
            EXPECT_TRUE(playing(c));
        }
    }
}

// Programs 2 and 3 write different values to register 0x08, so the writes show which of them ran.
// Program 1 holds channel 2 at priority 5 with a long duration.
TEST_F(AdlibDriverTick, QueuedProgramNeedsAtLeastTheRunningPriority) {
    adl.program(1, 2, 5, {0xA0, 0x40});
    adl.program(2, 2, 4, {0x8A, 0x08, 0x02, 0xA0, 0x40});
    adl.program(3, 2, 5, {0x8A, 0x08, 0x03, 0xA0, 0x40});
    load();
    start(1);
    tick();
    start(2);
    EXPECT_EQ(tick(), Writes{});  // lower priority: dropped
    // The dropped program has still left the queue and is not retried on a later tick.
    EXPECT_EQ(driver->programQueueStart, driver->programQueueEnd);
    start(3);
    Writes expected = programStartWrites(2);
    expected.push_back({0x08, 0x03});
    EXPECT_EQ(tick(), expected);  // equal priority starts
}

// The queue has 16 places and counts as empty when its start and end indices are equal. The
// sixteenth start brings the end index round to the start again, so all the queued starts are
// lost, not just the last.
TEST_F(AdlibDriverTick, SixteenStartsBetweenTicksLeaveTheQueueReadingEmpty) {
    adl.program(1, 0, 0, {0xA0, 0x10});
    load();
    for (int i = 0; i < 15; ++i)
        start(1);
    EXPECT_NE(driver->programQueueStart, driver->programQueueEnd);
    start(1);
    EXPECT_EQ(driver->programQueueStart, driver->programQueueEnd);
    EXPECT_EQ(tick(), Writes{});
    EXPECT_FALSE(playing(0));
}

TEST_F(AdlibDriverTick, IdleTickWritesNothingAndAdvancesTheBeatClock) {
    load();
    driver->globalTempo = 0x40;
    EXPECT_EQ(tick(), Writes{});
    EXPECT_EQ(driver->beatAccumulator, 0x3F);  // 0xFF + 0x40 wrapped
    EXPECT_EQ(driver->beatCountdown, 0xFF);    // 0 - 1: a beat every 256 overflows
    EXPECT_EQ(driver->curChannel, -1);
}

TEST_F(AdlibDriverTick, BeatCounterAdvancesEveryDivisorOverflows) {
    load();
    driver->globalTempo = 0x80;
    driver->beatDivisor = driver->beatCountdown = 3;
    driver->beatAccumulator = 0;
    // The accumulator overflows every second tick, so a beat every sixth.
    for (int t = 1; t <= 24; ++t) {
        driver->callback();
        // Integer division gives the beats so far: 1 at tick 11, 2 at tick 12.
        EXPECT_EQ(driver->beatCounter, t / 6) << "tick " << t;
    }
}

TEST_F(AdlibDriverTick, StartFlagIsClearedByTheSecondTickAfterAStart) {
    adl.program(1, 0, 0, {0xA0, 0x10});
    load();
    start(1);
    EXPECT_EQ(driver->flags & 8u, 8u);
    tick();
    EXPECT_EQ(driver->flags & 8u, 8u);
    tick();
    EXPECT_EQ(driver->flags & 8u, 0u);
}

TEST_F(AdlibDriverTick, ZeroTempoNeverReadsButEffectsStillRun) {
    // Register sequence on 0x08 with speed 0xFF, then tempo 0.
    const auto values = adl.data({0x11, 0x22});
    Bytes code{0x8D, 0xFF, 0x01, 0x08, static_cast<std::uint8_t>(values & 0xFF), static_cast<std::uint8_t>(values >> 8),
               0xA9, 0x00, 0xA0, 0x01, 0x88, 0x00};
    runProgram(0, code);
    for (int t = 0; t < 5; ++t) {
        const Writes w = tick();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].reg, 0x08);
    }
    // The stop follows a duration of 1, so a single further reading would have ended the program.
    // It is still playing, so only the effects ran.
    EXPECT_TRUE(playing(0));
}

TEST_F(AdlibDriverTick, FullTempoSkipsOneTickWhenThePositionPassesZero) {
    // The jump operand is -5, counted from the end of the five-byte program, so it leads back to
    // the duration opcode.
    adl.program(1, 0, 0, {0xA0, 0x01, 0x84, 0xFB, 0xFF});  // duration 1 forever
    load();
    start(1);
    tick();
    // Position after the start tick is 0xFE; it reaches 0 after 254 more ticks, and
    // adding 0xFF to 0 does not wrap, so that one tick the duration stays.
    int readingTicks = 0;
    for (int t = 0; t < 256; ++t) {
        const auto before = driver->channels[0].position;
        driver->callback();
        // Adding 0xFF modulo 256 lowers the position by one whenever it wraps, so a smaller value
        // marks a wrap. From 0 it goes up to 0xFF instead.
        if (driver->channels[0].position < before)
            ++readingTicks;
    }
    EXPECT_EQ(readingTicks, 255);
}

TEST_F(AdlibDriverTick, ExtraLevel2SurvivesTheStartOfANewProgram) {
    adl.instrument(0, {0, 0, 0x00, 0, 0, 0x00, 0x10, 0, 0, 0, 0});
    adl.program(1, 9, 0, {0xAC, 0x01, 0x05, 0x88, 0x00});  // extraLevel2 of channel 1 = 5
    adl.program(2, 1, 0, {0x90, 0x00, 0xA0, 0x10});       // instrument 0 on channel 1
    load();
    start(1);
    tick();
    start(2);
    const Writes w = tick();
    // 0x43 + 1 is the carrier level register of channel 1. The instrument's level 0x10 plus the
    // kept extra level 5 gives 0x15.
    EXPECT_NE(std::find(w.begin(), w.end(), OplWrite{0x43 + 1, 0x15}), w.end());
    EXPECT_EQ(driver->channels[1].extraLevel2, 5);
}

TEST_F(AdlibDriverTick, ResultRuleDecidesWhetherEffectsRunAfterReading) {
    // Each program first sets up a register sequence on 0x08 that steps on every call
    // (speed 0xFF from timer 0xFF), then the checked tick ends its reading in some way.
    const struct {
        const char* name;
        Bytes tail;
        int checkedTick;
        bool effectsRun;
    } cases[] = {
        {"duration opcode returning 1", {0xA0, 0x05}, 1, true},
        {"no event read in the tick", {0xA0, 0x05}, 2, true},
        {"note first in its reading", {0xA0, 0x01, 0x40, 0x05}, 2, true},
        {"note after a handler returning 0", {0x40, 0x05}, 1, false},
        {"stop", {0x88, 0x00}, 1, false},
        {"beat wait", {0x9D, 0x01}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh builder keeps the data and program of the previous case out of this one.
        adl = AdlBuilder{};
        const auto values = adl.data({0x11, 0x22, 0x33});
        Bytes code{0x8D, 0xFF, 0x02, 0x08, static_cast<std::uint8_t>(values & 0xFF), static_cast<std::uint8_t>(values >> 8)};
        for (std::uint8_t b : c.tail)
            code.push_back(b);
        adl.program(1, 0, 0, code);
        load();
        start(1);
        Writes w;
        // Each tick overwrites `w`, so only the writes of the checked tick remain. Sequence writes
        // from earlier ticks cannot satisfy the check.
        for (int t = 1; t <= c.checkedTick; ++t)
            w = tick();
        const bool sequenceWritten = std::find_if(w.begin(), w.end(), [](const OplWrite& x) { return x.reg == 0x08; }) != w.end();
        EXPECT_EQ(sequenceWritten, c.effectsRun);
    }
}

TEST_F(AdlibDriverTick, MusicalStateHashRepeatsWithTheSong) {
    // Tempo 0x80 wraps the position every second tick; two notes of duration 1 and a jump
    // back make a loop of four ticks, entered after the second tick.
    adl.program(1, 0, 0, {0xA9, 0x80, 0x49, 0x01, 0x4B, 0x01, 0x84, 0xF9, 0xFF});
    load();
    start(1);
    std::vector<std::uint64_t> hashes{driver->musicalStateHash()};
    for (int t = 1; t <= 12; ++t) {
        driver->callback();
        driver->sampleTime += 612;  // pacing is not musical state
        hashes.push_back(driver->musicalStateHash());
    }
    for (int t = 2; t <= 8; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(hashes[t], hashes[t + 4]);
        // Differing from the next three hashes shows that the period is exactly four ticks, not
        // one or two. The largest index used, 8 + 4, is the last hash taken.
        for (int d = 1; d < 4; ++d)
            EXPECT_NE(hashes[t], hashes[t + d]);
    }
    EXPECT_NE(hashes[0], hashes[4]);  // the start is not part of the loop
    EXPECT_NE(hashes[1], hashes[5]);
}

} // namespace
