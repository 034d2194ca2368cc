// Every demo track's VGM recording, played back through our emulator from a chip fresh
// from reset, sounds as the audio render of the same track: the recording holds the chip's
// whole set-up, its loop and its release tail, and every write at the sample of its own
// where the chip applied it. At the chip's own rate the audio holds the chip's samples as
// they are, as its DAC takes them; at 44.1 kHz their band-limited conversion.
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/CWemuopl.h"
#include "FileClasses/adl/RateConverter.h"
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
#include <string>
#include <vector>

namespace {

constexpr int chipRate = RateConverter::nativeRate;

// Collects the chip's own samples.
struct NativeSamples : NativeSink {
    std::vector<std::int16_t> samples;
    void take(const NativeBlock& block) override {
        samples.insert(samples.end(), block.output, block.output + block.count);
    }
};

// The chip's own samples in `dac`'s format for a VGM file played through the chip adapter:
// each write at its sample, the chip rendering in between, and on past the recording's end
// with no more writes (for the conversion's look-ahead).
std::vector<std::int16_t> replay(const Bytes& vgm, DacFormat dac) {
    const VgmCommands commands = decodeVgmCommands(vgm);
    EXPECT_TRUE(commands.ended) << commands.error;
    NativeSamples native;
    CWemuopl chip(44100, native, dac);
    for (const VgmWrite& write : commands.writes) {
        chip.update(nullptr, static_cast<int>(write.delta));
        chip.write(write.reg, write.val);
    }
    std::uint64_t at = 0;
    for (const VgmWrite& write : commands.writes)
        at += write.delta;
    // A tenth of a second more than the conversion ever looks ahead.
    chip.update(nullptr, static_cast<int>(commands.totalSamples - at + 4410));
    return native.samples;
}

// The audio the replay gives at `rate`, as long as the recording, in stereo.
std::vector<std::int16_t> replayAudio(const Bytes& vgm, int rate, DacFormat dac) {
    const std::vector<std::int16_t> native = replay(vgm, dac);
    RateConverter converter(rate);
    converter.push(native.data(), native.size());
    const std::uint64_t frames = audioFrameAt(decodeVgmCommands(vgm).totalSamples, rate);
    std::vector<std::int16_t> audio(2 * std::min<std::uint64_t>(frames, converter.available()));
    converter.pull(audio.data(), audio.size() / 2);
    return audio;
}

struct ReplayCase {
    int row;
    int rate;
};

class RecordingReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(RecordingReplay, SoundsAsTheAudioRenderFromAChipFreshFromReset) {
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(GetParam().row)];
    const Bytes file = demoFile(row.filename);
    const auto stream = fixtures::memoryStream(file);
    const auto music = AdlFile::load(stream.get());
    ASSERT_NE(music, nullptr);

    // The audio holds what the recording holds: one pass of a loop, no fade; songs that
    // never repeat are cut after half a minute.
    RenderOptions options;
    options.loops = 1;
    options.fadeSeconds = 0;
    options.timeLimit = 30;
    options.rate = GetParam().rate;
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
    const std::vector<std::int16_t> played = replayAudio(vgm, options.rate, options.dac);
    const std::vector<std::int16_t> rendered = readSoundFile(dir / "song.wav").samples;
    // The whole recording: the intro and a pass of the loop, or the whole song with its
    // tail, or the cut.
    ASSERT_EQ(outcome.audioLength(), outcome.recordingFrames);
    ASSERT_EQ(played.size(), rendered.size());
    ASSERT_GT(played.size(), 2u * 44100) << "a second of music at least";

    // Sample for sample.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < played.size(); ++i)
        differing += played[i] != rendered[i];
    EXPECT_EQ(differing, 0u) << "of " << played.size() << " samples";
}

std::vector<ReplayCase> everyTrackAtBothRates() {
    std::vector<ReplayCase> cases;
    for (int row = 0; row < 32; ++row)
        for (const int rate : {44100, chipRate})
            cases.push_back({row, rate});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryDemoTrack, RecordingReplay, ::testing::ValuesIn(everyTrackAtBothRates()),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) {
                             return "track" + std::to_string(info.param.row) + "at" + std::to_string(info.param.rate);
                         });

} // namespace
