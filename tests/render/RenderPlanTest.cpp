// The render plan: where recording and audio end and fade, for every shape of song.
#include "render/RenderPlan.h"

#include <gtest/gtest.h>

namespace {

// Stands for a frame the plan leaves open: the recording end, fade start and audio end of a song
// that ends, and the song end of one that loops or is cut.
constexpr std::uint32_t endless = RenderPlan::endless;

SongShape loopsFrom(std::uint32_t start, std::uint32_t end) {
    SongShape shape;
    shape.kind = SongShape::Kind::Loops;
    shape.loopStart = start;
    shape.loopEnd = end;
    return shape;
}

SongShape endsAt(std::uint32_t end) {
    SongShape shape;
    shape.kind = SongShape::Kind::Ends;
    shape.end = end;
    return shape;
}

// Leaves the kind at its default, which the cases below expect to be planned as a cut; the bound
// goes in the same field as a real end.
SongShape unbounded(std::uint32_t bound) {
    SongShape shape;
    shape.end = bound;
    return shape;
}

// Rows fill this by position, and the five frame fields share one type, so a swapped pair still
// compiles. The options are passes, fade seconds and limit seconds.
struct PlanCase {
    const char* what;
    SongShape shape;
    RenderOptions options;
    RenderPlan::Ending ending;
    // For a loop this is the loop's end, however many passes the audio plays.
    std::uint32_t recordingEnd;
    // Loop start plus the passes: 1000 + 2 * 4000 = 9000. When the limit comes first, the fade is
    // moved back to finish on it: 52920 - 44100 = 8820. In a cut shorter than its fade it starts
    // at 0.
    std::uint32_t fadeStart;
    std::uint32_t audioEnd;
    std::uint32_t songEnd;
    // Counted from the song's end: 10 s or what the limit leaves, if less, as in 30870 - 30000 =
    // 870. It is 0 for loops and cuts.
    std::uint32_t tailLimit;
};

TEST(RenderPlan, OutputsEndAndFadeWhereTheSongShapeSays) {
    using E = RenderPlan::Ending;
    // At 44100 Hz: 1 s = 44100 frames, 10 s = 441000, 600 s = 26460000.
    const PlanCase cases[] = {
        {"two passes and a 1 s fade", loopsFrom(1000, 5000), {2, 1.0, 600}, E::Loops, 5000, 9000, 53100, endless, 0},
        {"no pass: the intro and the fade", loopsFrom(1000, 5000), {0, 1.0, 600}, E::Loops, 5000, 1000, 45100, endless, 0},
        {"three passes without a fade", loopsFrom(1000, 5000), {3, 0.0, 600}, E::Loops, 5000, 13000, 13000, endless, 0},
        {"a fractional fade", loopsFrom(0, 4410), {1, 0.5, 600}, E::Loops, 4410, 4410, 26460, endless, 0},
        {"passes beyond the limit fade out before it", loopsFrom(1000, 5000), {2, 1.0, 1.2}, E::Loops, 5000, 8820,
         52920, endless, 0},
        {"a song that ends: tail up to 10 s", endsAt(220500), {}, E::Ends, endless, endless, endless, 220500, 441000},
        {"a tail cut by the limit", endsAt(26200000), {}, E::Ends, endless, endless, endless, 26200000, 260000},
        {"cut at the limit, fading over its last 10 s", unbounded(26460000), {}, E::Cut, 26460000, 26019000, 26460000,
         endless, 0},
        {"a fade longer than the whole cut", unbounded(132300), {2, 10.0, 3.0}, E::Cut, 132300, 0, 132300, endless, 0},
        // Seconds become the nearest frame: 0.7 s is 30869.999... frames, 0.35 s 15434.999...
        {"-t 0.7 --fade 0.35", unbounded(30870), {2, 0.35, 0.7}, E::Cut, 30870, 15435, 30870, endless, 0},
        {"a fade of 0.35 s after two passes", loopsFrom(1000, 5000), {2, 0.35, 600}, E::Loops, 5000, 9000, 24435,
         endless, 0},
        {"a tail up to -t 0.7", endsAt(30000), {2, 10.0, 0.7}, E::Ends, endless, endless, endless, 30000, 870},
    };
    for (const auto& c : cases) {
        const RenderPlan plan = planRender(c.shape, c.options, 44100);
        EXPECT_EQ(plan.ending, c.ending) << c.what;
        EXPECT_EQ(plan.recordingEnd, c.recordingEnd) << c.what;
        EXPECT_EQ(plan.fadeStart, c.fadeStart) << c.what;
        EXPECT_EQ(plan.audioEnd, c.audioEnd) << c.what;
        EXPECT_EQ(plan.songEnd, c.songEnd) << c.what;
        EXPECT_EQ(plan.tailLimit, c.tailLimit) << c.what;
    }
}

TEST(RenderPlan, TheGainFallsInAStraightLineOverTheFade) {
    const RenderPlan plan = planRender(loopsFrom(1000, 5000), {2, 1.0, 600}, 44100); // fade 9000..53100
    EXPECT_EQ(plan.gain(0), 1.0);
    EXPECT_EQ(plan.gain(8999), 1.0);
    EXPECT_EQ(plan.gain(9000), 1.0);
    // A quarter of the 44100 fade frames; quarters and halves are exact in binary, so plain
    // equality holds.
    EXPECT_EQ(plan.gain(9000 + 11025), 0.75);
    EXPECT_EQ(plan.gain(9000 + 22050), 0.5);
    EXPECT_EQ(plan.gain(53100), 0.0);
    EXPECT_EQ(planRender(endsAt(1000), {}, 44100).gain(1u << 31), 1.0) << "a song that ends is not faded";
}

} // namespace
