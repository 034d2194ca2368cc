/*
 * Opens SDL_mixer for 16-bit stereo at the requested rate, and keeps SDL's error text when a step
 * fails.
 */
#include "realtime/AudioDevice.h"

#include "realtime/StandardErrorHold.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace {

constexpr int mixerChunkFrames = 4096;

} // namespace

AudioDevice::AudioDevice(int rate) {
    StandardErrorHold hold;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return;
    }
    open = Mix_OpenAudioDevice(rate, AUDIO_S16LSB, 2, mixerChunkFrames, nullptr, 0) == 0;
    if (!open)
        error = SDL_GetError();
    hold.release(!open);
}

void AudioDevice::close() {
    if (open)
        Mix_CloseAudio();
    // Cleared so that a second call does not close the mixer again.
    open = false;
}
