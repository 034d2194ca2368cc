#pragma once

#include "music/MusicTracks.h"

// The player interface: plays the music for a situation of the game.
class MusicPlayer {
public:
    // Starts with music on or off and at `musicVolume` (the mixer's scale, 0 to 128), as
    // the caller's settings say.
    MusicPlayer(bool musicOn, int musicVolume);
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
