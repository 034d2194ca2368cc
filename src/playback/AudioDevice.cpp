#include "playback/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace {

// Frames the device asks for at a time: a key acts from the next block on, and the card
// holds about two, so that 512 frames at 44100 Hz (12 ms) put what a key does within some
// 25 ms of the key. Rendering a block takes a small fraction of its time.
constexpr int mixerChunkFrames = 512;

} // namespace

AudioDevice::AudioDevice(int rate) {
    // The signals are the program's: SDL installs no handlers of its own (unless the
    // program has said otherwise).
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return;
    }
    open = Mix_OpenAudioDevice(rate, AUDIO_S16LSB, 2, mixerChunkFrames, nullptr, 0) == 0;
    if (!open)
        error = SDL_GetError();
}

void AudioDevice::close() {
    if (open)
        Mix_CloseAudio();
    open = false;
}
