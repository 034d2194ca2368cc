#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The chip's voices as a listener hears them: the nine melodic channels and, in rhythm
// mode, the five drums that take the place of channels 7 to 9. Numbered 0 to 13: the
// melodic voices by their channel (0 is voice "1"), the drums after them. A set of voices
// is a mask of those numbers, bit v for voice v: bits 0-8 the melodic voices 1-9, bits
// 9-13 the bass drum, snare, tom-tom, cymbal and hi-hat (the C API's `heard`).
namespace kestplay {

namespace voice {

inline constexpr int melodicCount = 9;
inline constexpr int drumCount = 5;
inline constexpr int count = melodicCount + drumCount;

enum Drum : int { bassDrum = 0, snare, tomTom, cymbal, hiHat };

constexpr int ofDrum(int drum) {
    return melodicCount + drum;
}
constexpr bool isDrum(int voice) {
    return voice >= melodicCount;
}

namespace detail {

inline constexpr std::array<std::string_view, count> names{
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "bass drum", "snare", "tom-tom", "cymbal", "hi-hat"};
inline constexpr std::array<std::string_view, drumCount> shortDrumNames{"bd", "sd", "tt", "cy", "hh"};

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace detail

// "1" to "9" for the melodic voices (as `list` numbers things, from 1), the drums by name;
// empty for a number that is no voice.
constexpr std::string_view name(int voice) {
    return voice >= 0 && voice < count ? detail::names[static_cast<std::size_t>(voice)] : std::string_view{};
}

// A voice by its name, or for the drums also by the short names "bd", "sd", "tt", "cy" and
// "hh", in any letter case.
constexpr std::optional<int> byName(std::string_view text) {
    for (int voice = 0; voice < count; ++voice)
        if (detail::sameName(text, detail::names[static_cast<std::size_t>(voice)]))
            return voice;
    for (int drum = 0; drum < drumCount; ++drum)
        if (detail::sameName(text, detail::shortDrumNames[static_cast<std::size_t>(drum)]))
            return ofDrum(drum);
    return std::nullopt;
}

// "C4", "A#3": the name of a MIDI note number with its octave (60 is C4), limited to 0-127.
inline std::string noteName(int midiNote) {
    static constexpr std::array<const char*, 12> semitones{"C", "C#", "D", "D#", "E", "F",
                                                           "F#", "G", "G#", "A", "A#", "B"};
    const int note = midiNote < 0 ? 0 : midiNote > 127 ? 127 : midiNote;
    return std::string(semitones[static_cast<std::size_t>(note % 12)]) + std::to_string(note / 12 - 1);
}

} // namespace voice

// A set of voices, one bit each, as above.
class VoiceSet {
public:
    constexpr VoiceSet() = default;
    static constexpr VoiceSet all() { return VoiceSet((1u << voice::count) - 1); }
    static constexpr VoiceSet of(int voice) { return VoiceSet(1u << voice); }
    static constexpr VoiceSet ofMask(std::uint32_t mask) { return VoiceSet(mask & all().bits); }

    constexpr bool has(int voice) const { return (bits >> voice) & 1u; }
    constexpr void add(int voice) { bits = static_cast<std::uint16_t>(bits | 1u << voice); }
    constexpr void remove(int voice) { bits = static_cast<std::uint16_t>(bits & ~(1u << voice)); }
    constexpr void toggle(int voice) { bits = static_cast<std::uint16_t>(bits ^ 1u << voice); }
    constexpr bool empty() const { return bits == 0; }
    constexpr int size() const { return std::popcount(bits); }
    constexpr VoiceSet complement() const { return VoiceSet(~std::uint32_t{bits} & all().bits); }
    constexpr std::uint16_t mask() const { return bits; }
    constexpr bool operator==(const VoiceSet&) const = default;

    // "1, 2, snare": the voices in their order.
    std::string describe() const {
        std::string text;
        for (int v = 0; v < voice::count; ++v) {
            if (!has(v))
                continue;
            if (!text.empty())
                text += ", ";
            text += voice::name(v);
        }
        return text;
    }

private:
    constexpr explicit VoiceSet(std::uint32_t bits) : bits(static_cast<std::uint16_t>(bits)) {}
    std::uint16_t bits = 0;
};

// What the live view shows of one voice at a moment: what the registers the driver wrote
// say of it, and how loud it was.
struct VoiceLook {
    static constexpr int none = -1;

    bool present = false;   // the voice exists now: voices 7 to 9 outside rhythm mode, the drums in it
    bool keyed = false;
    int key = none;         // MIDI key of a melodic voice's pitch
    int instrument = none;  // the song's number of the instrument it was set up with last
    double level = 0;       // the voice's output, 0 (nothing) to 1 (its full scale), as a peak
};

using VoiceLooks = std::array<VoiceLook, voice::count>;

} // namespace kestplay
