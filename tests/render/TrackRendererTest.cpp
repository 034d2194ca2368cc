// The track renderer that offline rendering and real-time playback share: the same samples
// and the same end whatever blocks it is asked for, the audio ending where the plan says
// while the recording goes on, and one volume scale.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "IdealResampler.h"
#include "SignalMeasure.h"
#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/RateConverter.h"
#include "music/LoopFinder.h"
#include "music/MusicTracks.h"
#include "recording/VGMrecorder.h"
#include "render/TrackRenderer.h"
#include "SoundFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const MusicTrackEntry songRow{MUSIC_INTRO, "KEST0.ADL", 2, "Song"};

std::shared_ptr<const AdlFile> compile(const std::string& source) {
    const Bytes adl = AdlCompiler().compile(source, "song.adls").adl;
    const auto stream = fixtures::memoryStream(adl);
    return AdlFile::load(stream.get());
}

RenderPlan planFor(const AdlFile& music, const RenderOptions& options) {
    const SongShape shape = findSongShape(music, songRow.track, musicRate, framesOf(options.timeLimit, musicRate));
    return planRender(shape, options, musicRate);
}

struct Rendered {
    std::vector<std::int16_t> audio;
    RenderOutcome outcome;
};

struct Listening {
    std::vector<std::uint32_t> blocks = {1024};   // the sizes asked for, over and over
    TrackRenderer::Outputs outputs = {};
    double volume = 1.0;
    double listenerVolume = 1.0;
};

Rendered renderWhole(const AdlFile& music, const RenderPlan& plan, const Listening& how) {
    TrackRenderer track(songRow, music, plan, how.outputs, how.volume);
    Rendered rendered;
    std::vector<std::int16_t> buffer;
    for (std::size_t i = 0; !track.finished(); ++i) {
        const std::uint32_t frames = how.blocks[i % how.blocks.size()];
        buffer.assign(2 * std::size_t{frames}, 0x5555);
        const std::uint32_t audio = track.render(buffer.data(), frames, how.listenerVolume);
        EXPECT_LE(audio, frames);
        rendered.audio.insert(rendered.audio.end(), buffer.begin(), buffer.begin() + 2 * std::ptrdiff_t{audio});
    }
    rendered.outcome = track.finish(false);
    return rendered;
}

TEST(TrackRenderer, BlocksOfAnySizeGiveTheSamplesAndTheEndOfOneStepAtATime) {
    // A song that ends: where its tail has died away is looked for between steps.
    const auto music = compile(fixtures::ringingNoteSong);
    const RenderPlan plan = planFor(*music, {});
    ASSERT_EQ(plan.ending, RenderPlan::Ending::Ends);
    const std::uint32_t step = TrackRenderer(songRow, *music, plan, {}).stepFrames();
    const Rendered reference = renderWhole(*music, plan, {{step}});
    const std::uint32_t end = reference.outcome.recordingFrames;
    EXPECT_GT(end, plan.songEnd + 44100) << "the note rings on for more than a second";
    EXPECT_EQ(reference.audio.size(), 2 * std::size_t{end});

    const std::vector<std::vector<std::uint32_t>> blockings = {{1}, {61}, {4096}, {7, 1000, 333}, {100000}};
    for (const auto& blocks : blockings) {
        const Rendered rendered = renderWhole(*music, plan, {blocks});
        EXPECT_EQ(rendered.outcome.recordingFrames, end) << "blocks of " << blocks.front();
        EXPECT_EQ(rendered.audio, reference.audio) << "blocks of " << blocks.front();
    }
}

TEST(TrackRenderer, TheAudioEndsWhereThePlanSaysWhileTheRecordingGoesOn) {
    // No pass of the loop and no fade: the audio is the intro alone, the recording holds
    // the intro and a pass.
    const auto music = compile(fixtures::introAndLoopSong);
    const RenderPlan plan = planFor(*music, {0, 0.0, 600});
    ASSERT_TRUE(plan.loops());
    ASSERT_LT(plan.audioEnd, plan.recordingEnd);
    TempDir dir;
    VGMrecorder recorder;
    ASSERT_TRUE(recorder.openOutputFile((dir / "both.vgm").c_str()));

    const Rendered both = renderWhole(*music, plan, {{4096}, {&recorder, true}});
    EXPECT_EQ(both.audio.size(), 2 * std::size_t{plan.audioEnd});
    EXPECT_EQ(both.outcome.audioFrames, plan.audioEnd);
    EXPECT_EQ(both.outcome.recordingFrames, plan.recordingEnd);
    EXPECT_TRUE(recorder.finish());

    const Rendered audioAlone = renderWhole(*music, plan, {{4096}});
    EXPECT_EQ(audioAlone.outcome.audioFrames, plan.audioEnd);
    EXPECT_EQ(audioAlone.audio, both.audio);

    VGMrecorder alone;
    ASSERT_TRUE(alone.openOutputFile((dir / "alone.vgm").c_str()));
    const Rendered recordingAlone = renderWhole(*music, plan, {{4096}, {&alone, false}});
    EXPECT_EQ(recordingAlone.outcome.recordingFrames, plan.recordingEnd);
    EXPECT_TRUE(recordingAlone.audio.empty());
    EXPECT_TRUE(alone.finish());
    EXPECT_EQ(readFileBytes(dir / "alone.vgm"), readFileBytes(dir / "both.vgm"));
}

TEST(TrackRenderer, TheVolumesMultiplyAndAreRoundedOnce) {
    const auto music = compile(fixtures::ringingNoteSong);
    const RenderPlan plan = planFor(*music, {});
    const Rendered full = renderWhole(*music, plan, {});
    struct Case {
        double volume;
        double listenerVolume;
    };
    for (const Case c : {Case{0.5, 1.0}, Case{1.0, 0.3}, Case{0.5, 0.5}, Case{0.7, 0.9}, Case{0.0, 1.0}}) {
        Listening how;
        how.volume = c.volume;
        how.listenerVolume = c.listenerVolume;
        const Rendered scaled = renderWhole(*music, plan, how);
        ASSERT_EQ(scaled.audio.size(), full.audio.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < full.audio.size(); ++i)
            differing += scaled.audio[i] != std::lround(full.audio[i] * (c.volume * c.listenerVolume));
        EXPECT_EQ(differing, 0u) << c.volume << " x " << c.listenerVolume;
    }
}

class BandLimitedDemo : public ::testing::TestWithParam<int> {};

// A demo excerpt at 44.1 kHz against the chip's own samples of it downsampled by an ideal
// filter (computed here, independently of the conversion): the same within the 16-bit
// floor over 0 to 20 kHz.
TEST_P(BandLimitedDemo, IsTheChipsOwnSamplesDownsampledIdeally) {
    using namespace signal_measure;
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(GetParam())];
    const Bytes file = demoFile(row.filename);
    constexpr std::uint32_t frames = 2 * 44100;
    const auto native = leftChannel(referenceAudio(file, row.track, frames, RateConverter::nativeRate));
    const std::vector<double> ideal = idealResample(native, 44100);
    const std::vector<double> ours = asDoubles(leftChannel(referenceAudio(file, row.track, frames)));
    ASSERT_GE(ours.size(), ideal.size());
    std::vector<double> error(ideal.size());
    for (std::size_t i = 0; i < ideal.size(); ++i)
        error[i] = ours[i] - ideal[i];
    constexpr std::size_t from = 8192;
    constexpr std::size_t window = 65536;
    ASSERT_GT(ideal.size(), from + window);
    const double signal = bandEnergy(ideal, 44100, 0, 20000, from, window);
    ASSERT_GT(decibels(signal / window / (32768.0 * 32768.0)), -40.0) << "the excerpt is nearly silent";
    EXPECT_LT(decibels(bandEnergy(error, 44100, 0, 20000, from, window) / signal), -75.0);
}

// The Menu, and Attack 1 with its drums, whose noise reaches past 22 kHz.
INSTANTIATE_TEST_SUITE_P(Excerpts, BandLimitedDemo, ::testing::Values(16, 0));

} // namespace
