// Stems: the voices of a track apart, adding up to its mix; --solo, --mute and rip --stems
// through the real executable.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "SoundFixtures.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "music/MusicTracks.h"
#include "render/OfflineRender.h"
#include "render/TrackRenderer.h"
#include "opl/OplDac.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int nativeRate = 49716;
constexpr int peace1Row = 6;  // melodic voices only
constexpr int introRow = 15;  // rhythm mode
constexpr int menuRow = 16;   // rhythm mode, loops

std::int32_t clip(std::int32_t value) {
    return std::clamp(value, std::int32_t{-32768}, std::int32_t{32767});
}

class NativeStems : public ::testing::TestWithParam<int> {};

// At the chip's rate every sample of the linear mix is the voices' sum, clipped as the chip
// clips it; each voice's part holds the idle -1s of its silent operators, so nothing is left
// over.
TEST_P(NativeStems, AddUpToTheLinearMixSampleForSample) {
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(GetParam())];
    const auto parts =
        referenceParts(demoFile(row.filename), row.track, 6 * nativeRate, nativeRate, DacFormat::linear);
    std::size_t clipped = 0;
    int voicesSounding = 0;
    for (const auto& voice : parts.voices)
        voicesSounding += std::any_of(voice.begin(), voice.end(), [](std::int16_t s) { return std::abs(int{s}) > 2; });
    for (std::size_t i = 0; i < parts.mix.size(); ++i) {
        std::int32_t sum = 0;
        for (const auto& voice : parts.voices)
            sum += voice[i];
        ASSERT_EQ(clip(sum), parts.mix[i]) << "sample " << i / 2;
        clipped += sum != parts.mix[i];
    }
    EXPECT_EQ(clipped, 0u) << "the demo's mix never reaches the clip";
    EXPECT_GE(voicesSounding, 3);
}

// Through the OPL2's DAC each stem is what the chip would put out playing that voice
// alone, and the mix what it puts out playing them all: each the linear one through the
// DAC's format, so that they add up only within its steps.
TEST_P(NativeStems, ThroughTheDacAreEachVoiceAsTheChipPutsItOutAlone) {
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(GetParam())];
    const Bytes file = demoFile(row.filename);
    const auto linear = referenceParts(file, row.track, 6 * nativeRate, nativeRate, DacFormat::linear);
    const auto opl2 = referenceParts(file, row.track, 6 * nativeRate, nativeRate, DacFormat::opl2);
    const auto throughDac = [](std::vector<std::int16_t> samples) {
        for (std::int16_t& s : samples)
            s = opl::throughOpl2Dac(s);
        return samples;
    };
    EXPECT_EQ(opl2.mix, throughDac(linear.mix));
    for (std::size_t v = 0; v < opl2.voices.size(); ++v)
        EXPECT_EQ(opl2.voices[v], throughDac(linear.voices[v])) << "voice " << v;
}

INSTANTIATE_TEST_SUITE_P(DemoTracks, NativeStems, ::testing::Values(peace1Row, introRow, menuRow));

// Inside the fade too: faded each on its own, the voices' samples would round apart; each
// takes its share of the faded sum instead, so at the chip's rate, through the linear sum,
// they add up to the faded mix sample for sample (the voices without a file hold only the
// faded -1s of idle operators).
TEST(NativeStemsInTheFade, AddUpToTheFadedMixSampleForSample) {
    const MusicTrackEntry& row = musicTracks[menuRow];
    const Bytes file = demoFile(row.filename);
    const auto stream = fixtures::memoryStream(file);
    const auto music = AdlFile::load(stream.get());
    RenderOptions options;
    options.loops = 1;
    options.fadeSeconds = 3;
    options.rate = nativeRate;
    options.dac = DacFormat::linear;
    const RenderPlan plan = planRender(OfflineRender::findShape(row, *music, options), options, musicRate);
    ASSERT_TRUE(plan.loops());
    TrackRenderer::Outputs outputs;
    outputs.apart = oplvoice::VoiceSet::all();
    TrackRenderer track(row, *music, plan, outputs, 1.0, nativeRate, DacFormat::linear);

    constexpr std::uint32_t block = 4096;
    std::vector<std::int16_t> mix(2 * block);
    std::array<std::vector<std::int16_t>, oplvoice::count> voices;
    Copl::Parts parts;
    for (int v = 0; v < oplvoice::count; ++v) {
        voices[v].resize(2 * block);
        parts.voices[v] = voices[v].data();
    }
    const std::uint64_t fadeFrom = audioFrameAt(plan.fadeStart, nativeRate);
    std::uint64_t at = 0;
    std::uint64_t checked = 0;
    int loudest = 0;
    for (std::uint32_t made; (made = track.render(mix.data(), block, parts)) != 0; at += made) {
        for (std::uint32_t i = 0; i < 2 * made; ++i) {
            if (at + i / 2 < fadeFrom)
                continue;
            int sum = 0;
            for (const auto& voice : voices)
                sum += voice[i];
            ASSERT_EQ(sum, mix[i]) << "frame " << at + i / 2 << ", " << at + i / 2 - fadeFrom << " into the fade";
            loudest = std::max(loudest, std::abs(int{mix[i]}));
            ++checked;
        }
    }
    EXPECT_GT(checked, 2u * 2 * nativeRate);
    EXPECT_GT(loudest, 1000);
}

std::vector<std::int16_t> samplesOf(const fs::path& file) {
    return readSoundFile(file).samples;
}

TEST(SoloAndMute, ChooseTheVoicesOfTheAudio) {
    TempDir dir;
    const std::string intro = std::to_string(introRow);
    // Through the linear sum the voices add up; the OPL2's DAC would round each apart.
    ASSERT_EQ(runKestplay({"play", "--dac", "linear", "-W", "all.wav", intro}, dir.path()).exitStatus, 0);
    ASSERT_EQ(runKestplay({"play", "--dac", "linear", "-W", "bass.wav", "--solo", "3", intro}, dir.path()).exitStatus,
              0);
    const auto muted = runKestplay({"play", "--dac", "linear", "-W", "rest.wav", "--mute", "3", intro}, dir.path());
    ASSERT_EQ(muted.exitStatus, 0) << muted.err;
    const auto all = samplesOf(dir / "all.wav");
    const auto bass = samplesOf(dir / "bass.wav");
    const auto rest = samplesOf(dir / "rest.wav");
    // A song's timing is its own, whatever is muted: its tail is told by every voice.
    ASSERT_EQ(bass.size(), all.size());
    ASSERT_EQ(rest.size(), all.size());
    const auto parts =
        referenceParts(demoFile("KEST0.ADL"), 2, static_cast<std::uint32_t>(all.size() / 2), 44100, DacFormat::linear);
    // Voice 3 alone is its part; the rest and it make the whole within the resampler's
    // rounding.
    EXPECT_EQ(std::mismatch(bass.begin() + 2, bass.end(), parts.voices[2].begin() + 2).first, bass.end());
    int worst = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        worst = std::max(worst, std::abs(bass[i] + rest[i] - all[i]));
    EXPECT_LE(worst, 1);
    EXPECT_GT(*std::max_element(bass.begin(), bass.end()), 1000);
}

// The largest difference between `samples` and the sum of `voices` of the parts, taken with
// sign `sign` from `base` (none: from silence).
int worstFrom(const std::vector<std::int16_t>& samples, const std::vector<std::int16_t>* base, int sign,
              const ReferenceParts& parts, std::initializer_list<int> voices) {
    int worst = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        int expected = base != nullptr ? (*base)[i] : 0;
        for (const int v : voices)
            expected += sign * parts.voices[static_cast<std::size_t>(v)][i];
        worst = std::max(worst, std::abs(samples[i] - expected));
    }
    return worst;
}

TEST(SoloAndMute, TakeListsOfVoicesAndOptionsGivenAgain) {
    TempDir dir;
    const std::string intro = std::to_string(introRow);
    // Through the linear sum, where the parts add up (the OPL2's DAC rounds each apart).
    const auto play = [&](const std::string& file, std::vector<std::string> voices) {
        std::vector<std::string> args{"play", "--dac", "linear", "-W", file};
        args.insert(args.end(), voices.begin(), voices.end());
        args.push_back(intro);
        const auto result = runKestplay(args, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << commandLineText(args) << ": " << result.err;
        return samplesOf(dir / file);
    };
    const auto all = play("all.wav", {});
    const auto listed = play("listed.wav", {"--solo", "1,2"});
    const auto repeated = play("repeated.wav", {"--solo", "1", "--solo", "2"});
    const auto muted = play("muted.wav", {"--mute", "bd,sd"});
    const auto mutedAgain = play("muted-again.wav", {"--mute", "bd", "--mute", "sd"});
    ASSERT_EQ(listed.size(), all.size());
    ASSERT_EQ(muted.size(), all.size());
    EXPECT_EQ(repeated, listed);
    EXPECT_EQ(mutedAgain, muted);
    const auto parts =
        referenceParts(demoFile("KEST0.ADL"), 2, static_cast<std::uint32_t>(all.size() / 2), 44100, DacFormat::linear);
    constexpr int voice1 = 0, voice2 = 1, bassDrum = 9, snare = 10;
    // Each voice named sounds in the Intro, so that a list cut short would be heard.
    for (const int v : {voice1, voice2, bassDrum, snare}) {
        const auto& part = parts.voices[static_cast<std::size_t>(v)];
        ASSERT_GT(*std::max_element(part.begin(), part.end()), 1000) << "voice " << v;
    }
    // Each part is converted on its own: they add up within their rounding.
    EXPECT_LE(worstFrom(listed, nullptr, 1, parts, {voice1, voice2}), 1);
    EXPECT_LE(worstFrom(muted, &all, -1, parts, {bassDrum, snare}), 2);
}

TEST(SoloAndMute, UsageErrors) {
    TempDir dir;
    auto result = runKestplay({"play", "--solo", "7,flute", "15"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr("Unknown voice in '7,flute'"));
    result = runKestplay({"play", "-V", "x.vgm", "--mute", "1", "15"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr("a VGM recording holds them all"));
    result = runKestplay({"play", "--solo", "snare", "--mute", "sd", "15"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr("No voice is left to hear."));
    result = runKestplay({"rip", "--stems", "out"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr("--stems are audio files"));
}

TEST(RipStems, WritesAFilePerVoiceThatSoundsAndTheyAddUpToTheAudio) {
    TempDir dir;
    // Through the linear sum, where stems add up (the OPL2's DAC rounds each on its own).
    const auto result = runKestplay(
        {"rip", "--format", "wav", "--stems", "--fade", "0", "-t", "2", "-j", "4", "--dac", "linear", "out"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const fs::path out = dir / "out";
    const auto audio = samplesOf(out / "15 Intro.wav");
    // The Intro's first two seconds: voices 1 to 4, the bass drum, snare and hi-hat, and a
    // click on voice 7, which the driver silences as its drum program starts there before
    // rhythm mode; voices 5, 6, 8 and 9 never sound.
    std::vector<std::int16_t> sum(audio.size());
    int stems = 0;
    for (const char* voice : {"voice 1", "voice 2", "voice 3", "voice 4", "voice 5", "voice 6", "voice 7", "voice 8",
                              "voice 9", "bass drum", "snare", "tom-tom", "cymbal", "hi-hat"}) {
        const fs::path stem = out / (std::string("15 Intro - ") + voice + ".wav");
        if (!fs::exists(stem))
            continue;
        ++stems;
        const auto samples = samplesOf(stem);
        ASSERT_EQ(samples.size(), audio.size()) << voice;
        for (std::size_t i = 0; i < audio.size(); ++i)
            sum[i] = static_cast<std::int16_t>(sum[i] + samples[i]);
    }
    EXPECT_TRUE(fs::exists(out / "15 Intro - voice 1.wav"));
    EXPECT_TRUE(fs::exists(out / "15 Intro - snare.wav"));
    EXPECT_FALSE(fs::exists(out / "15 Intro - voice 8.wav"));
    EXPECT_FALSE(fs::exists(out / "15 Intro - tom-tom.wav"));
    EXPECT_GE(stems, 7);
    int worst = 0;
    for (std::size_t i = 0; i < audio.size(); ++i)
        worst = std::max(worst, std::abs(sum[i] - audio[i]));
    // Each stem rounded on its own after resampling, and the idle -1s of the voices without
    // a file: a few steps of 32768 at most.
    EXPECT_LE(worst, 8);

    const Bytes info = readFileBytes(out / "Kest.txt");
    const std::string text(info.begin(), info.end());
    EXPECT_THAT(text, HasSubstr("\nStems: "));
    EXPECT_THAT(text, HasSubstr("\n15  Intro       1, 2, 3, 4, 7, bass drum, snare, hi-hat  5, 6, 8, 9, tom-tom, cymbal\n"));
    // The column of the voices that never sound begins where its heading does on every row,
    // two spaces at least after the longest list of stems.
    const auto lines = splitLines(text);
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with(" #  Title") && l.find("Never sounds") != std::string::npos;
    });
    ASSERT_NE(header, lines.end());
    const std::size_t column = header->find("Never sounds");
    ASSERT_NE(column, std::string::npos);
    int rows = 0;
    for (auto line = header + 1; line != lines.end() && !line->empty(); ++line, ++rows) {
        ASSERT_GT(line->size(), column) << *line;
        EXPECT_EQ(line->substr(column - 2, 2), "  ") << *line;
        EXPECT_NE((*line)[column], ' ') << *line;
    }
    EXPECT_GE(rows, 30);
}

// A soundtrack whose every track is a short song that loops: a melody and a bass, 32 ticks
// a pass (channel tempo 128: a duration of d lasts 2d ticks).
void writeLoopingSoundtrack(const fs::path& data) {
    std::string source = std::string(fixtures::melodicInstruments) + R"(
.program song 1 9 10
    start melody
    start bass
    stop
.program melody 10 0 50
    chtempo 128
    instr Piano
top:
    C4 4  E4 4  G4 4  rest 4
    jump top
.program bass 11 1 50
    chtempo 128
    instr Flute
low:
    C2 16
    jump low
)";
    for (int track = 2; track <= 8; ++track)
        source += ".track " + std::to_string(track) + " song\n";
    fixtures::writeSoundtrackOf(AdlCompiler().compile(source, "song.adls").adl, data);
}

// The stems of a track that loops and fades out fade with it: they add up to the audio in
// the fade as before it.
TEST(RipStems, OfALoopingTrackFadeWithItsAudio) {
    TempDir dir;
    writeLoopingSoundtrack(dir / "data");
    const auto result = runKestplayIsolated(
        {"rip", "--format", "wav", "--stems", "--fade", "1", "-j", "4", "--dac", "linear", "out"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const fs::path out = dir / "out";
    const auto audio = samplesOf(out / "06 Peace 1.wav");
    std::vector<std::int32_t> sum(audio.size());
    int stems = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (!entry.path().filename().string().starts_with("06 Peace 1 - "))
            continue;
        ++stems;
        const auto samples = samplesOf(entry.path());
        ASSERT_EQ(samples.size(), audio.size()) << entry.path();
        for (std::size_t i = 0; i < audio.size(); ++i)
            sum[i] += samples[i];
    }
    EXPECT_EQ(stems, 2);
    // Two passes of the loop, then the fade of a second.
    const std::size_t fadeFrames = 44100;
    ASSERT_GT(audio.size() / 2, fadeFrames + 44100 / 2);
    const std::size_t fadeFrom = audio.size() - 2 * fadeFrames;
    const auto loudest = [&](std::size_t from, std::size_t to) {
        int peak = 0;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, std::abs(int{audio[i]}));
        return peak;
    };
    // The fade's first half still sounds, its last tenth is all but silent.
    ASSERT_GT(loudest(fadeFrom, fadeFrom + fadeFrames), 1000);
    ASSERT_LT(loudest(audio.size() - fadeFrames / 5, audio.size()), loudest(fadeFrom, fadeFrom + fadeFrames) / 5);
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < audio.size(); ++i)
        if (std::abs(sum[i] - audio[i]) > worst) {
            worst = std::abs(sum[i] - audio[i]);
            worstAt = i / 2;
        }
    EXPECT_LE(worst, 8) << "at frame " << worstAt << " of " << audio.size() / 2;
}

// Stopped by SIGTERM while it writes a track's stems, a rip leaves no part of that track:
// each track in the folder is whole, with all its stems as an uninterrupted rip makes them,
// and no temporary file is left.
TEST(RipStems, StoppedByTermLeaveNoPartOfTheTrackBeingWritten) {
    // A low rate keeps the files small; the chip's work, which the stop cuts short, is the same.
    const std::vector<std::string> rip{"rip", "--format", "wav", "--rate", "8000", "--stems", "-t", "8", "-j", "2", "out"};
    TempDir whole;
    ASSERT_EQ(runKestplay(rip, whole.path()).exitStatus, 0);
    TempDir dir;
    ProcessOptions options;
    options.signalNumber = SIGTERM;
    // As soon as the stems of a track are on their way.
    options.signalWhen = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir / "out", error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".") && name.find(" - ") != std::string::npos)
                return true;
        }
        return false;
    };
    const auto result = runKestplay(rip, dir.path(), options);
    ASSERT_TRUE(result.signalSent) << "the rip ended before the signal";
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    // The tracks' files by the track they belong to ("06 Peace 1"), but the rip's index.
    const auto filesByTrack = [](const fs::path& folder) {
        std::map<std::string, std::vector<std::string>> tracks;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("Kest"))
                tracks[name.substr(0, std::min(name.find(" - "), name.rfind('.')))].push_back(name);
        }
        for (auto& [track, names] : tracks)
            std::sort(names.begin(), names.end());
        return tracks;
    };
    const auto stopped = filesByTrack(dir / "out");
    const auto complete = filesByTrack(whole / "out");
    EXPECT_LT(stopped.size(), complete.size());
    for (const auto& [track, names] : stopped) {
        ASSERT_TRUE(complete.contains(track)) << "a file of no track: " << names.front();
        EXPECT_EQ(names, complete.at(track)) << track;
        for (const std::string& name : names) {
            if (name.ends_with(".wav")) {
                EXPECT_TRUE(readFileBytes(dir / "out" / name) == readFileBytes(whole / "out" / name)) << name;
            }
        }
    }
}

} // namespace
