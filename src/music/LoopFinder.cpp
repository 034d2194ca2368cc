#include "music/LoopFinder.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SilentOpl.h"
#include "FileClasses/adl/SoundAdlibPC.h"

#include <algorithm>
#include <cstdint>

namespace {

// Ticks between two questions to the cancel predicate: a few milliseconds of work.
constexpr std::uint64_t cancelInterval = 512;

// What the search compares of the driver after a tick. The beat clock runs on in every
// tick, but only `waitbeat` reads it: a song that does not read it between two ticks
// repeats from there whatever the clock says (`top: rest 1 / jump top` repeats, although
// its clock takes hours to come round).
struct DriverState {
    std::uint64_t positions = 0;   // a part of `musical`, cheap to work out
    std::uint64_t musical = 0;
    std::uint64_t beat = 0;
    std::uint64_t beatReads = 0;
};

// Whether the passage from `earlier` to `later` repeats for ever: everything that decides
// what comes next is as it was, and the beat clock either is too or was not read in
// between (so the passage reads none of it, nor will its repeats).
bool repeats(const DriverState& earlier, const DriverState& later) {
    return earlier.musical == later.musical && (earlier.beat == later.beat || earlier.beatReads == later.beatReads);
}

// One silent run of the track, a tick at a time. State k is the driver's state after k
// ticks, when frame(k) = floor(k * frequency / 72) frames have been rendered; state 0 is
// the one before the first tick (a song may come back to its very beginning).
class SongRun {
public:
    SongRun(const AdlFile& music, int track, int frequency) : sound(music, frequency, std::make_unique<SilentOpl>()) {
        // The driver's writes decide the song's shape; nothing needs to sound or be said.
        sound.getWarnings().silence();
        sound.playTrack(static_cast<std::uint8_t>(track));
    }

    void step() {
        // One frame runs the tick that is due; the rest of the tick's frames lead up to
        // the next one.
        sound.advance(1);
        sound.advance(sound.getDriver().samplesTillTick);
        ++ticks;
    }

    DriverState state() const {
        const AdlibDriver& driver = sound.getDriver();
        return {driver.programPositionHash(), driver.musicalStateHash(), driver.beatStateHash(), driver.beatReads()};
    }
    // Whether the passage from `earlier` to now repeats for ever. Most ticks differ already
    // in where the channels stand: the whole state is hashed only when they do not.
    bool repeatsFrom(const DriverState& earlier) const {
        return earlier.positions == sound.getDriver().programPositionHash() && repeats(earlier, state());
    }
    bool repeatsFrom(const SongRun& earlier) const {
        return earlier.sound.getDriver().programPositionHash() == sound.getDriver().programPositionHash() &&
               repeats(earlier.state(), state());
    }
    bool playing() const { return sound.isPlaying(); }
    std::uint32_t frame() const { return sound.getDriver().sampleTime; }
    std::uint64_t tick() const { return ticks; }

private:
    SoundAdlibPC sound;
    std::uint64_t ticks = 0;
};

struct Cycle {
    std::uint64_t start = 0;  // first tick of the loop
    std::uint64_t length = 0; // ticks per pass
    // The frames of the loop's first tick and of the first tick after its pass: a burst of
    // writes longer than its tick holds the next tick back (WriteTimeline.h), so ticks lie
    // on the frames the driver's run reached.
    std::uint32_t startFrame = 0;
    std::uint32_t endFrame = 0;
};

class Search {
public:
    Search(const AdlFile& music, int track, int frequency, std::uint32_t maxFrames,
           const std::function<bool()>& cancel)
        : music(music), track(track), frequency(frequency), maxFrames(maxFrames), cancel(cancel),
          maxTicks(std::uint64_t{maxFrames} * AdlibDriver::ticksPerSecond / static_cast<std::uint64_t>(frequency)) {}

    SongShape run() {
        SongShape shape;
        shape.end = maxFrames;
        Cycle cycle;
        if (!findCycleLength(shape, cycle) || !findCycleStart(shape, cycle))
            return shape;
        if (cycle.start + cycle.length > maxTicks || cycle.endFrame > maxFrames)
            return shape;
        shape.kind = SongShape::Kind::Loops;
        shape.loopStart = cycle.startFrame;
        shape.loopEnd = cycle.endFrame;
        return shape;
    }

private:
    // Steps `run` once; false when the search is over without a cycle: the song ended
    // (within the bound: Ends) or the search was called off.
    bool advance(SongRun& run, SongShape& shape) {
        run.step();
        if (!run.playing()) {
            if (run.tick() <= maxTicks) {
                shape.kind = SongShape::Kind::Ends;
                shape.end = run.frame();
            }
            return false;
        }
        if (run.tick() % cancelInterval == 0 && cancel && cancel()) {
            shape.cancelled = true;
            return false;
        }
        return true;
    }

    // Brent's cycle detection: a remembered state, replaced by the current one whenever the
    // distance to it reaches the next power of two. The first state equal to the remembered
    // one lies exactly one cycle length behind it. Memory stays constant however long the
    // search runs.
    //
    // A cycle that closes within the bound (start + length <= maxTicks) is seen by the time
    // the run reaches tick 3 * maxTicks + 2; after that the song counts as unbounded.
    bool findCycleLength(SongShape& shape, Cycle& cycle) {
        SongRun run(music, track, frequency);
        DriverState remembered = run.state();
        std::uint64_t power = 1;
        std::uint64_t length = 0;
        const std::uint64_t lastTick = 3 * maxTicks + 2;
        do {
            if (length == power) {
                remembered = run.state();
                power *= 2;
                length = 0;
            }
            if (run.tick() >= lastTick || !advance(run, shape))
                return false;
            ++length;
        } while (!run.repeatsFrom(remembered));
        cycle.length = length;
        return true;
    }

    // Two runs a cycle length apart meet at the cycle's first tick. The runs are the same,
    // so the beat reads of the one ahead since the tick of the one behind are the
    // difference of their counts.
    bool findCycleStart(SongShape& shape, Cycle& cycle) {
        SongRun behind(music, track, frequency);
        SongRun ahead(music, track, frequency);
        for (std::uint64_t i = 0; i < cycle.length; ++i)
            if (!advance(ahead, shape))
                return false;
        while (!ahead.repeatsFrom(behind)) {
            if (!advance(behind, shape) || !advance(ahead, shape))
                return false;
        }
        cycle.start = behind.tick();
        cycle.startFrame = behind.frame();
        cycle.endFrame = ahead.frame();
        return true;
    }

    const AdlFile& music;
    int track;
    int frequency;
    std::uint32_t maxFrames;
    const std::function<bool()>& cancel;
    std::uint64_t maxTicks;
};

} // namespace

SongShape findSongShape(const AdlFile& music, int track, int frequency, std::uint32_t maxFrames,
                        const std::function<bool()>& cancel) {
    return Search(music, track, frequency, maxFrames, cancel).run();
}
