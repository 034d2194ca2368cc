#pragma once

#include "FileClasses/adl/AdlibLogger.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "music/MusicPlayer.h"

#include <memory>
#include <string>

// Plays tracks of ADL files, in real time through the mixer's music hook or offline on
// the calling thread. The logger belongs to the caller.
class ADLPlayer final : public MusicPlayer {
public:
    ADLPlayer() = default;
    ~ADLPlayer() override;

    void changeMusic(MUSICTYPE musicType) override;
    void toggleSound() override;
    void setMusic(bool value) override;
    bool isMusicPlaying() override;
    void setMusicVolume(int volume) override;

    // Opens `filename` through the file manager and starts `track` of it. Offline, renders
    // the whole song before returning (needing no audio device: without an open mixer it
    // renders at 44100 Hz). Raises io_error when the file is found nowhere.
    void changeMusicTrack(MUSICTYPE musicType, const std::string& filename, int track, bool offline);

    void setAdlibLogger(AdlibLogger* logger);

    // The sound file of the current track, or null.
    SoundAdlibPC* getSoundFile() { return soundAdlibPC.get(); }

private:
    void dropSoundFile();

    std::unique_ptr<SoundAdlibPC> soundAdlibPC;
    AdlibLogger* adlibLogger = nullptr;
};
