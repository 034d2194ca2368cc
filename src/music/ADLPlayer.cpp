/*
 * Plays AdLib tracks, either live through SDL_mixer's music hook or offline in a loop that hands
 * the samples to a sink. A request by situation picks a row of the track table, one by file name
 * loads the file, and both end in the last changeMusicTrack(), which builds the sound object and
 * starts it. The hook holds a bare pointer to that object, so it has to be removed before the
 * object goes. With the music off, a request only records its type.
 */
#include "music/ADLPlayer.h"

#include "music/MusicFile.h"

#include "FileClasses/FileManager.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "misc/exceptions.h"
#include "misc/random.h"

#include <SDL.h>
#include <fmt/format.h>
#include <SDL_mixer.h>

#include <algorithm>

namespace {

// Has to be a multiple of 4, the bytes of one stereo frame of 16-bit samples: 256 bytes are 64
// frames.
constexpr int offlineChunkBytes = 256;

bool mixerIsOpen() {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

// The row of the track table that serves a situation; `r` picks among several.
const MusicTrackEntry& chooseTrack(MUSICTYPE musicType, int r) {
    // `r` becomes an index, so it must not be negative. With r = 20 an attack gets row 20 % 6 = 2
    // and peace row 6 + 20 % 9 = 8. The rows from 15 on have to stand in the order of the enum
    // from MUSIC_INTRO.
    switch (musicType) {
    case MUSIC_ATTACK:
        return musicTracks[r % 6];
    case MUSIC_PEACE:
        return musicTracks[6 + r % 9];
    default:
        if (musicType >= MUSIC_INTRO && musicType <= MUSIC_FINALE_S)
            return musicTracks[15 + (musicType - MUSIC_INTRO)];
        return musicTracks[r % 15];
    }
}

} // namespace

ADLPlayer::~ADLPlayer() {
    dropSoundFile();
}

void ADLPlayer::dropSoundFile() {
    // Removing the hook takes the mixer's audio lock: afterwards no callback runs.
    Mix_HookMusic(nullptr, nullptr);
    soundAdlibPC.reset();
}

void ADLPlayer::changeMusic(MUSICTYPE musicType) {
    // Asking again for the situation being played lets its track run on instead of starting
    // another.
    if (musicType == currentMusicType && soundAdlibPC && soundAdlibPC->isPlaying())
        return;
    const MusicTrackEntry& entry = chooseTrack(musicType, getRandomInt());
    changeMusicTrack(musicType, entry.filename, entry.track, false);
}

void ADLPlayer::toggleSound() {
    if (musicOn) {
        setMusic(false);
        return;
    }
    musicOn = true;
    currentMusicType = MUSIC_RANDOM;
    changeMusic(MUSIC_PEACE);
}

void ADLPlayer::setMusic(bool value) {
    musicOn = value;
    if (musicOn)
        changeMusic(MUSIC_RANDOM);
    else
        dropSoundFile();
}

bool ADLPlayer::isMusicPlaying() {
    return soundAdlibPC && soundAdlibPC->isPlaying();
}

void ADLPlayer::setMusicVolume(int volume) {
    MusicPlayer::setMusicVolume(volume);
    if (musicOn && soundAdlibPC)
        soundAdlibPC->setVolume(volume);
}

void ADLPlayer::setAdlibLogger(AdlibLogger* logger) {
    adlibLogger = logger;
    if (soundAdlibPC)
        soundAdlibPC->setLogger(logger);
}

std::shared_ptr<const AdlFile> ADLPlayer::loadMusic(FileManager& files, const std::string& filename,
                                                    const kestplay::MessageHandler& messages) {
    return loadMusicFile(files, filename, messages);
}

void ADLPlayer::changeMusicTrack(MUSICTYPE musicType, const std::string& filename, int track, bool offline,
                                 OfflineSink* sink) {
    currentMusicType = musicType;
    if (!musicOn || filename.empty())
        return;
    // Dropped before loading, so a file that fails to load leaves silence, not the old track.
    dropSoundFile();
    if (files == nullptr)
        THROW(io_error, "Cannot find '%s'!", filename);
    const auto music = loadMusic(*files, filename, messages);
    changeMusicTrack(musicType, *music, filename, track, offline, sink);
}

void ADLPlayer::changeMusicTrack(MUSICTYPE musicType, const AdlFile& music, const std::string& filename, int track,
                                 bool offline, OfflineSink* sink) {
    currentMusicType = musicType;
    if (!musicOn)
        return;

    // Needed for callers that come here directly: the assignment below would otherwise free an
    // object the mixer may still call.
    dropSoundFile();

    if (offline && !mixerIsOpen())
        soundAdlibPC = std::make_unique<SoundAdlibPC>(music, SoundAdlibPC::defaultFrequency);
    else
        soundAdlibPC = std::make_unique<SoundAdlibPC>(music);
    soundAdlibPC->setLogger(adlibLogger);
    soundAdlibPC->setVolume(musicVolume);
    soundAdlibPC->playTrack(static_cast<std::uint8_t>(track));

    // Hooked last: the audio thread may call at once, so logger, volume and track are set before.
    if (!offline)
        Mix_HookMusic(SoundAdlibPC::callback, soundAdlibPC.get());

    if (messages)
        messages(kestplay::Message{kestplay::MessageKind::Notice, fmt::format("Now playing {}!", filename)});

    if (offline)
        renderOffline(sink);
}

void ADLPlayer::renderOffline(OfflineSink* sink) {
    constexpr std::uint32_t chunkFrames = offlineChunkBytes / 4;
    std::int16_t buffer[2 * chunkFrames];
    SoundAdlibPC* sound = soundAdlibPC.get();
    while (sound->isPlaying()) {
        std::uint32_t frames = chunkFrames;
        if (sink != nullptr) {
            // The sink may ask for fewer frames or, with 0, stop the run; a wish for more than the
            // buffer holds is cut down.
            frames = std::min(sink->framesWanted(sound->getDriver().sampleTime, chunkFrames), chunkFrames);
            if (frames == 0)
                break;
        }
        SoundAdlibPC::callback(sound, reinterpret_cast<Uint8*>(buffer), static_cast<int>(4 * frames));
        if (sink != nullptr)
            sink->rendered(buffer, frames);
    }
}
