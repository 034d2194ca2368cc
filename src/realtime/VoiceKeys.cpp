/*
 * Turns typed keys into a set of muted voices and a switch for the view. take() splits the input
 * and passes single-character keys to takeKey(), which tries them as voices first and as commands
 * second. A pressed 's' is remembered in `soloNext`, so it also reaches a key arriving in a later
 * call.
 */
#include "realtime/VoiceKeys.h"

#include "realtime/Keys.h"

#include <cctype>

namespace {

constexpr int noVoice = -1;

} // namespace

int VoiceKeys::voiceOfKey(char key) {
    if (key >= '1' && key <= '9')
        return key - '1';
    switch (std::tolower(static_cast<unsigned char>(key))) {
    case 'k':
        return oplvoice::ofDrum(oplvoice::bassDrum);
    case 'r':
        return oplvoice::ofDrum(oplvoice::snare);
    case 't':
        return oplvoice::ofDrum(oplvoice::tomTom);
    case 'c':
        return oplvoice::ofDrum(oplvoice::cymbal);
    case 'x': // as hi-hats are written in drum parts
        return oplvoice::ofDrum(oplvoice::hiHat);
    default:
        return noVoice;
    }
}

bool VoiceKeys::take(std::string_view input) {
    bool changed = false;
    for (const std::string_view key : splitKeys(input))
        if (key.size() == 1)
            changed = takeKey(key[0]) || changed;
        else
            soloNext = false;
    return changed;
}

bool VoiceKeys::takeKey(char key) {
    // The solo prefix lasts for one key: it is cleared before the key is judged, so an unrelated
    // key cancels it.
    const bool solo = soloNext;
    soloNext = false;
    const int voice = voiceOfKey(key);
    if (voice != noVoice) {
        // 's' then '3' mutes every voice but number 2; the same again unmutes all.
        const oplvoice::VoiceSet alone = oplvoice::VoiceSet::of(voice).complement();
        if (!solo)
            mutedVoices.toggle(voice);
        else
            mutedVoices = mutedVoices == alone ? oplvoice::VoiceSet() : alone;
        return true;
    }
    switch (std::tolower(static_cast<unsigned char>(key))) {
    case '0':
        mutedVoices = {};
        return true;
    case 's':
        // A second 's' in a row takes the prefix back.
        soloNext = !solo;
        return true;
    case 'v':
        view = !view;
        return true;
    default:
        return false;
    }
}
