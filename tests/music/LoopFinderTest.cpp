// The loop search: small crafted songs, one for each part of the driver's state that
// decides whether a song has come back to where it was, each found to end or to loop with
// its true period; the bound; calling the search off; and its silence.
#include "AdlCompiler.h"
#include "MessageLog.h"
#include "ScriptedStream.h"
#include "SoundFixtures.h"
#include "music/LoopFinder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int rate = 44100;

// The frame of tick k: the state after k ticks is the one in which tick k begins.
std::uint32_t tickFrame(std::uint64_t k) {
    return static_cast<std::uint32_t>(k * rate / 72);
}

std::shared_ptr<const AdlFile> compiledFile(const std::string& source, const kestplay::MessageHandler& messages = {}) {
    ScriptedStream stream({AdlCompiler().compile(source, "song.adls").adl});
    return AdlFile::load(stream.get(), messages);
}

// Track 2 starts `programBody` on the control channel.
std::shared_ptr<const AdlFile> songFile(const std::string& programBody, const kestplay::MessageHandler& messages = {}) {
    return compiledFile(".track 2 song\n.program song 1 9 10\n" + programBody, messages);
}

struct StateCase {
    const char* part; // what tells the states apart
    const char* body; // the song's program on the control channel
    SongShape::Kind kind;
    std::uint64_t first, second; // Ends: ticks until it has stopped; Loops: loop start and length in ticks
};

// With channel tempo 128 a channel's tempo overflows in every odd tick, so a duration d
// lasts 2d ticks. Until the second tick the start flag of the track is still set: no
// state before tick 2 comes back.
const StateCase stateCases[] = {
    // The passage of ticks 0, 3 and 7 differs only in the counter; tick 11 stops.
    {"repeat counter", R"(
        chtempo 128
        repeat 3
    top:
        write 0x40 1
        rest 2
        loop top
        stop)",
     SongShape::Kind::Ends, 12, 0},
    // The subroutine runs in ticks 0 and 3 with different return addresses; tick 7 stops.
    {"return stack", R"(
        chtempo 128
        call sub
        call sub
        stop
    sub:
        write 0x40 1
        rest 2
        return)",
     SongShape::Kind::Ends, 8, 0},
    // A rest counting down: the same place in the program, four durations; tick 7 stops.
    {"duration", R"(
        chtempo 128
        write 0x40 1
        rest 4
        stop)",
     SongShape::Kind::Ends, 8, 0},
    // The program repeats every 4 ticks; the register sequence's timer, 0x30 a tick,
    // every 16.
    {"register sequence timer", R"(
        chtempo 128
        regseq 0x30 0 0x40 values
    top:
        rest 2
        jump top
    values:
        bytes 0x11)",
     SongShape::Kind::Loops, 2, 16},
    // The same with a pitch slide's timer (step 0: the pitch stays).
    {"pitch slide timer", R"(
        chtempo 128
        slide 0x30 0
    top:
        rest 2
        jump top)",
     SongShape::Kind::Loops, 2, 16},
    // The tempo grows by 0x40 a pass: 0x40, 0x80, 0xC0, then 255 for ever. Passes at
    // 0x80 and 0xC0 reach the same place with the same accumulator (ticks 1 and 3); at
    // 255 the accumulator runs through all 256 values from tick 6 on.
    {"channel tempo", R"(
        chtempo 0x40
    top:
        rest 1
        add_chtempo 0x40
        jump top)",
     SongShape::Kind::Loops, 6, 256},
    // A beat every 10 ticks (ticks 8, 18, 28): the first wait ends in tick 9; the second
    // then sits unchanged while only the beat clock moves, until the beat counter's bit
    // has turned off (tick 18) and on again (tick 28); tick 29 stops.
    {"beat clock", R"(
        chtempo 128
        tempo 128
        beatclock 10
        waitbeat 1
        waitbeat 1
        stop)",
     SongShape::Kind::Ends, 30, 0},
    // A beat every 2 ticks, and passes that each wait for the counter's lowest bit to
    // turn on again: every pass leaves the same state but for the beat counter, so the
    // song only comes back when the 8-bit counter has come round, 256 beats on.
    {"beat counter", R"(
        chtempo 128
        tempo 128
        beatclock 2
    top:
        waitbeat 1
        jump top)",
     SongShape::Kind::Loops, 2, 512},
    // The beat clock runs with the global tempo, but the song never reads it: it repeats
    // after a tick of its own (two ticks at channel tempo 128), with a write or with none,
    // although the clock itself takes hours to come round.
    {"beat clock never read, a rest a pass", R"(
        chtempo 128
        tempo 255
    top:
        rest 1
        jump top)",
     SongShape::Kind::Loops, 2, 2},
    // At the channel's own tempo 255 a rest of 1 lasts one tick but in one tick of 256,
    // the one in which the tempo does not overflow: the song repeats every 256 ticks.
    {"beat clock never read, at the tempo of a track", R"(
        tempo 255
    top:
        rest 1
        jump top)",
     SongShape::Kind::Loops, 2, 256},
    {"beat clock never read, a silent pass", R"(
        chtempo 128
        tempo 255
    top:
        wait 1
        jump top)",
     SongShape::Kind::Loops, 2, 2},
    // A channel waiting for its own program to end waits for ever, looking again every
    // 256 overflows (512 ticks).
    {"beat clock never read, a channel waiting on itself", R"(
        chtempo 128
        tempo 255
        waitend song
        stop)",
     SongShape::Kind::Loops, 2, 512},
    // Every pass draws a random number and nothing else changes: the generator's 63,331
    // states take far longer than the search's minute.
    {"random state", R"(
        chtempo 128
    top:
        detune 0xFFFF
        rest 1
        jump top)",
     SongShape::Kind::Unbounded, 0, 0},
};

TEST(LoopFinderState, EachPartOfTheStateTellsPassesApart) {
    for (const StateCase& c : stateCases) {
        SCOPED_TRACE(c.part);
        const auto music = songFile(c.body);
        ASSERT_NE(music, nullptr);
        const SongShape shape = findSongShape(*music, 2, rate, 60 * rate);
        EXPECT_EQ(shape.kind, c.kind);
        switch (c.kind) {
        case SongShape::Kind::Ends:
            EXPECT_EQ(shape.end, tickFrame(c.first));
            break;
        case SongShape::Kind::Loops:
            EXPECT_EQ(shape.loopStart, tickFrame(c.first));
            EXPECT_EQ(shape.loopEnd, tickFrame(c.first + c.second));
            break;
        case SongShape::Kind::Unbounded:
            EXPECT_EQ(shape.end, 60u * rate);
            break;
        }
    }
}

TEST(LoopFinderBound, ALoopCountsWhenItClosesWithinTheBound) {
    const auto music = compiledFile(fixtures::introAndLoopSong);
    ASSERT_NE(music, nullptr);
    const SongShape closes = findSongShape(*music, 2, rate, tickFrame(24));
    EXPECT_EQ(closes.kind, SongShape::Kind::Loops);
    EXPECT_EQ(closes.loopStart, tickFrame(10));
    EXPECT_EQ(closes.loopEnd, tickFrame(24));

    const SongShape tooShort = findSongShape(*music, 2, rate, tickFrame(23));
    EXPECT_EQ(tooShort.kind, SongShape::Kind::Unbounded);
    EXPECT_EQ(tooShort.end, tickFrame(23));
}

TEST(LoopFinderBound, ALoopALittleOverAPowerOfTwoIsFoundWithinTheBound) {
    // An intro of 10 ticks and a loop of 258, closing in tick 268: within 4 s (288 ticks)
    // and 5 s (360). The search only sees a loop of more than 256 ticks from a state it
    // remembers at tick 511, meeting it again at tick 769, well past twice either bound.
    const auto music = compiledFile(fixtures::introAndLoopSongWith(64, 65));
    ASSERT_NE(music, nullptr);
    for (const std::uint32_t seconds : {4u, 5u}) {
        const SongShape shape = findSongShape(*music, 2, rate, seconds * rate);
        EXPECT_EQ(shape.kind, SongShape::Kind::Loops) << seconds;
        EXPECT_EQ(shape.loopStart, tickFrame(10)) << seconds;
        EXPECT_EQ(shape.loopEnd, tickFrame(268)) << seconds;
    }
}

TEST(LoopFinderBound, ASongThatEndsPastTheBoundIsUnbounded) {
    const auto music = songFile("chtempo 128\nrest 4\nstop\n"); // stops in tick 7
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(findSongShape(*music, 2, rate, tickFrame(8)).kind, SongShape::Kind::Ends);
    EXPECT_EQ(findSongShape(*music, 2, rate, tickFrame(7)).kind, SongShape::Kind::Unbounded);
}

TEST(LoopFinderCancel, TheSearchAsksWhetherToGiveUpAndDoes) {
    const auto music = songFile("chtempo 128\ntop:\ndetune 0xFFFF\nrest 1\njump top\n");
    ASSERT_NE(music, nullptr);
    int questions = 0;
    const SongShape shape = findSongShape(*music, 2, rate, 86400u * rate, [&] { return ++questions == 3; });
    EXPECT_EQ(questions, 3);
    EXPECT_TRUE(shape.cancelled);
    EXPECT_EQ(shape.kind, SongShape::Kind::Unbounded);
}

TEST(LoopFinderSilence, TheSearchSaysNothing) {
    // A trigger the player does not know draws a warning on every rendering call; a jump
    // out of the data stops the channel with another. The search prints neither.
    MessageLog log;
    const auto music = songFile("trigger 6\nrest 20\nbytes 0x84 0xFF 0x7F\n", log.handler());
    ASSERT_NE(music, nullptr);
    const SongShape shape = findSongShape(*music, 2, rate, 60 * rate);
    EXPECT_TRUE(log.lines.empty()) << log.text();
    EXPECT_EQ(shape.kind, SongShape::Kind::Ends);
}

} // namespace
