// The end of a song's tail: a tenth of a second no louder than an idle chip, heard at the
// music's own frames, or the chip at rest, or the longest tail.
#include "FileClasses/adl/Copl.h"
#include "render/SilenceWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A chip with some operator still sounding, or at rest.
class StillChip : public Copl {
public:
    explicit StillChip(bool atRest) : atRest(atRest) {}
    void write(int, int) override {}
    void init() override {}
    bool allOperatorsSilent() const override { return atRest; }

private:
    bool atRest;
};

// The native samples that music frames 0 to `frames` - 1 take: the first at or after the
// last frame's time.
std::size_t nativeSamplesFor(std::uint64_t frames) {
    return frames == 0 ? 0 : static_cast<std::size_t>(((frames - 1) * 49716 + 44100 - 1) / 44100 + 1);
}

TEST(SilenceWatch, ATenthOfASecondOfMusicFramesAsQuietAsAnIdleChipEndsTheTail) {
    const StillChip sounding(false);
    // 4410 frames: 4972 native samples; 4971 of them make only 4409 frames.
    for (const std::uint64_t frames : {4409u, 4410u}) {
        SilenceWatch watch(441000);
        const std::vector<std::int16_t> quiet(nativeSamplesFor(frames), -SilenceWatch::inaudibleLevel);
        watch.heard(quiet.data(), static_cast<std::uint32_t>(quiet.size()));
        EXPECT_EQ(watch.diedAway(0, sounding), frames == 4410) << frames;
    }
}

TEST(SilenceWatch, ALouderSampleStartsTheCountAgain) {
    const StillChip sounding(false);
    SilenceWatch watch(441000);
    std::vector<std::int16_t> samples(nativeSamplesFor(4410), 10);
    samples[2000] = SilenceWatch::inaudibleLevel + 20;
    watch.heard(samples.data(), static_cast<std::uint32_t>(samples.size()));
    EXPECT_FALSE(watch.diedAway(0, sounding));
    // From the frames after it, another tenth of a second.
    const std::vector<std::int16_t> more(nativeSamplesFor(4410), 0);
    watch.heard(more.data(), static_cast<std::uint32_t>(more.size()));
    EXPECT_TRUE(watch.diedAway(0, sounding));
}

TEST(SilenceWatch, AChipAtRestOrTheLongestTailEndsItAtOnce) {
    const StillChip sounding(false);
    const StillChip atRest(true);
    SilenceWatch watch(1000);
    const std::vector<std::int16_t> loud(100, 5000);
    watch.heard(loud.data(), static_cast<std::uint32_t>(loud.size()));
    EXPECT_TRUE(watch.diedAway(64, atRest));
    SilenceWatch tail(1000);
    tail.heard(loud.data(), static_cast<std::uint32_t>(loud.size()));
    EXPECT_FALSE(tail.diedAway(64, sounding));       // the song stopped here
    EXPECT_FALSE(tail.diedAway(64 + 999, sounding));
    EXPECT_TRUE(tail.diedAway(64 + 1000, sounding));
}

} // namespace
