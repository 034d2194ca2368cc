#include "render/TrackNotes.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/CapturingOpl.h"
#include "FileClasses/adl/SilentOpl.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "recording/NoteTracker.h"
#include "render/OfflineRender.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int frequency = musicRate;
// Ticks between two looks at whether to stop.
constexpr std::uint32_t ticksBetweenCancelChecks = 64;

// Where the notes end: where the recording does, or where a song that ends has stopped.
std::uint32_t notesEnd(const RenderPlan& plan) {
    return plan.ending == RenderPlan::Ending::Ends ? plan.songEnd : plan.recordingEnd;
}

// Rounds to the nearest tick by adding half the divisor: frames equal to frequency give exactly
// ticksPerSecond. The product is widened to 64 bits so that long songs do not wrap around.
std::uint32_t ticksOf(std::uint32_t frames) {
    return static_cast<std::uint32_t>((std::uint64_t{frames} * NoteSheet::ticksPerSecond + frequency / 2) / frequency);
}

// The first frame of tick `tick`.
std::uint32_t tickFrame(std::uint64_t tick) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(tick * frequency / NoteSheet::ticksPerSecond, UINT32_MAX));
}

// The tempo the song moves at: the driver's global tempo, which the beat clock and the
// channels that follow it take; before a song sets one, its first melodic channel's own.
int songTempo(const AdlibDriver& driver) {
    if (driver.globalTempo != 0)
        return driver.globalTempo;
    for (int channel = 0; channel < oplvoice::melodicCount; ++channel)
        if (driver.channels[channel].dataPtr != AdlibDriver::nullPos && driver.channels[channel].tempo != 0)
            return driver.channels[channel].tempo;
    return 0;
}

} // namespace

TrackNotes collectTrackNotes(const MusicTrackEntry& row, const AdlFile& music, const RenderOptions& options,
                             const std::function<bool()>& cancel) {
    NoteCollector collector;
    TrackNotes notes = streamTrackNotes(row, music, options, collector, cancel);
    collector.sheet.length = notes.sheet.length;
    collector.sheet.loop = notes.sheet.loop;
    collector.sheet.instruments = notes.sheet.instruments;
    notes.sheet = std::move(collector.sheet);
    return notes;
}

TrackNotes streamTrackNotes(const MusicTrackEntry& row, const AdlFile& music, const RenderOptions& options,
                            NoteSink& sink, const std::function<bool()>& cancel) {
    TrackNotes notes;
    notes.plan = planRender(OfflineRender::findShape(row, music, options, cancel), options, frequency);
    const std::uint32_t end = notes.plan.shape.cancelled ? 0 : notesEnd(notes.plan);

    auto capturing = std::make_unique<CapturingOpl>(std::make_unique<SilentOpl>());
    CapturingOpl& chip = *capturing;
    NoteTracker tracker(frequency, sink); // outlives the sound file, whose driver points at it
    SoundAdlibPC sound(music, frequency, std::move(capturing));
    for (const CapturingOpl::Write& write : chip.takeCaptured())
        tracker.logOPL(0, write.reg, write.val);
    tracker.setEnd(end);
    sound.setLogger(&tracker);
    sound.playTrack(static_cast<std::uint8_t>(row.track));

    const AdlibDriver& driver = sound.getDriver();
    // Tick by tick, so that each tick's tempo is told after its notes.
    for (std::uint32_t tick = 0; driver.sampleTime < end && sound.isPlaying(); ++tick) {
        if (tick % ticksBetweenCancelChecks == 0 && cancel && cancel()) {
            notes.interrupted = true;
            break;
        }
        const std::uint32_t next = std::min(tickFrame(tick + 1), end);
        if (next > driver.sampleTime)
            sound.advance(static_cast<int>(next - driver.sampleTime));
        if (driver.sampleTime == tickFrame(tick + 1))
            tracker.tickEnded(tick, songTempo(driver));
    }
    notes.sheet.length = tracker.finish(driver.sampleTime);
    notes.sheet.instruments = tracker.instruments();
    // A loop cut short by the time limit is no loop.
    if (notes.plan.loops() && !notes.interrupted && driver.sampleTime == notes.plan.shape.loopEnd)
        notes.sheet.loop = NoteSheet::Loop{ticksOf(notes.plan.shape.loopStart), ticksOf(notes.plan.shape.loopEnd)};

    for (const int number : notes.sheet.instruments) {
        InstrumentBank::Instrument instrument{number, {}};
        if (const std::uint8_t* record = driver.instrumentRecord(number))
            std::copy(record, record + instrument.record.size(), instrument.record.begin());
        notes.instruments.push_back(instrument);
    }
    return notes;
}
