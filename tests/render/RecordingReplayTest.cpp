// Every demo track's VGM recording, played back through our emulator from a chip fresh
// from reset, sounds as the audio render of the same track: the recording holds the chip's
// whole set-up, its loop and its release tail, and every write at the sample of its own
// where the chip applied it.
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/CWemuopl.h"
#include "music/MusicTracks.h"
#include "render/OfflineRender.h"
#include "SoundFileReader.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "recording/AudioFileWriter.h"
#include "recording/VGMrecorder.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The samples of a VGM file played through the chip adapter: each write at its sample,
// the chip rendering in between, up to the recording's total length.
std::vector<std::int16_t> replay(const Bytes& vgm) {
    const VgmCommands commands = decodeVgmCommands(vgm);
    EXPECT_TRUE(commands.ended) << commands.error;
    CWemuopl chip(44100);
    std::vector<std::int16_t> samples(2 * std::size_t{commands.totalSamples});
    std::size_t at = 0;
    for (const VgmWrite& write : commands.writes) {
        chip.update(samples.data() + 2 * at, static_cast<int>(write.delta));
        at += write.delta;
        chip.write(write.reg, write.val);
    }
    chip.update(samples.data() + 2 * at, static_cast<int>(commands.totalSamples - at));
    return samples;
}

class RecordingReplay : public ::testing::TestWithParam<int> {};

TEST_P(RecordingReplay, SoundsAsTheAudioRenderFromAChipFreshFromReset) {
    initSettings();
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(GetParam())];
    const Bytes file = demoFile(row.filename);
    const auto stream = fixtures::memoryStream(file);
    const auto music = AdlFile::load(stream.get());
    ASSERT_NE(music, nullptr);

    // The audio holds what the recording holds: one pass of a loop, no fade; songs that
    // never repeat are cut after a minute.
    RenderOptions options;
    options.loops = 1;
    options.fadeSeconds = 0;
    options.timeLimit = 60;
    OfflineRender render(row, music, options);
    TempDir dir;
    VGMrecorder recorder;
    ASSERT_TRUE(recorder.openOutputFile((dir / "song.vgm").c_str()));
    AudioFileWriter audio;
    ASSERT_TRUE(audio.open(dir / "song.wav", AudioFileWriter::Format::Wav));
    ASSERT_TRUE(audio.start(render.audioSetup()));
    const RenderOutcome outcome = render.render({&recorder, &audio});
    ASSERT_TRUE(recorder.finish());
    ASSERT_TRUE(audio.finish());

    const Bytes vgm = readFileBytes(dir / "song.vgm");
    const auto writes = decodeVgmCommands(vgm).writes;
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(std::all_of(writes.begin() + 1, writes.end(), [](const VgmWrite& w) { return w.delta > 0; }))
        << "two writes share a sample";
    const std::vector<std::int16_t> played = replay(vgm);
    const std::vector<std::int16_t> rendered = readSoundFile(dir / "song.wav").samples;
    // The whole recording: the intro and a pass of the loop, or the whole song with its
    // tail, or the cut.
    ASSERT_EQ(outcome.audioFrames, outcome.recordingFrames);
    ASSERT_EQ(played.size(), rendered.size());
    ASSERT_GT(played.size(), 2u * 44100) << "a second of music at least";

    // Sample for sample.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < played.size(); ++i)
        differing += played[i] != rendered[i];
    EXPECT_EQ(differing, 0u) << "of " << played.size() << " samples";
}

INSTANTIATE_TEST_SUITE_P(EveryDemoTrack, RecordingReplay, ::testing::Range(0, 32),
                         [](const ::testing::TestParamInfo<int>& info) { return "track" + std::to_string(info.param); });

} // namespace
