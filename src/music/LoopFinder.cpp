#include "music/LoopFinder.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SilentOpl.h"
#include "FileClasses/adl/SoundAdlibPC.h"

#include <unordered_map>

SongShape findSongShape(SDL_RWops* stream, int track, int frequency, std::uint32_t maxFrames) {
    // The driver's writes decide the song's shape; nothing needs to sound.
    SoundAdlibPC sound(stream, frequency, std::make_unique<SilentOpl>());
    sound.setVolume(MIX_MAX_VOLUME);
    sound.playTrack(static_cast<std::uint8_t>(track));
    const AdlibDriver& driver = sound.getDriver();

    // State after each tick -> the frame at which the next tick runs. The state before the
    // first tick counts too: a song may come back to its very beginning.
    std::unordered_map<std::uint64_t, std::uint32_t> seen;
    seen.emplace(driver.musicalStateHash(), 0);

    Uint8 scratch[4 * 1024];
    SongShape shape;
    while (driver.sampleTime < maxFrames) {
        // One frame runs the tick that is due; the rest of the tick's frames lead up to
        // the next one.
        SoundAdlibPC::callback(&sound, scratch, 4);
        while (driver.samplesTillTick > 0) {
            const int frames = std::min(driver.samplesTillTick, static_cast<std::int32_t>(sizeof scratch / 4));
            SoundAdlibPC::callback(&sound, scratch, 4 * frames);
        }
        if (!sound.isPlaying()) {
            shape.kind = SongShape::Kind::Ends;
            shape.end = driver.sampleTime;
            return shape;
        }
        const auto [earlier, isNew] = seen.emplace(driver.musicalStateHash(), driver.sampleTime);
        if (!isNew) {
            shape.kind = SongShape::Kind::Loops;
            shape.loopStart = earlier->second;
            shape.loopEnd = driver.sampleTime;
            return shape;
        }
    }
    shape.end = maxFrames;
    return shape;
}
