/*
 * The constructor hands its volume to SDL_mixer; the setter only stores one.
 */
#include "music/MusicPlayer.h"

#include <SDL_mixer.h>

MusicPlayer::MusicPlayer(bool musicOn, int musicVolume) : musicOn(musicOn), musicVolume(musicVolume) {
    Mix_VolumeMusic(musicVolume);
}

void MusicPlayer::setMusicVolume(int volume) {
    // Cast to unsigned, a negative volume is too large and is ignored.
    if (static_cast<unsigned>(volume) <= MIX_MAX_VOLUME)
        musicVolume = volume;
}
