#include "music/MusicPlayer.h"

#include "settings.h"

#include <SDL_mixer.h>

MusicPlayer::MusicPlayer()
    : musicOn(settings.audio.playMusic), musicVolume(settings.audio.musicVolume) {
    Mix_VolumeMusic(musicVolume);
}

void MusicPlayer::setMusicVolume(int volume) {
    if (static_cast<unsigned>(volume) <= MIX_MAX_VOLUME)
        musicVolume = volume;
}
