// Fuzz target of offline rendering: the input is an ADL file, whose last two bytes also
// choose the track, the time limit and whether the recording is compressed. Runs the play
// command's offline path on it (the loop finder's search, the render through the OPL
// emulator, the logger, the recorder's thread and the VGM writer) and checks the file it
// leaves against a silent reference run of the same driver:
//   - the file is a complete VGM whose header agrees with its commands;
//   - it holds exactly the reference's register writes, at their times, up to where the
//     plan ends the recording: the loop's end, the limit, or the song's own end;
//   - a loop mark stands on a command boundary at the loop's first frame, and the song
//     really repeats from there: its next pass writes what the loop holds.
#include "FileClasses/StreamHandle.h"
#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/AdlibWarnings.h"
#include "FileClasses/adl/SilentOpl.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "FuzzCheck.h"
#include "MusicTracks.h"
#include "MyAdlibLogger.h"
#include "OfflineRender.h"
#include "ProgressLine.h"
#include "ScratchDirectory.h"
#include "VgmReader.h"
#include "music/ADLPlayer.h"
#include "music/LoopFinder.h"
#include "recording/VGMrecorder.h"
#include "settings.h"

#include <SDL_log.h>
#include <SDL_rwops.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int frequency = SoundAdlibPC::defaultFrequency;

struct TimedWrite {
    std::uint32_t time;
    std::uint8_t reg;
    std::uint8_t val;
};

class RecordingLogger final : public AdlibLogger {
public:
    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override { writes.push_back({time, reg, val}); }
    std::vector<TimedWrite> writes;
};

// The driver alone, silent, for `frames` frames or until the song stops.
std::vector<TimedWrite> referenceWrites(const AdlFile& music, int track, std::uint32_t frames) {
    SoundAdlibPC sound(music, frequency, std::make_unique<SilentOpl>());
    sound.getWarnings().silence();
    RecordingLogger logger;
    sound.setLogger(&logger);
    sound.playTrack(static_cast<std::uint8_t>(track));
    Uint8 scratch[4 * 1024];
    while (sound.isPlaying() && sound.getDriver().sampleTime < frames) {
        const std::uint32_t left = frames - sound.getDriver().sampleTime;
        SoundAdlibPC::callback(&sound, scratch, static_cast<int>(4 * std::min<std::uint32_t>(left, 1024)));
    }
    sound.setLogger(nullptr);
    return logger.writes;
}

// The writes before frame `end`, on the recording's clock: it starts at the first thing
// recorded, the first write or the loop's start, so that silence before it is left out.
std::vector<TimedWrite> recorded(const std::vector<TimedWrite>& writes, std::uint32_t end, std::uint32_t origin) {
    std::vector<TimedWrite> before;
    for (const TimedWrite& w : writes)
        if (w.time < end)
            before.push_back({w.time - origin, w.reg, w.val});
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
        recording.writes.push_back({now, w.reg, w.val});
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

void checkSameWrites(const std::vector<TimedWrite>& a, const std::vector<TimedWrite>& b) {
    FUZZ_CHECK(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        FUZZ_CHECK(a[i].time == b[i].time && a[i].reg == b[i].reg && a[i].val == b[i].val);
}

// The pass after the loop writes what the loop holds, each write a loop's length later
// (give or take the frame by which the ticks' pacing rounds).
void checkRepeats(const std::vector<TimedWrite>& writes, const SongShape& shape) {
    std::vector<TimedWrite> loop;
    std::vector<TimedWrite> next;
    for (const TimedWrite& w : writes) {
        if (w.time >= shape.loopStart && w.time < shape.loopEnd)
            loop.push_back(w);
        else if (w.time >= shape.loopEnd && w.time < shape.loopEnd + shape.loopLength())
            next.push_back(w);
    }
    FUZZ_CHECK(loop.size() == next.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        FUZZ_CHECK(loop[i].reg == next[i].reg && loop[i].val == next[i].val);
        const std::uint32_t expected = loop[i].time + shape.loopLength();
        FUZZ_CHECK(next[i].time + 1 >= expected && next[i].time <= expected + 1);
    }
}

void ignoreLog(void*, int, SDL_LogPriority, const char*) {}

std::string recordingPath(bool compressed) {
    return (scratchDirectory() / (compressed ? "out.vgz" : "out.vgm")).string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The player's settings as the program has them; "Now playing" lines are not needed.
    initSettings();
    SDL_LogSetOutputFunction(ignoreLog, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t trackChoice = data[size - 1];
    const std::uint8_t options = data[size - 2];
    // A quarter of a second to two seconds: the render's cost grows with the music.
    const double limitSeconds = 0.25 * (1 + options % 8);
    const bool compressed = (options & 0x80) != 0;

    StreamHandle stream(SDL_RWFromConstMem(data, static_cast<int>(size)));
    const std::shared_ptr<const AdlFile> music = AdlFile::load(stream.get());
    FUZZ_CHECK((music != nullptr) == (size >= AdlFile::trackTableSize));
    if (!music)
        return 0;

    std::vector<int> tracks;
    {
        SoundAdlibPC probe(*music, frequency, std::make_unique<SilentOpl>());
        probe.getWarnings().silence();
        tracks = probe.getSubsongs();
    }
    const int track = tracks.empty() ? trackChoice : tracks[trackChoice % tracks.size()];
    const auto limit = static_cast<std::uint32_t>(limitSeconds * frequency);

    const std::string path = recordingPath(compressed);
    {
        ADLPlayer player;
        VGMrecorder recorder;
        FUZZ_CHECK(recorder.openOutputFile(path.c_str()));
        MyAdlibLogger logger(&recorder, true);
        ProgressLine progress(stderr, false);
        player.setAdlibLogger(&logger);
        const MusicTrackEntry row{MUSIC_INTRO, "FUZZ.ADL", track, "Fuzz"};
        renderOffline(player, row, *music, OfflineOutputs{true, nullptr, limitSeconds}, logger, progress);
        player.setAdlibLogger(nullptr);
        FUZZ_CHECK(recorder.finish());
    }
    Bytes file = readFileBytes(path);
    if (compressed)
        file = gunzip(file);
    const Recording recording = readRecording(file);

    const SongShape shape = findSongShape(*music, track, frequency, limit);
    const std::vector<TimedWrite> reference =
        referenceWrites(*music, track, shape.kind == SongShape::Kind::Loops ? shape.loopEnd + shape.loopLength() + 1
                                                                            : std::max(limit, shape.end + 1));
    const std::uint32_t recordingEnd = shape.kind == SongShape::Kind::Loops       ? shape.loopEnd
                                       : shape.kind == SongShape::Kind::Unbounded ? limit
                                                                                  : MyAdlibLogger::never;
    const bool anyWrite = !reference.empty() && reference.front().time < recordingEnd;
    std::uint32_t origin = anyWrite ? reference.front().time : MyAdlibLogger::never;
    if (shape.kind == SongShape::Kind::Loops)
        origin = std::min(origin, shape.loopStart);
    checkSameWrites(recording.writes, recorded(reference, recordingEnd, origin));

    switch (shape.kind) {
    case SongShape::Kind::Loops:
        FUZZ_CHECK(shape.loopStart < shape.loopEnd && shape.loopEnd <= limit);
        FUZZ_CHECK(recording.loops && recording.loopStartSample == shape.loopStart - origin);
        FUZZ_CHECK(recording.totalSamples == shape.loopEnd - origin);
        checkRepeats(reference, shape);
        break;
    case SongShape::Kind::Unbounded:
        FUZZ_CHECK(!recording.loops && recording.totalSamples == (anyWrite ? limit - origin : 0));
        break;
    case SongShape::Kind::Ends:
        FUZZ_CHECK(!recording.loops && shape.end <= limit);
        FUZZ_CHECK(recording.totalSamples == (anyWrite ? reference.back().time - origin : 0));
        FUZZ_CHECK(!anyWrite || reference.back().time <= shape.end);
        break;
    }
    return 0;
}
