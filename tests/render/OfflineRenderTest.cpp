// The offline render of one track, in-process: where recording and audio end for every
// shape of song, where the tail of a song that ends stops, what stopping early does to a
// loop, and what the recording's tag says.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlFile.h"
#include "music/MusicTracks.h"
#include "render/OfflineRender.h"
#include "SoundFileReader.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "recording/AudioFileWriter.h"
#include "recording/VGMrecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::uint32_t tickFrame(std::uint32_t k) {
    return static_cast<std::uint32_t>(std::uint64_t{k} * 44100 / 72);
}

// An intro of 10 ticks and a loop of 14; no note.
const std::string loopingSong = fixtures::introAndLoopSong;

// One note for 40 ticks, released slowly, so that it rings on after the song has ended.
const std::string endingSong = fixtures::ringingNoteSong;

// A note with release rate 0: once keyed off it holds its level for ever. The song ends
// after 812 ticks, 11.3 s.
const std::string heldNoteSong = fixtures::oneNoteSong(0, "C4 10", "    rest 255\n    rest 141\n");

std::shared_ptr<const AdlFile> load(const Bytes& bytes) {
    const auto stream = fixtures::memoryStream(bytes);
    return AdlFile::load(stream.get());
}

std::shared_ptr<const AdlFile> compile(const std::string& source) {
    return load(AdlCompiler().compile(source, "song.adls").adl);
}

// Asks the render to stop once it has rendered `frames`.
RenderControl stopAfter(std::uint32_t frames) {
    auto rendered = std::make_shared<std::uint32_t>(0);
    RenderControl control;
    control.progress = [rendered](std::uint32_t done) { *rendered = done; };
    control.stopRequested = [rendered, frames] { return *rendered >= frames; };
    return control;
}

const MusicTrackEntry songRow{MUSIC_INTRO, "KEST0.ADL", 2, "Song"};
constexpr int randomRow = 8; // Peace 3 of the demo: random detune, never repeats

class OfflineRenderTest : public ::testing::Test {
protected:

    // Renders into a VGM file and, when asked, an audio file; returns the outcome.
    RenderOutcome renderFiles(const std::string& source, const RenderOptions& options, bool withAudio,
                              RenderControl control = {}) {
        return renderFiles(songRow, compile(source), options, withAudio, std::move(control));
    }

    RenderOutcome renderFiles(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
                              const RenderOptions& options, bool withAudio, RenderControl control = {}) {
        OfflineRender render(row, std::move(music), options, std::move(control));
        VGMrecorder recorder;
        EXPECT_TRUE(recorder.openOutputFile((dir / "song.vgm").c_str()));
        AudioFileWriter audio;
        if (withAudio) {
            EXPECT_TRUE(audio.open(dir / "song.wav", AudioFileWriter::Format::Wav));
            EXPECT_TRUE(audio.start(render.audioSetup()));
        }
        const RenderOutcome outcome = render.render({&recorder, withAudio ? &audio : nullptr});
        EXPECT_TRUE(recorder.finish());
        EXPECT_TRUE(audio.finish());
        vgm = readFileBytes(dir / "song.vgm");
        return outcome;
    }

    TempDir dir;
    Bytes vgm;
};

TEST_F(OfflineRenderTest, ALoopingSongRecordsOnePassAndRendersTheAudioItsOptionsAsk) {
    const RenderOutcome outcome = renderFiles(loopingSong, {3, 0.5, 600}, true);
    EXPECT_TRUE(outcome.loopRecorded);
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_EQ(outcome.recordingFrames, tickFrame(24));
    // The intro, three passes and half a second of fade.
    EXPECT_EQ(outcome.audioFrames, tickFrame(10) + 3 * (tickFrame(24) - tickFrame(10)) + 22050);
    EXPECT_EQ(readSoundFile(dir / "song.wav").frames(), outcome.audioFrames);
    EXPECT_NE(readLE32(vgm, 0x1C), 0u);
    EXPECT_EQ(readLE32(vgm, 0x20), tickFrame(24) - tickFrame(10));
}

TEST_F(OfflineRenderTest, StoppedBeforeTheLoopEndsTheRecordingHasNoLoop) {
    // 7168 frames, seven steps of the driver alone: inside the loop's first pass.
    const RenderOutcome outcome = renderFiles(loopingSong, {}, false, stopAfter(7168));
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_FALSE(outcome.loopRecorded);
    EXPECT_EQ(outcome.recordingFrames, 7168u);
    EXPECT_EQ(readLE32(vgm, 0x18), 7168u);
    EXPECT_EQ(readLE32(vgm, 0x1C), 0u);
    EXPECT_EQ(readLE32(vgm, 0x20), 0u);
}

TEST_F(OfflineRenderTest, StoppedWhileOnlyTheAudioGoesOnTheRecordingKeepsItsLoop) {
    // 25600 frames: the recording ended at 14700.
    const RenderOutcome outcome = renderFiles(loopingSong, {}, true, stopAfter(25600));
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_TRUE(outcome.loopRecorded);
    EXPECT_EQ(outcome.recordingFrames, tickFrame(24));
    EXPECT_EQ(outcome.audioFrames, 25600u);
    EXPECT_EQ(readLE32(vgm, 0x20), tickFrame(24) - tickFrame(10));
}

TEST_F(OfflineRenderTest, ASongThatEndsGetsItsTailWithoutAudioAsWithIt) {
    const RenderOutcome alone = renderFiles(endingSong, {}, false);
    const Bytes aloneVgm = vgm;
    const RenderOutcome withAudio = renderFiles(endingSong, {}, true);
    EXPECT_EQ(alone.plan.ending, RenderPlan::Ending::Ends);
    EXPECT_EQ(aloneVgm, vgm);
    // The note stops at tick 20 (frame 12250); its release takes longer than a second.
    EXPECT_GT(alone.recordingFrames, tickFrame(20) + 44100);
    EXPECT_LT(alone.recordingFrames, tickFrame(20) + 10 * 44100);
    EXPECT_EQ(withAudio.audioFrames, alone.recordingFrames);
    EXPECT_EQ(readLE32(vgm, 0x1C), 0u);
}

// The frames at the end of the audio in which neither side goes beyond what an idle chip
// gives (-1 from each of up to 22 fully attenuated operators), and the loudest sample before
// them.
struct QuietEnd {
    std::size_t frames = 0;
    int loudestBefore = 0;
};

QuietEnd quietEndOf(const SoundFileContents& audio) {
    constexpr int idleLevel = 22;
    QuietEnd end;
    std::size_t frame = audio.frames();
    const auto level = [&](std::size_t f) {
        return std::max(std::abs(int{audio.samples[2 * f]}), std::abs(int{audio.samples[2 * f + 1]}));
    };
    while (frame > 0 && level(frame - 1) <= idleLevel)
        --frame;
    end.frames = audio.frames() - frame;
    for (std::size_t f = 0; f < frame; ++f)
        end.loudestBefore = std::max(end.loudestBefore, level(f));
    return end;
}

TEST_F(OfflineRenderTest, TheTailEndsATenthOfASecondAfterTheLastSoundAboveAnIdleChip) {
    // The slow release falls below the idle chip's level long before it reaches full
    // attenuation: the tail ends once 4410 frames (not samples) have stayed there.
    const RenderOutcome outcome = renderFiles(endingSong, {}, true);
    const SoundFileContents audio = readSoundFile(dir / "song.wav");
    ASSERT_EQ(audio.channels, 2);
    const QuietEnd quiet = quietEndOf(audio);
    EXPECT_GT(quiet.loudestBefore, 1000);
    EXPECT_GE(quiet.frames, 4410u);
    EXPECT_LT(quiet.frames, 4410u + 441u) << "within a hundredth of a second";
    EXPECT_EQ(outcome.audioFrames, audio.frames());
}

TEST_F(OfflineRenderTest, TheTailLastsAtMostTenSecondsFromTheSongsEnd) {
    // A note that never dies away, in a song longer than the longest tail.
    const RenderOutcome outcome = renderFiles(heldNoteSong, {}, true);
    ASSERT_EQ(outcome.plan.ending, RenderPlan::Ending::Ends);
    // The last channel stops in tick 811; the song's length counts that tick whole.
    EXPECT_EQ(outcome.plan.songEnd, tickFrame(812));
    EXPECT_GE(outcome.audioFrames, tickFrame(811) + 441000);
    EXPECT_LE(outcome.audioFrames, tickFrame(812) + 441000);
    EXPECT_EQ(outcome.recordingFrames, outcome.audioFrames);
    const SoundFileContents audio = readSoundFile(dir / "song.wav");
    ASSERT_EQ(audio.frames(), outcome.audioFrames);
    const auto last = audio.samples.end() - 2 * 4410;
    EXPECT_GT(*std::max_element(last, audio.samples.end()), 1000) << "still sounding at the end";
}

TEST_F(OfflineRenderTest, TheTagSaysWhatTheRecordingHolds) {
    const auto expectTag = [&](const char* title, const std::string& notes) {
        const auto tag = readGd3(vgm);
        ASSERT_EQ(tag.size(), 11u);
        EXPECT_EQ(tag[0], title);
        EXPECT_EQ(tag[2], "Kest");
        EXPECT_EQ(tag[4], "IBM PC/AT");
        EXPECT_EQ(tag[10], notes);
    };
    renderFiles(loopingSong, {}, false);
    expectTag("Song", "KEST0.ADL, track 2. The song loops: the loop starts at 0:00.138 (sample 6125) and lasts "
                      "0:00.194 (8575 samples).");

    const MusicTrackEntry& random = musicTracks[randomRow];
    renderFiles(random, load(demoFile(random.filename)), {2, 10, 1.5}, false);
    expectTag("Peace 3", "KEST3.ADL, track 6. The song neither ends nor repeats within the time limit; it is cut "
                         "after 0:01.500.");

    renderFiles(endingSong, {}, false);
    const std::string notes = readGd3(vgm).at(10);
    EXPECT_EQ(notes.rfind("KEST0.ADL, track 2. The song ends by itself, after 0:0", 0), 0u) << notes;
    EXPECT_TRUE(notes.ends_with(" with its last notes dying away.")) << notes;

    renderFiles(loopingSong, {}, false, stopAfter(7168));
    expectTag("Song", "KEST0.ADL, track 2. Recording was stopped after 0:00.162.");
}

// A recording that reaches the largest size of a VGM file: alone, the render stops there;
// with audio, the audio holds the whole song all the same.
TEST_F(OfflineRenderTest, ARecordingCutAtTheLargestSizeStopsARenderOnlyWithoutAudio) {
    const MusicTrackEntry& random = musicTracks[randomRow];
    const RenderOptions options{1, 0, 120};
    constexpr std::uint64_t largest = VGMwriter::headerSize + VGMwriter::tagRoom + 5000;
    for (const bool withAudio : {false, true}) {
        SCOPED_TRACE(withAudio);
        OfflineRender render(random, load(demoFile(random.filename)), options);
        // A small queue keeps the render close behind the writer, which finds the limit.
        VGMrecorder recorder(1024);
        recorder.setLargestFileSize(largest);
        ASSERT_TRUE(recorder.openOutputFile((dir / "song.vgm").c_str()));
        AudioFileWriter audio;
        if (withAudio) {
            ASSERT_TRUE(audio.open(dir / "song.wav", AudioFileWriter::Format::Wav));
            ASSERT_TRUE(audio.start(render.audioSetup()));
        }
        const RenderOutcome outcome = render.render({&recorder, withAudio ? &audio : nullptr});
        ASSERT_TRUE(recorder.finish());
        ASSERT_TRUE(audio.finish());
        EXPECT_TRUE(recorder.sizeLimitReached());
        const Bytes file = readFileBytes(dir / "song.vgm");
        EXPECT_LE(file.size(), largest);
        EXPECT_EQ(readLE32(file, 0x04), file.size() - 4);
        EXPECT_EQ(readLE32(file, 0x18), recorder.recordedSamples());
        EXPECT_LT(recorder.recordedSamples(), 60u * 44100) << "far from the time limit";
        if (withAudio) {
            EXPECT_EQ(outcome.audioFrames, 120u * 44100);
        } else {
            EXPECT_FALSE(outcome.interrupted);
            EXPECT_LT(outcome.recordingFrames, recorder.recordedSamples() + 10u * 44100) << "stopped soon after";
            const auto tag = readGd3(file);
            ASSERT_EQ(tag.size(), 11u);
            EXPECT_EQ(tag[10], "KEST3.ADL, track 6. The recording was cut short here: a VGM file holds at most 4 GiB.");
        }
    }
}

} // namespace
