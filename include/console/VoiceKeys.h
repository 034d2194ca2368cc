#pragma once

#include "kestplay/Voices.hpp"

#include <string_view>

// Which voices the listener has muted with the keys, during real-time playback: `1` to `9`
// mute and unmute the melodic voices, `k` (kick), `r` (snare), `t` (tom-tom), `c` (cymbal)
// and `x` (hi-hat) the drums, `0` unmutes all; `s` and then a voice's key solos that voice
// (or, when it is the one soloed already, unmutes all). `v` shows and hides the live view.
// Other keys mean nothing here (they are the playback's own: decodeKeys).
class VoiceKeys {
public:
    // Takes what the terminal sent; true when a key changed the mutes or the view.
    bool take(std::string_view input);

    kestplay::VoiceSet muted() const { return mutedVoices; }
    void mute(kestplay::VoiceSet voices) { mutedVoices = voices; }
    bool viewShown() const { return view; }
    void showView(bool shown) { view = shown; }
    // A solo is asked for and waits for its voice's key.
    bool soloPending() const { return soloNext; }

    // The voice a key stands for, if any.
    static int voiceOfKey(char key);

private:
    bool takeKey(char key);

    kestplay::VoiceSet mutedVoices;
    bool soloNext = false;
    bool view = false;
};
