#pragma once

#include "MusicTracks.h"

// The player interface: plays the music for a situation of the game.
class MusicPlayer {
public:
    MusicPlayer();
    virtual ~MusicPlayer() = default;

    virtual void changeMusic(MUSICTYPE musicType) = 0;
    virtual void toggleSound() = 0;
    virtual void setMusic(bool value) = 0;
    virtual bool isMusicPlaying() = 0;

    // Accepts 0 to 128, the mixer's volume scale; other values are ignored.
    virtual void setMusicVolume(int volume);

    bool isMusicOn() const { return musicOn; }
    int getMusicVolume() const { return musicVolume; }
    MUSICTYPE getCurrentMusicType() const { return currentMusicType; }

protected:
    bool musicOn;
    int musicVolume;
    MUSICTYPE currentMusicType = MUSIC_RANDOM;
};
