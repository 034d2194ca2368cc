/*
 * Names the chip's voices, nine channels followed by five drums, and turns frequency settings and
 * MIDI note numbers into pitches and note names for display or lookup.
 */
#include "FileClasses/adl/OplVoices.h"

#include "misc/string_util.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace oplvoice {

namespace {

constexpr std::array<std::string_view, count> names{
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "bass drum", "snare", "tom-tom", "cymbal", "hi-hat"};
constexpr std::array<std::string_view, drumCount> shortDrumNames{"bd", "sd", "tt", "cy", "hh"};

// The chip's clock over 72: the rate at which it computes its samples and steps its phases.
constexpr double nativeRate = 3579545.0 / 72.0;

} // namespace

// An index out of range gives an empty view.
std::string_view name(int voice) {
    return voice >= 0 && voice < count ? names[voice] : std::string_view{};
}

// Full names are tried first, then the short drum names, so "BD" and "Bass Drum" find the same
// voice.
std::optional<int> byName(std::string_view text) {
    for (int voice = 0; voice < count; ++voice)
        if (equalsIgnoringCase(text, names[voice]))
            return voice;
    for (int drum = 0; drum < drumCount; ++drum)
        if (equalsIgnoringCase(text, shortDrumNames[drum]))
            return ofDrum(drum);
    return std::nullopt;
}

std::string VoiceSet::describe() const {
    std::string text;
    for (int voice = 0; voice < count; ++voice) {
        if (!has(voice))
            continue;
        if (!text.empty())
            text += ", ";
        text += name(voice);
    }
    return text;
}

double midiPitch(unsigned fnum, unsigned block) {
    if (fnum == 0)
        return 0.0;
    // At multiplier 1 the phase steps by (fnum << block) / 2 each sample, of a cycle of 2^19.
    const double hertz = fnum * nativeRate / static_cast<double>(1u << (20 - std::min(block, 7u)));
    // An fnum of 580 in block 4 gives about 440 Hz, hence pitch 69.
    return std::clamp(69.0 + 12.0 * std::log2(hertz / 440.0), 0.0, 127.0);
}

std::string noteName(int midiNote) {
    static constexpr std::array<const char*, 12> semitones{"C", "C#", "D", "D#", "E", "F",
                                                           "F#", "G", "G#", "A", "A#", "B"};
    const int note = std::clamp(midiNote, 0, 127);
    // Note 69 has remainder 9 and octave 5 - 1, so "A4"; note 0 is "C-1".
    return std::string(semitones[note % 12]) + std::to_string(note / 12 - 1);
}

} // namespace oplvoice
