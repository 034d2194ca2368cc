#pragma once

#include <cstdint>

// The pitch a melodic voice is heard at: not always its channel's frequency, for each of
// its two operators runs at a multiple of it, and what sounds is what the operators make
// together.
namespace oplvoice {

// The registers of a melodic voice that decide which pitch it is heard at.
struct PitchRegisters {
    std::uint8_t modulatorFlags = 0;   // 0x20 + slot: the multiplier in the low four bits
    std::uint8_t carrierFlags = 0;
    std::uint8_t modulatorLevel = 0;   // 0x40 + slot: key scale level and total level
    std::uint8_t carrierLevel = 0;
    std::uint8_t modulatorAttack = 0;  // 0x60 + slot: the attack rate in the high four bits
    std::uint8_t carrierAttack = 0;
    std::uint8_t modulatorWave = 0;    // 0xE0 + slot
    std::uint8_t carrierWave = 0;
    std::uint8_t connection = 0;       // 0xC0 + channel: bit 0 set, both operators are heard
    bool waveSelect = false;           // 0x01 bit 5: the waveforms other than the sine are on
    unsigned fnum = 0;
    unsigned block = 0;

    bool operator==(const PitchRegisters&) const = default;
};

// The voice's fundamental as a multiple of its channel's frequency (the F-number and block
// at multiplier 1), in halves: 2 is the channel's own pitch, 4 an octave above it, 1 an
// octave below. The fundamental is the lowest partial within 30 dB of the strongest:
// - in FM the carrier's phase follows the modulator's output, which puts partials at the
//   carrier's frequency plus and minus whole multiples of the modulator's, each as strong
//   as the Bessel function of its order at the modulation index the modulator's level
//   gives; a weak or silent modulator leaves the carrier's own frequency;
// - in additive mode both operators sound: the lower one, unless it is too quiet to count.
// The absolute and pulsed sines repeat twice in a cycle: an operator with one sounds, and
// modulates, an octave above its multiplier.
int fundamentalHalves(const PitchRegisters& registers);

// The attenuation of an operator's level register (total level and key scale level) at
// F-number `fnum` and block `block`, in the chip's steps of 0.1875 dB.
unsigned levelAttenuation(std::uint8_t levelRegister, unsigned fnum, unsigned block);

} // namespace oplvoice
