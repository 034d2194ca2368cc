/*
 * Checks how note bytes, durations, instruments and level offsets turn into register writes and
 * channel fields. Each program runs for its first tick through runProgram(), whose result holds
 * all writes of that tick in order, so tests compare either the whole list or its tail. Notes with
 * duration 0 let a program read on at once, which puts several events into that one tick. Timing
 * tests go on with tick(), counting the first tick as 1.
 */
#include <gtest/gtest.h>

#include "AdlibDriverFixture.h"

namespace {

using Writes = std::vector<OplWrite>;
using AdlibDriverNotes = AdlibDriverFixture;

// Byte by byte: inserting a brace list trips a false array-bounds warning of GCC 12 at -O3.
void append(Bytes& code, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes)
        code.push_back(b);
}

// The count is limited to what exists, so a list that is too short makes the comparison fail
// instead of reaching before its beginning.
Writes lastWrites(const Writes& writes, std::size_t count) {
    return Writes(writes.end() - static_cast<std::ptrdiff_t>(std::min(count, writes.size())), writes.end());
}

// The high nibble of a note is the octave and the low nibble the semitone. Note 0x49 with base
// note 5 gives 14, which is semitone 2 in octave 5: F-number 0x15A, hence 0x5A and 0x14 + 1 =
// 0x15. In the wrapping case octave -1 fills bits 0x3C, so 0x3D carries the key bit even before
// the key-on write. The bends turn 0x246 into 0x25B and 0x233.
TEST_F(AdlibDriverNotes, NoteBytesBecomeFrequencyAndKeyOnWrites) {
    const struct {
        const char* name;
        std::uint8_t note, baseNote, baseOctave, baseFreq, bend;
        std::uint8_t ax, bx;
    } cases[] = {
        {"plain", 0x49, 0, 0, 0, 0, 0x07, 0x12},
        {"semitone above 11 moves up an octave", 0x49, 5, 0, 0, 0, 0x5A, 0x15},
        {"semitone below 0 moves down an octave", 0x40, 0xFF, 0, 0, 0, 0x46, 0x0E},
        {"negative octave sum wraps", 0x05, 0, 0xF0, 0, 0, 0x9C, 0x3D},
        {"base frequency is added", 0x49, 0, 0, 0x10, 0, 0x17, 0x12},
        {"bend up", 0x4B, 0, 0, 0, 10, 0x5B, 0x12},
        {"bend down", 0x4B, 0, 0, 0, 0xF6, 0x33, 0x12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adl = AdlBuilder{};
        Bytes code{0x8C, c.baseNote, 0x87, c.baseOctave, 0x93, c.baseFreq};
        if (c.bend)  // the bend command itself retunes the previous note
            append(code, {0xB9, c.bend});
        append(code, {c.note, 0x05});
        const Writes w = runProgram(0, code);
        // A note ends in three writes: the low byte, the high byte without the key-on, and the
        // high byte again with bit 0x20.
        EXPECT_EQ(lastWrites(w, 3), (Writes{{0xA0, c.ax}, {0xB0, c.bx}, {0xB0, c.bx | 0x20}}));
        EXPECT_EQ(driver->channels[0].regAx, c.ax);
        EXPECT_EQ(driver->channels[0].regBx, c.bx | 0x20);
    }
}

TEST_F(AdlibDriverNotes, PitchBendCommandRetunesTheLastNoteKeepingTheKey) {
    // Row 9 + 2, column 10 of the bend table: + 0x13.
    EXPECT_EQ(lastWrites(runProgram(0, {0x49, 0x00, 0xB9, 0x0A, 0xA0, 0x10}), 2), (Writes{{0xA0, 0x1A}, {0xB0, 0x32}}));
}

TEST_F(AdlibDriverNotes, NoteOnPreparesTheVibratoStep) {
    // F-number 0x207 with depth 1 shifted right by 8: 2.
    runProgram(0, {0x95, 0x00, 0x01, 0x02, 0x03, 0x49, 0x05});
    EXPECT_EQ(driver->channels[0].vibratoStep, 2);
    // The tick that reads the note takes nothing off the delay, so the countdown still has its
    // full 3.
    EXPECT_EQ(driver->channels[0].vibratoDelayCountdown, 3);
}

TEST_F(AdlibDriverNotes, RandomDurationsFollowTheGenerator) {
    const std::uint16_t sequence[] = {0x948F, 0xE4DA, 0x4EE4, 0x9C25, 0xA5CD};
    // Each note draws one number. The zero-duration notes move the generator on within one tick,
    // even where the random part makes the stored duration 1, because an operand of 0 lets the
    // program read on. The last note then shows the count-th number: for count 2 it is 0xE4DA,
    // which is even, so the duration stays 10.
    for (int count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        adl = AdlBuilder{};
        Bytes code{0xBC, 0x01};
        for (int i = 1; i < count; ++i)
            append(code, {0x40, 0x00});
        append(code, {0x40, 0x0A});
        runProgram(0, code);
        EXPECT_EQ(driver->randomState, sequence[count - 1]);
        EXPECT_EQ(driver->channels[0].duration, 10 + (sequence[count - 1] & 1));
    }
    adl = AdlBuilder{};
    runProgram(0, {0xBC, 0x03, 0x49, 0x0A});
    // The mask picks the bits that may be added: 0x948F AND 3 is 3, so 10 becomes 13.
    EXPECT_EQ(driver->channels[0].duration, 13);
}

TEST_F(AdlibDriverNotes, FractionalSpacingAndNoteSpacingKeyOff) {
    runProgram(0, {0xA4, 0x04, 0x49, 40, 0x88, 0x00});
    // Operand 4 puts the point halfway, at 20 of the 40 ticks.
    EXPECT_EQ(driver->channels[0].fractionalSpacingPoint, 20);
    for (int t = 2; t <= 41; ++t) {
        const Writes w = tick();
        // At tick t there are 41 - t ticks left: 20 at tick 21, 1 at tick 40 and 0 at tick 41,
        // where 0x88 is read.
        const bool keyOff = t == 21 || t == 40 || t == 41;  // fractional point, spacing 1, stop
        EXPECT_EQ(w, (keyOff ? Writes{{0xB0, 0x12}} : Writes{})) << "tick " << t;
    }
    EXPECT_FALSE(playing(0));
}

TEST_F(AdlibDriverNotes, RandomDurationLeavesTheFractionalPoint) {
    runProgram(0, {0xA4, 0x04, 0xBC, 0x01, 0x49, 40});
    // With a random duration no point is worked out, so the earlier 0xA4 has no effect on this
    // note.
    EXPECT_EQ(driver->channels[0].fractionalSpacingPoint, 0);
    EXPECT_EQ(driver->channels[0].duration, 41);  // 40 + (0x948F AND 1)
}

TEST_F(AdlibDriverNotes, InstrumentLoadsElevenRegistersControlByteThird) {
    adl.instrument(3, {0x21, 0x22, 0x0E, 0x01, 0x02, 0x45, 0x86, 0xF1, 0xF2, 0x13, 0x14});
    // Channel 4: operators at 0x09 and 0x0C.
    const Writes expected{{0x29, 0x21}, {0x2C, 0x22}, {0xC4, 0x0E}, {0xE9, 0x01}, {0xEC, 0x02}, {0x49, 0x45},
                          {0x4C, 0x86}, {0x69, 0xF1}, {0x6C, 0xF2}, {0x89, 0x13}, {0x8C, 0x14}};
    EXPECT_EQ(runProgram(4, {0x90, 0x03, 0x90, 0x04, 0xA0, 0x10}), expected);  // instrument 4 is absent
    // Bit 0 of the control byte decides: 0x0E has it clear.
    EXPECT_FALSE(driver->channels[4].additive);
    EXPECT_EQ(driver->channels[4].opLevel1, 0x45);
    EXPECT_EQ(driver->channels[4].opLevel2, 0x86);
}

TEST_F(AdlibDriverNotes, InstrumentsFrom250HaveTheirEntriesPastTheTable) {
    // Entries 500 to 505 (instruments 250 to 255) are bytes 1000 to 1011 of the sound
    // data, where the table has ended: they hold whatever the data holds there.
    const Instrument record{0x21, 0x22, 0x0E, 0x01, 0x02, 0x05, 0x06, 0xF1, 0xF2, 0x13, 0x14};
    // The other two rhythm instruments, 5 and 6, are absent, so the frequency writes follow
    // directly or after the bass drum alone.
    const Writes rhythmFrequencies{{0xB6, 0x00}, {0xA6, 0x00}, {0xB7, 0x00}, {0xA7, 0x00}, {0xB8, 0x00}, {0xA8, 0x00}};
    const Writes rhythmWithBassDrum = [&] {
        Writes w = instrumentWrites(0x10, 6, record);
        w.insert(w.end(), rhythmFrequencies.begin(), rhythmFrequencies.end());
        return w;
    }();
    const struct {
        const char* name;
        std::uint16_t entry500, entry505; // 1012: the record right behind the entries
        std::uint8_t channel;
        Bytes code;
        Writes expected;
    } cases[] = {
        {"instrument 250 through 0x90", 1012, 0xFFFF, 0, {0x90, 0xFA, 0xA0, 0x10}, instrumentWrites(0x00, 0, record)},
        {"instrument 255 through 0x90", 0xFFFF, 1012, 1, {0x90, 0xFF, 0xA0, 0x10}, instrumentWrites(0x01, 1, record)},
        {"instrument 250 as the bass drum of 0xC1", 1012, 0xFFFF, 9,
         {0xC1, 0xFA, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0xA0, 0x10}, rhythmWithBassDrum},
        {"entry 500 outside the data", 0xFF00, 0xFFFF, 0, {0x90, 0xFA, 0xA0, 0x10}, {}},
        {"entry 500 outside the data, through 0xC1", 0xFF00, 0xFFFF, 9,
         {0xC1, 0xFA, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0xA0, 0x10}, rhythmFrequencies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adl = AdlBuilder{};
        Bytes entries(12, 0xFF);
        entries[0] = c.entry500 & 0xFF;
        entries[1] = c.entry500 >> 8;
        // Instrument 255 is entry 505; its bytes 1010 and 1011 sit at index 10 and 11 of the block
        // that begins at 1000.
        entries[10] = c.entry505 & 0xFF;
        entries[11] = c.entry505 >> 8;
        // The cases rely on the entries at 1000 and the record at 1012, so a change in the
        // builder's layout must stop the test here.
        ASSERT_EQ(adl.data(entries), 1000);
        ASSERT_EQ(adl.data(Bytes(record.begin(), record.end())), 1012);
        EXPECT_EQ(runProgram(c.channel, c.code), c.expected);
    }
}

// The top two bits (key scaling) are kept and the low six take the sum, limited to 0x3F. A sum of
// 0x80 counts as negative and gives 0: level 0xF0 with offset 0x50 is 0x30 + 0x50 = 0x80, written
// as 0xC0.
TEST_F(AdlibDriverNotes, CarrierLevelIsClampedAndKeepsKeyScaling) {
    const struct {
        std::uint8_t level, offset, written;
    } cases[] = {{0x10, 0x05, 0x15}, {0x30, 0x50, 0x00}, {0x30, 0x20, 0x3F}, {0xF0, 0x50, 0xC0}, {0xF0, 0x20, 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.level) << " + " << int(c.offset));
        adl = AdlBuilder{};
        adl.instrument(0, {0, 0, 0x00, 0, 0, 0x00, c.level, 0, 0, 0, 0});
        const Writes w = runProgram(0, {0x90, 0x00, 0x9E, c.offset, 0xA0, 0x10});
        ASSERT_EQ(w.size(), 12u);  // non-additive: only the carrier level is rewritten
        EXPECT_EQ(w.back(), (OplWrite{0x43, c.written}));
    }
}

TEST_F(AdlibDriverNotes, LevelOffsetsAddUpAndReachTheModulatorOnlyWhenAdditive) {
    // extraLevel3 waits for the next level write; changes of extraLevel1 accumulate.
    adl.instrument(0, {0, 0, 0x00, 0, 0, 0x30, 0x10, 0, 0, 0, 0});
    Writes w = runProgram(0, {0x9E, 0x08, 0x90, 0x00, 0xAB, 0x02, 0xB0, 0x03, 0xA0, 0x10});
    // w[0] is the level write of the first command, before any instrument.
    EXPECT_EQ(w[3], (OplWrite{0xC0, 0x00}));
    EXPECT_EQ(w[6], (OplWrite{0x40, 0x30}));  // modulator untouched
    EXPECT_EQ(w[7], (OplWrite{0x43, 0x18}));
    EXPECT_EQ(lastWrites(w, 1), (Writes{{0x43, 0x1D}}));  // 0x10 + 8 + 2 + 3

    adl = AdlBuilder{};
    adl.instrument(1, {0, 0, 0x01, 0, 0, 0x30, 0x10, 0, 0, 0, 0});
    w = runProgram(0, {0x9E, 0x08, 0x90, 0x01, 0xAB, 0x02, 0xB0, 0x03, 0xA0, 0x10});
    EXPECT_EQ(w[6], (OplWrite{0x40, 0x38}));
    EXPECT_EQ(w[7], (OplWrite{0x43, 0x18}));
    // In additive mode the modulator is heard as well and gets the same offset: 0x30 + 8 + 2 + 3 =
    // 0x3D, written after the carrier.
    EXPECT_EQ(lastWrites(w, 2), (Writes{{0x43, 0x1D}, {0x40, 0x3D}}));
}

} // namespace
