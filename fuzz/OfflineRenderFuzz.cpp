// Fuzz target of offline rendering: the input is an ADL file, whose last two bytes also
// choose the track, the time limit, whether the recording is compressed and whether a WAV
// file is written too. Exports the track as `play -V/-W` does (the loop search, the render,
// the logger, the recorder's thread, the VGM writer, the audio file writer) and checks
// the files against a silent reference run of the same driver:
//   - the VGM file is complete, its header agrees with its commands, and it holds exactly
//     the chip's set-up and the driver's register writes, at their times, up to where the
//     plan ends the recording: the loop's end, the limit, or the end of the song's tail;
//   - a loop mark stands on a command boundary at the loop's first frame, and the song
//     really repeats from there: its next pass writes what the loop holds;
//   - the WAV file's sizes agree with it and it holds the frames the render made.
#include "misc/StreamHandle.h"
#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/AdlibWarnings.h"
#include "FileClasses/adl/Copl.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "FuzzCheck.h"
#include "music/MusicTracks.h"
#include "render/RenderPlan.h"
#include "ScratchDirectory.h"
#include "render/TrackExport.h"
#include "VgmReader.h"
#include "WavReader.h"
#include "music/LoopFinder.h"

#include <SDL_log.h>
#include <SDL_rwops.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int frequency = musicRate;

// A write at the frame of its own the chip applies it at (WriteTimeline.h), made by the
// tick at frame `time`.
struct TimedWrite {
    std::uint32_t time;
    std::uint32_t frame;
    std::uint8_t reg;
    std::uint8_t val;
};

// A chip that only notes its writes, with the driver's time; the writes made while the
// sound file is built, before there is a driver to ask, are at time 0.
class RecordingOpl final : public Copl {
public:
    explicit RecordingOpl(std::vector<TimedWrite>& writes) : writes(writes) {}
    void write(int reg, int val) override { writeAt(driver != nullptr ? driver->sampleTime : 0, reg, val); }
    void writeAt(std::uint32_t frame, int reg, int val) override {
        writes.push_back({driver != nullptr ? driver->sampleTime : 0, frame, static_cast<std::uint8_t>(reg),
                          static_cast<std::uint8_t>(val)});
    }
    void init() override {}
    const AdlibDriver* driver = nullptr;

private:
    std::vector<TimedWrite>& writes;
};

// What the chip gets from the sound file's set-up on, for `frames` frames or until the
// song stops; the set-up's writes are the first `setUp` of them. `tickFrames`: the frame of
// every tick, in order.
struct Reference {
    std::vector<TimedWrite> writes;
    std::size_t setUp = 0;
    std::vector<std::uint32_t> tickFrames;

    std::vector<TimedWrite> driverWrites() const {
        return {writes.begin() + static_cast<std::ptrdiff_t>(setUp), writes.end()};
    }
    // The first tick at or after frame `frame`.
    std::uint64_t tickAt(std::uint32_t frame) const {
        return static_cast<std::uint64_t>(std::lower_bound(tickFrames.begin(), tickFrames.end(), frame) -
                                          tickFrames.begin());
    }
};

// Tick by tick: a frame runs the tick that is due, the rest of its frames lead up to the
// next one.
Reference referenceRun(const AdlFile& music, int track, std::uint32_t frames) {
    Reference reference;
    auto chip = std::make_unique<RecordingOpl>(reference.writes);
    RecordingOpl& recording = *chip;
    SoundAdlibPC sound(music, frequency, std::move(chip));
    sound.getWarnings().silence();
    reference.setUp = reference.writes.size();
    recording.driver = &sound.getDriver();
    sound.playTrack(static_cast<std::uint8_t>(track));
    const AdlibDriver& driver = sound.getDriver();
    while (sound.isPlaying() && driver.sampleTime < frames) {
        reference.tickFrames.push_back(driver.sampleTime);
        sound.advance(1);
        if (driver.samplesTillTick > 0 && driver.sampleTime < frames)
            sound.advance(static_cast<int>(std::min<std::uint32_t>(frames - driver.sampleTime, driver.samplesTillTick)));
    }
    return reference;
}

std::vector<TimedWrite> writesBefore(const std::vector<TimedWrite>& writes, std::uint32_t end) {
    std::vector<TimedWrite> before;
    std::copy_if(writes.begin(), writes.end(), std::back_inserter(before), [&](const TimedWrite& w) { return w.frame < end; });
    return before;
}

// The VGM file as absolute writes, after checking it for consistency; where its loop
// starts (in samples), if it has one.
struct Recording {
    std::vector<TimedWrite> writes;
    std::uint32_t totalSamples = 0;
    bool loops = false;
    std::uint32_t loopStartSample = 0;
};

Recording readRecording(const Bytes& vgm) {
    FUZZ_CHECK(vgm.size() >= VGMwriter::headerSize);
    FUZZ_CHECK(std::equal(vgm.begin(), vgm.begin() + 4, "Vgm "));
    FUZZ_CHECK(readLE32(vgm, 0x04) == vgm.size() - 4);
    FUZZ_CHECK(readLE32(vgm, 0x08) == 0x151);
    FUZZ_CHECK(readLE32(vgm, 0x50) == 3579545);
    const std::size_t dataStart = 0x34 + readLE32(vgm, 0x34);
    const std::uint32_t gd3Field = readLE32(vgm, 0x14);
    const std::size_t dataEnd = gd3Field == 0 ? vgm.size() : 0x14 + gd3Field;
    FUZZ_CHECK(dataStart >= 0x40 && dataStart <= dataEnd && dataEnd <= vgm.size());
    const Bytes data(vgm.begin() + static_cast<std::ptrdiff_t>(dataStart), vgm.begin() + static_cast<std::ptrdiff_t>(dataEnd));
    const VgmCommands commands = decodeVgmCommands(data, 0);
    FUZZ_CHECK(commands.error.empty());
    FUZZ_CHECK(commands.ended);

    Recording recording;
    recording.totalSamples = readLE32(vgm, 0x18);
    FUZZ_CHECK(recording.totalSamples == commands.totalSamples);
    std::uint32_t now = 0;
    for (const VgmWrite& w : commands.writes) {
        now += w.delta;
        recording.writes.push_back({now, now, w.reg, w.val});
    }

    const std::uint32_t loopField = readLE32(vgm, 0x1C);
    const std::uint32_t loopSamples = readLE32(vgm, 0x20);
    recording.loops = loopField != 0;
    if (!recording.loops) {
        FUZZ_CHECK(loopSamples == 0);
        return recording;
    }
    const std::size_t loopOffset = 0x1C + loopField;
    FUZZ_CHECK(loopOffset >= dataStart && loopOffset < dataEnd);
    // The commands before the mark decode whole: the mark stands between two commands.
    const Bytes intro(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(loopOffset - dataStart));
    const VgmCommands beforeLoop = decodeVgmCommands(intro, 0);
    FUZZ_CHECK(beforeLoop.error.empty() && !beforeLoop.ended);
    recording.loopStartSample = beforeLoop.totalSamples;
    FUZZ_CHECK(loopSamples == recording.totalSamples - recording.loopStartSample);
    FUZZ_CHECK(loopSamples > 0);
    return recording;
}

// The same writes at the same frames (the VGM's sample positions).
void checkSameWrites(const std::vector<TimedWrite>& a, const std::vector<TimedWrite>& b) {
    FUZZ_CHECK(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        FUZZ_CHECK(a[i].frame == b[i].frame && a[i].reg == b[i].reg && a[i].val == b[i].val);
}

// The loop starts and ends at ticks, and the pass after it writes what the loop holds, each
// write as many ticks later as the loop is long (frames, rounded tick by tick, may differ
// by one).
void checkRepeats(const Reference& reference, const SongShape& shape) {
    const std::uint64_t start = reference.tickAt(shape.loopStart);
    const std::uint64_t end = reference.tickAt(shape.loopEnd);
    FUZZ_CHECK(end + (end - start) < reference.tickFrames.size());
    const auto frameOfTick = [&](std::uint64_t tick) { return reference.tickFrames[tick]; };
    FUZZ_CHECK(frameOfTick(start) == shape.loopStart && frameOfTick(end) == shape.loopEnd);
    const std::uint32_t nextEnd = frameOfTick(end + (end - start));
    const std::vector<TimedWrite> writes = reference.driverWrites();
    std::vector<TimedWrite> loop;
    std::vector<TimedWrite> next;
    for (const TimedWrite& w : writes) {
        if (w.time >= shape.loopStart && w.time < shape.loopEnd)
            loop.push_back(w);
        else if (w.time >= shape.loopEnd && w.time < nextEnd)
            next.push_back(w);
    }
    FUZZ_CHECK(loop.size() == next.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        FUZZ_CHECK(loop[i].reg == next[i].reg && loop[i].val == next[i].val);
        FUZZ_CHECK(reference.tickAt(next[i].time) == reference.tickAt(loop[i].time) + (end - start));
    }
}

std::string scratchFile(const char* name) {
    return (scratchDirectory() / name).string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t trackChoice = data[size - 1];
    const std::uint8_t options = data[size - 2];
    RenderOptions renderOptions;
    // A quarter of a second to two seconds: the render's cost grows with the music.
    renderOptions.timeLimit = 0.25 * (1 + options % 8);
    renderOptions.fadeSeconds = 0.1 * (options >> 3 & 3);
    renderOptions.loops = 1 + (options >> 5 & 1);
    const bool compressed = (options & 0x40) != 0;
    const bool withAudio = (options & 0x80) != 0;

    StreamHandle stream(SDL_RWFromConstMem(data, static_cast<int>(size)));
    const std::shared_ptr<const AdlFile> music = AdlFile::load(stream.get());
    FUZZ_CHECK((music != nullptr) == (size >= AdlFile::trackTableSize));
    if (!music)
        return 0;

    std::vector<int> tracks;
    {
        std::vector<TimedWrite> ignored;
        SoundAdlibPC probe(*music, frequency, std::make_unique<RecordingOpl>(ignored));
        probe.getWarnings().silence();
        tracks = probe.getSubsongs();
    }
    const int track = tracks.empty() ? trackChoice : tracks[trackChoice % tracks.size()];
    const std::uint32_t limit = framesOf(renderOptions.timeLimit, frequency);

    const std::string vgmPath = scratchFile(compressed ? "out.vgz" : "out.vgm");
    const std::string wavPath = scratchFile("out.wav");
    const MusicTrackEntry row{MUSIC_INTRO, "FUZZ.ADL", track, "Fuzz"};
    TrackExport::Paths paths{vgmPath, std::nullopt, {}};
    if (withAudio)
        paths.audio = wavPath;
    RenderOutcome outcome;
    {
        TrackExport exporter(row, music, renderOptions, paths);
        FUZZ_CHECK(exporter.open());
        outcome = exporter.render();
        FUZZ_CHECK(exporter.finish());
    }
    FUZZ_CHECK(!outcome.interrupted);

    // The same bytes give the same shape.
    const SongShape shape = findSongShape(*music, track, frequency, limit);
    FUZZ_CHECK(shape.kind == outcome.plan.shape.kind && shape.loopStart == outcome.plan.shape.loopStart &&
               shape.loopEnd == outcome.plan.shape.loopEnd && shape.end == outcome.plan.shape.end);

    Bytes file = readFileBytes(vgmPath);
    if (compressed)
        file = gunzip(file);
    const Recording recording = readRecording(file);
    FUZZ_CHECK(recording.totalSamples == outcome.recordingFrames);
    const std::uint32_t referenceEnd = shape.kind == SongShape::Kind::Loops ? shape.loopEnd + shape.loopLength() + 2
                                                                           : outcome.recordingFrames;
    const Reference reference = referenceRun(*music, track, referenceEnd);
    // The set-up comes first, at time 0, so the recording's clock is the render's.
    FUZZ_CHECK(reference.setUp > 0);
    checkSameWrites(recording.writes, writesBefore(reference.writes, outcome.recordingFrames));

    switch (shape.kind) {
    case SongShape::Kind::Loops:
        FUZZ_CHECK(shape.loopStart < shape.loopEnd && shape.loopEnd <= limit);
        FUZZ_CHECK(outcome.loopRecorded && outcome.recordingFrames == shape.loopEnd);
        FUZZ_CHECK(recording.loops && recording.loopStartSample == shape.loopStart);
        checkRepeats(reference, shape);
        break;
    case SongShape::Kind::Unbounded:
        FUZZ_CHECK(!recording.loops && outcome.recordingFrames == limit);
        break;
    case SongShape::Kind::Ends:
        // The song and its notes dying away, which take at most the tail's limit.
        FUZZ_CHECK(!recording.loops && shape.end <= limit);
        // The search notes the end a tick late, after the frames of the tick that stopped it.
        FUZZ_CHECK(outcome.recordingFrames + frequency / AdlibDriver::ticksPerSecond + 1 >= shape.end);
        FUZZ_CHECK(outcome.recordingFrames <= outcome.plan.songEnd + outcome.plan.tailLimit + 1024);
        break;
    }

    if (withAudio) {
        const WavInfo wav = readWavInfo(readFileBytes(wavPath));
        FUZZ_CHECK(wav.error.empty());
        FUZZ_CHECK(wav.channels == 2 && wav.sampleRate == frequency && wav.bitsPerSample == 16);
        FUZZ_CHECK(wav.frames() == outcome.audioFrames);
    }
    return 0;
}
