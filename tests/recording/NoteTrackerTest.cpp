// The notes the register writes make, voice by voice.
#include "recording/NoteTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using oplvoice::ofDrum;

// At a rate of 72 frames a second, a frame is a tick.
constexpr int tickRate = NoteSheet::ticksPerSecond;

// Writes at their ticks, in order, into a tracker.
class Writes {
public:
    Writes& at(std::uint32_t tick) {
        now = tick;
        return *this;
    }
    Writes& write(int reg, int val) {
        tracker.logOPL(now, static_cast<unsigned char>(reg), static_cast<unsigned char>(val));
        return *this;
    }
    // A melodic voice set up to sound: both operators at multiplier 1, a plain envelope on
    // both, the carrier at total level `level`.
    Writes& voice(int channel, int level = 0, bool additive = false) {
        const int mod = oplvoice::modulatorSlot[channel];
        write(0x20 + mod, 0x01).write(0x20 + mod + 3, 0x01);
        write(0x60 + mod, 0xF3).write(0x60 + mod + 3, 0xF3).write(0x80 + mod, 0x35).write(0x80 + mod + 3, 0x35);
        write(0x40 + mod, 0x10).write(0x40 + mod + 3, level).write(0xC0 + channel, additive ? 1 : 0);
        return *this;
    }
    Writes& keyOn(int channel, int fnum, int block) {
        write(0xA0 + channel, fnum & 0xFF);
        return write(0xB0 + channel, 0x20 | block << 2 | fnum >> 8);
    }
    Writes& keyOff(int channel, int fnum, int block) { return write(0xB0 + channel, block << 2 | fnum >> 8); }
    Writes& instrument(int channel, int number) {
        tracker.logInstrument(now, channel, number);
        return *this;
    }
    NoteSheet finish(std::uint32_t tick) {
        collector.sheet.length = tracker.finish(tick);
        collector.sheet.instruments = tracker.instruments();
        return collector.sheet;
    }

    NoteCollector collector;
    NoteTracker tracker{tickRate, collector};

private:
    std::uint32_t now = 0;
};

// F-number and block of A4 (440 Hz): 440 * 2^20 / 49716 / 2^4 = 580.
constexpr int a4Fnum = 580;
constexpr int a4Block = 4;

TEST(NoteTracker, AKeyOnAndOffIsOneNoteOfTheSoundingPitchAndTheCarriersLevel) {
    Writes w;
    w.voice(0, 8).at(10).keyOn(0, a4Fnum, a4Block).at(34).keyOff(0, a4Fnum, a4Block);
    // The block doubles the pitch: an octave down from A4.
    w.voice(3, 0).at(20).keyOn(3, a4Fnum, a4Block - 1).at(21).keyOff(3, a4Fnum, a4Block - 1);
    const NoteSheet sheet = w.finish(100);

    ASSERT_EQ(sheet.voices[0].size(), 1u);
    const NoteSheet::Note& a4 = sheet.voices[0][0];
    EXPECT_EQ(a4.start, 10u);
    EXPECT_EQ(a4.length, 24u);
    EXPECT_EQ(a4.key, 69);
    EXPECT_NEAR(a4.pitch, 69.0, 0.05);
    EXPECT_EQ(a4.velocity, NoteSheet::velocityOf(8));
    EXPECT_TRUE(a4.bends.empty());

    ASSERT_EQ(sheet.voices[3].size(), 1u);
    EXPECT_EQ(sheet.voices[3][0].key, 57);
    EXPECT_EQ(sheet.voices[3][0].start, 20u);
    EXPECT_EQ(sheet.voices[3][0].length, 1u);
    EXPECT_EQ(sheet.voices[3][0].velocity, 127);
    EXPECT_EQ(sheet.length, 100u);
    for (int voice : {1, 2, 4, 5, 6, 7, 8})
        EXPECT_TRUE(sheet.voices[voice].empty()) << voice;
}

TEST(NoteTracker, VelocityFollowsTheDecibelsOfTheTotalLevel) {
    EXPECT_EQ(NoteSheet::velocityOf(0), 127);
    // 40 log10(v / 127) = -0.75 TL: 6 dB down at level 8 is about 0.71 of the velocity.
    EXPECT_EQ(NoteSheet::velocityOf(8), 90);
    EXPECT_EQ(NoteSheet::velocityOf(16), 64);
    EXPECT_EQ(NoteSheet::velocityOf(63), 8);
    EXPECT_GE(NoteSheet::velocityOf(1000), 1);
}

TEST(NoteTracker, AnAdditiveVoiceSoundsAsLoudAsItsLouderOperator) {
    Writes w;
    // The modulator's level 0x10 is 16; the carrier's 40 is softer.
    w.voice(2, 40, true).at(0).keyOn(2, a4Fnum, a4Block);
    w.voice(4, 40, false).at(0).keyOn(4, a4Fnum, a4Block);
    const NoteSheet sheet = w.finish(10);
    EXPECT_EQ(sheet.voices[2].at(0).velocity, NoteSheet::velocityOf(16));
    EXPECT_EQ(sheet.voices[4].at(0).velocity, NoteSheet::velocityOf(40));
}

TEST(NoteTracker, AKeyClearedAndSetAgainInOneTickStrikesANewNote) {
    Writes w;
    w.voice(1).at(0).keyOn(1, a4Fnum, a4Block).at(12).keyOff(1, a4Fnum, a4Block).keyOn(1, a4Fnum + 40, a4Block);
    // Writing the key bit again while it is set strikes nothing.
    w.at(18).keyOn(1, a4Fnum + 40, a4Block);
    const NoteSheet sheet = w.finish(30);
    ASSERT_EQ(sheet.voices[1].size(), 2u);
    EXPECT_EQ(sheet.voices[1][0].length, 12u);
    EXPECT_EQ(sheet.voices[1][1].start, 12u);
    EXPECT_EQ(sheet.voices[1][1].length, 18u); // held to the end
    EXPECT_EQ(sheet.voices[1][1].key, 70);
}

TEST(NoteTracker, TheDriversSilencingKeyOnIsNoNote) {
    Writes w;
    const int mod = oplvoice::modulatorSlot[5];
    // What the driver writes when a program starts on a voice: the fastest envelopes to the
    // lowest level, a key-off and a key-on.
    w.voice(5).at(0);
    for (int reg : {0x60 + mod, 0x63 + mod, 0x80 + mod, 0x83 + mod})
        w.write(reg, 0xFF);
    w.write(0xB5, 0x00).write(0xB5, 0x20);
    // The program's first note: its instrument, then the note keyed off and on.
    w.at(3).voice(5).keyOff(5, a4Fnum, a4Block).keyOn(5, a4Fnum, a4Block);
    const NoteSheet sheet = w.finish(9);
    ASSERT_EQ(sheet.voices[5].size(), 1u);
    EXPECT_EQ(sheet.voices[5][0].start, 3u);
    EXPECT_EQ(sheet.voices[5][0].length, 6u);
}

TEST(NoteTracker, PitchChangesUnderAHeldKeyAreBendsFromTheStartingPitch) {
    Writes w;
    w.voice(0).at(0).keyOn(0, a4Fnum, a4Block);
    // A slide step: low byte and high byte in one tick give one bend, of the final pitch.
    w.at(2).write(0xA0, (a4Fnum + 34) & 0xFF).write(0xB0, 0x20 | a4Block << 2 | (a4Fnum + 34) >> 8);
    // An octave up by the block.
    w.at(5).write(0xB0, 0x20 | (a4Block + 1) << 2 | a4Fnum >> 8).write(0xA0, a4Fnum & 0xFF);
    w.at(8).keyOff(0, a4Fnum, a4Block + 1);
    // A pitch change after the key-off bends nothing.
    w.at(9).write(0xA0, 0x10);
    const NoteSheet sheet = w.finish(20);

    ASSERT_EQ(sheet.voices[0].size(), 1u);
    const auto& bends = sheet.voices[0][0].bends;
    ASSERT_EQ(bends.size(), 2u);
    EXPECT_EQ(bends[0].tick, 2u);
    EXPECT_NEAR(bends[0].semitones, 12 * std::log2((a4Fnum + 34.0) / a4Fnum), 1e-9);
    EXPECT_EQ(bends[1].tick, 5u);
    EXPECT_NEAR(bends[1].semitones, 12.0, 1e-9);
}

TEST(NoteTracker, RhythmModeTurnsChannelsSevenToNineIntoTheFiveDrums) {
    Writes w;
    w.voice(6, 4).voice(7, 0).voice(8, 0);
    w.write(0x40 + 0x11, 24); // the hi-hat's level
    // A melody on voice 8 until rhythm mode takes its channel.
    w.at(0).keyOn(7, a4Fnum, a4Block);
    w.at(4).write(0xBD, 0x20);
    w.at(6).write(0xBD, 0x20 | 0x10 | 0x01);              // bass drum and hi-hat
    w.at(9).write(0xBD, 0x20 | 0x01).write(0xBD, 0x20 | 0x10 | 0x01); // the bass drum again
    w.at(12).write(0xBD, 0x00);                          // rhythm mode off: every drum ends
    const NoteSheet sheet = w.finish(20);

    // Voice 8's key is still set: in rhythm mode it keys channel 7's drums, the hi-hat and
    // the snare; when rhythm mode ends, voice 8 plays again.
    ASSERT_EQ(sheet.voices[7].size(), 2u);
    EXPECT_EQ(sheet.voices[7][0].length, 4u);
    EXPECT_EQ(sheet.voices[7][1].start, 12u);

    const auto& bassDrum = sheet.voices[ofDrum(oplvoice::bassDrum)];
    ASSERT_EQ(bassDrum.size(), 2u);
    EXPECT_EQ(bassDrum[0].start, 6u);
    EXPECT_EQ(bassDrum[0].length, 3u);
    EXPECT_EQ(bassDrum[1].start, 9u);
    EXPECT_EQ(bassDrum[1].length, 3u);
    EXPECT_EQ(bassDrum[0].key, 36);
    EXPECT_EQ(bassDrum[0].velocity, NoteSheet::velocityOf(4));

    const auto& hiHat = sheet.voices[ofDrum(oplvoice::hiHat)];
    ASSERT_EQ(hiHat.size(), 1u);
    EXPECT_EQ(hiHat[0].start, 4u); // keyed through channel 7 as soon as rhythm mode came
    EXPECT_EQ(hiHat[0].length, 8u);
    EXPECT_EQ(hiHat[0].key, 42);
    EXPECT_EQ(hiHat[0].velocity, NoteSheet::velocityOf(24));
    const auto& snare = sheet.voices[ofDrum(oplvoice::snare)];
    ASSERT_EQ(snare.size(), 1u);
    EXPECT_EQ(snare[0].start, 4u);
    EXPECT_EQ(snare[0].key, 38);
    EXPECT_TRUE(sheet.voices[ofDrum(oplvoice::tomTom)].empty());
    EXPECT_TRUE(sheet.voices[ofDrum(oplvoice::cymbal)].empty());
    EXPECT_TRUE(sheet.voices[6].empty());
    EXPECT_TRUE(sheet.voices[8].empty());
}

TEST(NoteTracker, NotesCarryTheInstrumentTheirChannelLoadedLast) {
    Writes w;
    w.voice(0).voice(7);
    w.at(0).instrument(0, 12).keyOn(0, a4Fnum, a4Block).at(2).keyOff(0, a4Fnum, a4Block);
    w.instrument(0, 3).at(4).keyOn(0, a4Fnum, a4Block).at(5).keyOff(0, a4Fnum, a4Block);
    w.instrument(7, 12).write(0xBD, 0x20 | 0x08);
    w.instrument(9, 40); // the control channel has no voice
    const NoteSheet sheet = w.finish(8);
    ASSERT_EQ(sheet.voices[0].size(), 2u);
    EXPECT_EQ(sheet.voices[0][0].instrument, 12);
    EXPECT_EQ(sheet.voices[0][1].instrument, 3);
    EXPECT_EQ(sheet.voices[ofDrum(oplvoice::snare)].at(0).instrument, 12);
    EXPECT_EQ(sheet.instruments, (std::vector<int>{12, 3}));
}

TEST(NoteTracker, WritesFromTheEndOnAreNotTakenAndNotesStillDownEndThere) {
    Writes w;
    w.tracker.setEnd(10);
    w.voice(0).voice(1).at(2).keyOn(0, a4Fnum, a4Block).at(10).keyOff(0, a4Fnum, a4Block).keyOn(1, a4Fnum, a4Block);
    const NoteSheet sheet = w.finish(30);
    ASSERT_EQ(sheet.voices[0].size(), 1u);
    EXPECT_EQ(sheet.voices[0][0].length, 8u);
    EXPECT_TRUE(sheet.voices[1].empty());
    EXPECT_EQ(sheet.length, 10u);
}

TEST(NoteTracker, TimesInFramesBecomeTheTicksTheyBelongTo) {
    // At 44100 Hz the driver's ticks start on frames 0, 612, 1225, 1837, ...
    NoteCollector collector;
    NoteTracker tracker(44100, collector);
    tracker.logOPL(0, 0x63, 0xF3);
    tracker.logOPL(1225, 0xB0, 0x20 | a4Block << 2);
    tracker.logOPL(1837, 0xB0, a4Block << 2);
    NoteSheet& sheet = collector.sheet;
    sheet.length = tracker.finish(44100);
    ASSERT_EQ(sheet.voices[0].size(), 1u);
    EXPECT_EQ(sheet.voices[0][0].start, 2u);
    EXPECT_EQ(sheet.voices[0][0].length, 1u);
    EXPECT_EQ(sheet.length, 72u);
}

} // namespace
