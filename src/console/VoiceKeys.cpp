/*
 * Turns typed keys into a set of muted voices and a switch for the voice view. Input is split into
 * keys, and each single-byte key is tried as a voice first, then as a command. A pressed 's' is
 * remembered in soloNext, so the voice key may come in a later call.
 */
#include "console/VoiceKeys.h"

#include "console/Keys.h"

#include <cctype>

namespace {

constexpr int noVoice = -1;

} // namespace

int VoiceKeys::voiceOfKey(char key) {
    if (key >= '1' && key <= '9')
        return key - '1';
    switch (std::tolower(static_cast<unsigned char>(key))) {
    case 'k':
        return kestplay::voice::ofDrum(kestplay::voice::bassDrum);
    case 'r':
        return kestplay::voice::ofDrum(kestplay::voice::snare);
    case 't':
        return kestplay::voice::ofDrum(kestplay::voice::tomTom);
    case 'c':
        return kestplay::voice::ofDrum(kestplay::voice::cymbal);
    case 'x': // as hi-hats are written in drum parts
        return kestplay::voice::ofDrum(kestplay::voice::hiHat);
    default:
        return noVoice;
    }
}

bool VoiceKeys::take(std::string_view input) {
    // takeKey stands left of the ||, so it runs even when an earlier key has already changed
    // something.
    bool changed = false;
    for (const std::string_view key : splitKeys(input))
        if (key.size() == 1)
            changed = takeKey(key[0]) || changed;
        else
            soloNext = false;
    return changed;
}

bool VoiceKeys::takeKey(char key) {
    const bool solo = soloNext;
    soloNext = false;
    const int voice = voiceOfKey(key);
    if (voice != noVoice) {
        // Soloing the voice that already sounds alone unmutes all of them.
        const kestplay::VoiceSet alone = kestplay::VoiceSet::of(voice).complement();
        if (!solo)
            mutedVoices.toggle(voice);
        else
            mutedVoices = mutedVoices == alone ? kestplay::VoiceSet() : alone;
        return true;
    }
    switch (std::tolower(static_cast<unsigned char>(key))) {
    case '0':
        mutedVoices = {};
        return true;
    case 's':
        // A second 's' in a row takes the solo back.
        soloNext = !solo;
        return true;
    case 'v':
        view = !view;
        return true;
    default:
        return false;
    }
}
