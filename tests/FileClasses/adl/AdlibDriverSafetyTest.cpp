/*
 * Feeds the driver broken programs, tables, operands and call arguments and checks that it stays
 * within the sound data, stops the affected channel with a warning or ignores the request, and
 * lets other channels go on. Programs are placed at the end of the data where a missing byte
 * matters, since the next read then falls outside. Stderr is captured before the call under test
 * and taken right after it, because the text is part of what is checked. A stopped channel shows
 * up as a key-off write of its 0xB0 register and as not playing. The last test replaces chosen
 * faults with random data over many rounds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "AdlibDriverFixture.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using Writes = std::vector<OplWrite>;
using AdlibDriverSafety = AdlibDriverFixture;

// The beginning of the warning; tests match it with StartsWith because more text may follow.
const char* const runsOff = "AdlibDriver: program of channel 0 runs off the sound data";

// Runs the first tick of program 1 (channel 0) placed at the very end of the sound data.
struct TickOutcome {
    Writes writes;
    std::string warnings;
};

class AdlibDriverSafetyAtEnd : public AdlibDriverFixture {
protected:
    // The program must be the last thing put into adl, so that the byte after its code lies
    // outside the data.
    TickOutcome runAtEnd(const Bytes& code) {
        testing::internal::CaptureStderr();
        Writes w = runProgram(0, code);
        return {w, testing::internal::GetCapturedStderr()};
    }
};

// The table entry of program 1 takes bytes 2 and 3, and the two-byte header must fit as well. With
// 1010 bytes, offset 1009 leaves room for the channel but not for the priority.
TEST_F(AdlibDriverSafety, ProgramsThatDoNotFitAreAbsent) {
    const struct {
        const char* name;
        int size;              // bytes of sound data
        std::uint16_t offset;  // entry of program 1
    } cases[] = {
        {"table entry outside the data", 2, 0x0000},
        {"offset past the end", 1010, 0x7000},
        {"offset at the end", 1010, 1010},
        {"header cut in half", 1010, 1009},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(static_cast<std::size_t>(c.size), 0x00);
        // The two-byte case has no room for the entry, which is just what it tests.
        if (c.size >= 4) {
            bytes[2] = static_cast<std::uint8_t>(c.offset & 0xFF);
            bytes[3] = static_cast<std::uint8_t>(c.offset >> 8);
        }
        load(bytes);
        start(1);
        EXPECT_EQ(driver->programQueueEnd, 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(driver->callback(9, 1, 0), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "AdlibDriver::snd_readByte(): ptr == NULL!\n");
        EXPECT_EQ(driver->callback(10, 1, 0, 5), -1);
        // The refused write has changed nothing.
        EXPECT_EQ(data, bytes);
    }
}

TEST_F(AdlibDriverSafety, ProgramNumbersBeyondTheProgramTableAreAbsent) {
    // Its first byte, 9, would pass for the channel of a program, so the number itself has to be
    // checked and not just the data behind it.
    adl.instrument(0, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // entry 250 is valid, but an instrument
    load();
    start(250);
    start(-1);
    start(1000);
    EXPECT_EQ(driver->programQueueEnd, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver->callback(9, 250, 0), -1);
    testing::internal::GetCapturedStderr();
}

TEST_F(AdlibDriverSafety, ProgramForAChannelAbove9IsIgnored) {
    adl.program(1, 10, 0, {0x8A, 0x08, 0x01, 0xA0, 0x10});
    adl.program(2, 0xFF, 0, {0x8A, 0x08, 0x01, 0xA0, 0x10});
    // Starts programs 1 and 2, waits for program 1 with 0x8F and then writes 0x03. That write can
    // be reached within the same tick only if the wait does not hold.
    adl.program(3, 9, 0, {0x82, 0x01, 0x82, 0x02, 0x8F, 0x01, 0x8A, 0x08, 0x03, 0xA0, 0x10});
    load();
    start(1);
    start(2);
    start(3);
    EXPECT_EQ(tick(), (Writes{{0x08, 0x03}}));  // the wait treats it as not running
}

TEST_F(AdlibDriverSafety, InstrumentThatDoesNotFitIsAbsent) {
    adl.program(1, 0, 0, {0x90, 0x00, 0x90, 0x01, 0x90, 0x02, 0xA0, 0x10});
    adl.setOffset(251, 0xFF00);
    const Bytes shortRecord{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // ten bytes, at the very end
    // The offset must be taken before the record is added, or it would point behind it.
    adl.setOffset(252, adl.nextOffset());
    adl.data(shortRecord);
    adl.setOffset(250, 0x0000);  // inside the data: loads the table bytes, harmlessly
    load();
    start(1);
    const Writes w = tick();
    // Of the three load commands just the one through entry 250 has eleven bytes to read. Entry
    // 251 points outside, and the record of entry 252 is one byte short.
    EXPECT_EQ(w.size(), programStartWrites(0).size() + 11);
}

// An event is checked for all its operands before it acts: the cut 0x8A writes no register and the
// note 0x49 without its duration does not sound.
TEST_F(AdlibDriverSafetyAtEnd, TruncatedEventsStopTheChannel) {
    // Each event misses its last byte, which would lie past the end of the data.
    const Bytes cases[] = {
        {0x49},
        {0xC0},
        {0x81, 0x01},
        {0x84, 0x01},
        {0x85, 0x01},
        {0x8A, 0x08},
        {0x8B, 0x49},
        {0x8D, 0xFF, 0x02, 0x40, 0x00},
        {0x91, 0xFF, 0x00},
        {0x95, 0xFF, 0x01, 0x02},
        {0xAC, 0x01},
        {0xAD, 0x01},
        {0xB5, 0xFF},
        {0xBF, 0x02},
        {0xC1, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0xC4, 0x1F},
        {0xC5, 0x1F},
        {0xC6, 0x1F},
        {0xC9, 0x00},
    };
    for (const Bytes& code : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int(code[0]));
        adl = AdlBuilder{};
        const TickOutcome out = runAtEnd(code);
        EXPECT_EQ(out.writes, (Writes{{0xB0, 0x00}}));  // only the key-off of the stop
        EXPECT_THAT(out.warnings, StartsWith(runsOff));
        EXPECT_FALSE(playing(0));
    }
}

TEST_F(AdlibDriverSafetyAtEnd, ProgramEndingWithoutAStopStopsAtTheEnd) {
    const TickOutcome first = runAtEnd({0x49, 0x02});
    EXPECT_TRUE(first.warnings.empty());
    // The note of 2 is read in tick 1 and reaches its key-off spacing in tick 2; those writes are
    // dropped. Tick 3 looks for the next event and finds the end of the data.
    ticks(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tick(), (Writes{{0xB0, 0x12}}));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), StartsWith(runsOff));
    EXPECT_FALSE(playing(0));
}

// Jump offsets are signed 16-bit numbers, low byte first: 0xFF 0x7F is 32767 and 0x00 0x80 is
// -32768. Both lead far outside the small sound data, one on either side.
TEST_F(AdlibDriverSafetyAtEnd, JumpsOutOfTheDataStopTheChannel) {
    for (const Bytes& code : {Bytes{0x84, 0xFF, 0x7F}, Bytes{0x84, 0x00, 0x80}, Bytes{0x85, 0xF0, 0x7F},
                              Bytes{0x81, 0x00, 0x90}}) {
        adl = AdlBuilder{};
        const TickOutcome out = runAtEnd(code);
        EXPECT_THAT(out.warnings, StartsWith(runsOff));
        EXPECT_FALSE(playing(0));
    }
}

TEST_F(AdlibDriverSafety, FifthNestedSubroutineStopsTheChannel) {
    // A call with offset 0 goes on right after itself, nesting one level deeper.
    const Bytes call{0x85, 0x00, 0x00};
    Bytes four, five;
    for (int i = 0; i < 4; ++i)
        four.insert(four.end(), call.begin(), call.end());
    five = four;
    five.insert(five.end(), call.begin(), call.end());
    four.insert(four.end(), {0xA0, 0x10});
    five.insert(five.end(), {0xA0, 0x10});

    runProgram(0, four);
    EXPECT_TRUE(playing(0));
    // Four return positions fill the stack; the fifth call in the next program has no room left.
    EXPECT_EQ(driver->channels[0].stackPos, 4);

    adl = AdlBuilder{};
    testing::internal::CaptureStderr();
    runProgram(0, five);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "AdlibDriver: channel 0 calls a subroutine nested too deeply, stopping it\n");
    EXPECT_FALSE(playing(0));
}

TEST_F(AdlibDriverSafety, ReturnWithoutCallStopsTheChannel) {
    testing::internal::CaptureStderr();
    // The register write behind the return must not appear: the channel stops at once, with its
    // key-off as the single write.
    EXPECT_EQ(runProgram(2, {0x86, 0x00, 0x8A, 0x08, 0x01}), (Writes{{0xB2, 0x00}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "AdlibDriver: channel 2 returns without a subroutine call, stopping it\n");
    EXPECT_FALSE(playing(2));
}

// Offsets count from the end of the jump: -3 leads back to the jump itself, and -5 to the two-byte
// note before it. Channels run from high to low, so 5 warns before 4, and channel 0 still gets its
// turn in the same tick.
TEST_F(AdlibDriverSafety, RunawayLoopStopsAfter1024EventsAndOthersGoOn) {
    adl.program(1, 5, 0, {0x84, 0xFD, 0xFF});                    // jumps to itself
    adl.program(2, 4, 0, {0x40, 0x00, 0x84, 0xFB, 0xFF});        // zero-duration notes forever
    adl.program(3, 0, 0, {0x8A, 0x08, 0x01, 0xA0, 0x10});
    load();
    start(1);
    start(2);
    start(3);
    testing::internal::CaptureStderr();
    const Writes w = tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "AdlibDriver: channel 5 read more than 1024 events in one tick, stopping it\n"
              "AdlibDriver: channel 4 read more than 1024 events in one tick, stopping it\n");
    EXPECT_FALSE(playing(5));
    EXPECT_FALSE(playing(4));
    EXPECT_EQ(w.back(), (OplWrite{0x08, 0x01}));
    EXPECT_TRUE(playing(0));
}

// Besides the channel numbers, 0xBF gets the indices 5 and 0xFF, beyond the values 0 to 4 that
// have a frequency. The final write of register 0x08 proves that each event was skipped with its
// full length, since a wrong length would misread what follows.
TEST_F(AdlibDriverSafety, EventsNamingChannelsAbove9AreIgnored) {
    EXPECT_EQ(runProgram(0, {0x8E, 0x0A, 0xAC, 0x0A, 0x05, 0xAD, 0xFF, 0x05, 0xB3, 0x0C, 0xBF, 0x02, 0x05, 0xBF, 0x02, 0xFF,
                             0x8A, 0x08, 0x01, 0xA0, 0x10}),
              (Writes{{0x08, 0x01}}));
    EXPECT_TRUE(playing(0));
}

// The first index is the length minus one. Offset 0xFFFE plus 1 is 65535, outside at once. Length
// -128 minus one wraps to 127 as a signed byte, so 128 values are written before the index
// restarts at -128.
TEST_F(AdlibDriverSafety, RegisterSequenceReadingOutsideTheDataWarnsAndStopsTheChannel) {
    const struct {
        const char* name;
        Bytes code;
        std::size_t sequenceWrites; // before the step that leaves the data
        const char* warning;
    } cases[] = {
        // Index 1 of offset 0xFFFE: the first step already reads outside.
        {"offset past the end", {0x8D, 0xFF, 0x02, 0x40, 0xFE, 0xFF, 0xA0, 0xFF}, 0,
         "AdlibDriver: register sequence of channel 0 reads outside the sound data at 65535, stopping it\n"},
        // Length 0x80 counts as -128: indices 127 down to 0 lie inside, then -128 does not.
        {"length reaching below the offset", {0x8D, 0xFF, 0x80, 0x40, 0x00, 0x00, 0xA0, 0xFF}, 128,
         "AdlibDriver: register sequence of channel 0 reads outside the sound data at -128, stopping it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adl = AdlBuilder{};
        testing::internal::CaptureStderr();
        Writes w = runProgram(0, c.code);
        // 300 ticks outlast the 128 steps by far, which also shows that the warning comes once and
        // that the stopped channel stays quiet.
        const Writes later = ticks(300);
        w.insert(w.end(), later.begin(), later.end());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        ASSERT_EQ(w.size(), c.sequenceWrites + 1);
        EXPECT_EQ(w.back(), (OplWrite{0xB0, 0x00})) << "the key-off of the stop";
        EXPECT_FALSE(playing(0));
    }
}

TEST_F(AdlibDriverSafety, NoteAndBendLookupsAreClampedIntoTheTables) {
    // Semitone 15 becomes 3 an octave up; bend 127 uses the last column of the last row.
    const Writes w = runProgram(0, {0xB9, 0x7F, 0x4F, 0x05});
    EXPECT_EQ(Writes(w.end() - 3, w.end()), (Writes{{0xA0, 0xB6}, {0xB0, 0x15}, {0xB0, 0x35}}));
    // A base note of 100 leaves the semitone far above the table: its last entry is used.
    adl = AdlBuilder{};
    // Semitone 100 is brought down by one octave to 88 and then limited to 11, the last entry:
    // F-number 0x246 in block 5, written as 0x46 and 0x16.
    const Writes high = runProgram(0, {0x8C, 100, 0x40, 0x05});
    EXPECT_EQ(Writes(high.end() - 3, high.end()), (Writes{{0xA0, 0x46}, {0xB0, 0x16}, {0xB0, 0x36}}));
}

// No load() is called here. Unlike an absent program in loaded data, the missing data gives no
// warning from opcode 9, and start leaves the flags alone.
TEST_F(AdlibDriverSafety, ControlCallsBeforeSoundDataAreIgnored) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver->callback(6, 0), 0);
    EXPECT_EQ(driver->callback(9, 0, 0), -1);
    EXPECT_EQ(driver->callback(10, 0, 0, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(driver->programQueueEnd, 0);
    EXPECT_EQ(driver->flags, 0u);
    EXPECT_EQ(tick(), Writes{});
}

TEST_F(AdlibDriverSafety, ReadAndWriteByteStayInsideTheData) {
    adl.program(1, 0, 0, {0x88, 0x00});
    load();
    const Bytes before = data;
    // Header and code are four bytes, so index 3 is the last one. Negative indices are refused
    // even where they would land on bytes of the offset table inside the data.
    EXPECT_EQ(driver->callback(9, 1, 3), 0x00);
    EXPECT_EQ(driver->callback(9, 1, 4), -1);
    EXPECT_EQ(driver->callback(9, 1, -1), -1);
    EXPECT_EQ(driver->callback(10, 1, 4, 7), -1);
    EXPECT_EQ(driver->callback(10, 1, -1000, 7), -1);
    EXPECT_EQ(data, before);
}

TEST_F(AdlibDriverSafety, ReplacedSoundDataStopsChannelsWhosePositionIsGone) {
    adl.program(1, 0, 0, {0x49, 0x02, 0x88, 0x00});
    load();
    start(1);
    tick();
    // The new data is as long as the offset table alone, so the channel's position behind the
    // table no longer exists. This comes to light when the note ends and the next event is read.
    const Bytes smaller(1000, 0xFF);
    driver->callback(4, const_cast<std::uint8_t*>(smaller.data()), static_cast<int>(smaller.size()));
    testing::internal::CaptureStderr();
    ticks(3);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("runs off the sound data"));
    EXPECT_FALSE(playing(0));
}

TEST_F(AdlibDriverSafety, RandomSoundDataNeverLeavesItsBuffer) {
    // Under the sanitizers this shows any read or write outside the buffer.
    std::mt19937 random(12345);
    std::size_t totalWrites = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // At least 1000 bytes, enough for the 500 table entries of two bytes each that are filled
        // below.
        const std::size_t size = 1000 + random() % 3000;
        Bytes bytes(size);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // Most table entries point somewhere into the data, some anywhere; the programs
        // that land inside get a real channel and priority 0 so that they do start.
        for (int entry = 0; entry < 500; ++entry) {
            const auto offset = static_cast<std::uint16_t>(random() % 8 ? 1000 + random() % (size - 1000) : random());
            bytes[2 * entry] = offset & 0xFF;
            bytes[2 * entry + 1] = offset >> 8;
            // Both header bytes must fit before they are written; entries from 250 on are
            // instruments and keep their random bytes.
            if (entry < 250 && offset + 1u < size) {
                bytes[offset] = static_cast<std::uint8_t>(random() % 10);
                bytes[offset + 1] = 0;
            }
        }
        testing::internal::CaptureStderr();
        load(bytes);
        for (int i = 0; i < 12; ++i)
            start(static_cast<int>(random() % 260));
        for (int t = 0; t < 300; ++t) {
            // Calling callback() directly instead of tick() leaves the writes in chip, where they
            // are counted at the end of the round.
            driver->callback();
            if (t % 50 == 0) {
                start(static_cast<int>(random() % 250));
                // Patches the jump opcode 0x84 into programs while they may be running, so that
                // new jumps with random operands appear.
                driver->callback(10, static_cast<int>(random() % 250), static_cast<int>(random() % 300), 0x84);
            }
        }
        // Warnings are expected in large numbers and are dropped.
        testing::internal::GetCapturedStderr();
        totalWrites += chip->writes.size();
        chip->writes.clear();
    }
    EXPECT_GT(totalWrites, 10000u);  // the programs did run
}

} // namespace
