#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The chip's voices as a listener hears them: the nine melodic channels and, in rhythm
// mode, the five drums that take the place of channels 7 to 9. Numbered 0 to 13: the
// melodic voices by their channel, the drums after them.
namespace oplvoice {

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

// "1" to "9" for the melodic voices (as `list` numbers things, from 1), the drums by name.
std::string_view name(int voice);
// A voice by its name, or for the drums also by the short names "bd", "sd", "tt", "cy" and
// "hh", in any letter case.
std::optional<int> byName(std::string_view text);

// The drum's bit in register 0xBD (bass drum 0x10 down to hi-hat 0x01).
inline constexpr std::array<std::uint8_t, drumCount> drumKeyBit{0x10, 0x08, 0x04, 0x02, 0x01};
// The channel whose operators the drum sounds with, and the slot (the offset of registers
// 0x20 to 0xE0) of the operator it is heard through: the bass drum is channel 6 with both
// its operators, heard through the carrier; the hi-hat and the snare are channel 7's
// modulator and carrier, the tom-tom and the cymbal channel 8's.
inline constexpr std::array<int, drumCount> drumChannel{6, 7, 8, 8, 7};
inline constexpr std::array<std::uint8_t, drumCount> drumSlot{0x13, 0x14, 0x12, 0x15, 0x11};

// The operator slots of channel `channel`'s modulator; its carrier is 3 slots further.
inline constexpr std::array<std::uint8_t, melodicCount> modulatorSlot{0x00, 0x01, 0x02, 0x08, 0x09,
                                                                       0x0A, 0x10, 0x11, 0x12};

// A set of voices, one bit each.
class VoiceSet {
public:
    constexpr VoiceSet() = default;
    static constexpr VoiceSet all() { return VoiceSet((1u << oplvoice::count) - 1); }
    static constexpr VoiceSet of(int voice) { return VoiceSet(1u << voice); }
    static constexpr VoiceSet ofMask(std::uint16_t mask) { return VoiceSet(mask & all().bits); }

    constexpr bool has(int voice) const { return (bits >> voice) & 1u; }
    constexpr void add(int voice) { bits |= 1u << voice; }
    constexpr void remove(int voice) { bits &= ~(1u << voice); }
    constexpr void toggle(int voice) { bits ^= 1u << voice; }
    constexpr bool empty() const { return bits == 0; }
    constexpr int size() const { return std::popcount(bits); }
    constexpr VoiceSet complement() const { return VoiceSet(~bits & all().bits); }
    constexpr std::uint16_t mask() const { return bits; }
    constexpr bool operator==(const VoiceSet&) const = default;

    // "1, 2, snare": the voices in their order.
    std::string describe() const;

private:
    constexpr explicit VoiceSet(std::uint32_t bits) : bits(static_cast<std::uint16_t>(bits)) {}
    std::uint16_t bits = 0;
};

// The pitch a channel sounds with F-number `fnum` and block `block`, in MIDI note numbers
// (69 is A4 at 440 Hz), fractions for what lies between the semitones; limited to MIDI's
// range 0 to 127 (F-number 0 stands still and gives 0).
double midiPitch(unsigned fnum, unsigned block);
// "C4", "A#3": the name of a MIDI note number with its octave (60 is C4).
std::string noteName(int midiNote);

} // namespace oplvoice
