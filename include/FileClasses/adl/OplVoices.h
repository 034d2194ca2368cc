#pragma once

#include "kestplay/Voices.hpp"

#include <array>
#include <cstdint>

// The chip's voices as a listener hears them, numbered as the public API numbers them
// (kestplay/Voices.hpp), and where the chip keeps them.
namespace oplvoice {

using kestplay::VoiceSet;
using kestplay::voice::byName;
using kestplay::voice::count;
using kestplay::voice::Drum;
using kestplay::voice::drumCount;
using kestplay::voice::isDrum;
using kestplay::voice::melodicCount;
using kestplay::voice::name;
using kestplay::voice::noteName;
using kestplay::voice::ofDrum;
using enum kestplay::voice::Drum;

// Where the chip keeps the voices, as the emulator's register map has it (opl/OplGlossary.h).
// The drum's bit in register 0xBD (bass drum 0x10 down to hi-hat 0x01).
extern const std::array<std::uint8_t, drumCount> drumKeyBit;
// The channel whose operators the drum sounds with, and the slot (the offset of registers
// 0x20 to 0xE0) of the operator it is heard through: the bass drum is channel 6 with both
// its operators, heard through the carrier; the hi-hat and the snare are channel 7's
// modulator and carrier, the tom-tom and the cymbal channel 8's.
extern const std::array<int, drumCount> drumChannel;
extern const std::array<std::uint8_t, drumCount> drumSlot;
// The operator slots of channel `channel`'s modulator; its carrier is 3 slots further.
extern const std::array<std::uint8_t, melodicCount> modulatorSlot;

// The pitch a channel sounds with F-number `fnum` and block `block`, in MIDI note numbers
// (69 is A4 at 440 Hz), fractions for what lies between the semitones; limited to MIDI's
// range 0 to 127 (F-number 0 stands still and gives 0).
double midiPitch(unsigned fnum, unsigned block);

} // namespace oplvoice
