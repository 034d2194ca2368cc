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
constexpr std::uint32_t step = 1024;

// Where the notes end: where the recording does, or where a song that ends has stopped.
std::uint32_t notesEnd(const RenderPlan& plan) {
    return plan.ending == RenderPlan::Ending::Ends ? plan.songEnd : plan.recordingEnd;
}

std::uint32_t ticksOf(std::uint32_t frames) {
    return static_cast<std::uint32_t>((std::uint64_t{frames} * NoteSheet::ticksPerSecond + frequency / 2) / frequency);
}

} // namespace

TrackNotes collectTrackNotes(const MusicTrackEntry& row, const AdlFile& music, const RenderOptions& options,
                             const std::function<bool()>& cancel) {
    TrackNotes notes;
    notes.plan = planRender(OfflineRender::findShape(row, music, options, cancel), options, frequency);
    const std::uint32_t end = notes.plan.shape.cancelled ? 0 : notesEnd(notes.plan);

    auto capturing = std::make_unique<CapturingOpl>(std::make_unique<SilentOpl>());
    CapturingOpl& chip = *capturing;
    NoteTracker tracker(frequency); // outlives the sound file, whose driver points at it
    SoundAdlibPC sound(music, frequency, std::move(capturing));
    for (const CapturingOpl::Write& write : chip.takeCaptured())
        tracker.logOPL(0, write.reg, write.val);
    tracker.setEnd(end);
    sound.setLogger(&tracker);
    sound.playTrack(static_cast<std::uint8_t>(row.track));

    const AdlibDriver& driver = sound.getDriver();
    while (driver.sampleTime < end && sound.isPlaying()) {
        if (cancel && cancel()) {
            notes.interrupted = true;
            break;
        }
        const std::uint32_t frames = std::min(step, end - driver.sampleTime);
        sound.advance(static_cast<int>(frames));
    }
    notes.sheet = tracker.finish(driver.sampleTime);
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
