#pragma once

// The chip's registers as they were last written, and the fields they hold. Everything the
// chip does is decided by these fields; synthesis reads them through the accessors or
// through values derived from them when they are written.

#include <cstdint>

namespace opl {

// The five registers of one operator: 0x20, 0x40, 0x60, 0x80 and 0xE0 plus its offset.
struct OperatorRegisters {
    std::uint8_t flags = 0;          // 0x20
    std::uint8_t levels = 0;         // 0x40
    std::uint8_t attackDecay = 0;    // 0x60
    std::uint8_t sustainRelease = 0; // 0x80
    std::uint8_t waveSelect = 0;     // 0xE0

    bool tremolo() const { return (flags & 0x80) != 0; }
    bool vibrato() const { return (flags & 0x40) != 0; }
    // The envelope type: set, the level holds at the sustain level while the key is on.
    bool sustainHold() const { return (flags & 0x20) != 0; }
    bool keyScaleRate() const { return (flags & 0x10) != 0; }
    unsigned multiplier() const { return flags & 0x0Fu; }
    unsigned keyScaleLevel() const { return levels >> 6; }
    unsigned totalLevel() const { return levels & 0x3Fu; }
    unsigned attackRate() const { return attackDecay >> 4; }
    unsigned decayRate() const { return attackDecay & 0x0Fu; }
    unsigned sustainLevel() const { return sustainRelease >> 4; }
    unsigned releaseRate() const { return sustainRelease & 0x0Fu; }
    unsigned waveform() const { return waveSelect & 0x03u; }
};

// The three registers of one channel: 0xA0, 0xB0 and 0xC0 plus its number.
struct ChannelRegisters {
    std::uint8_t frequencyLow = 0;       // 0xA0
    std::uint8_t keyBlockFrequency = 0;  // 0xB0
    std::uint8_t feedbackConnection = 0; // 0xC0

    unsigned fnum() const { return (keyBlockFrequency & 0x03u) << 8 | frequencyLow; }
    unsigned block() const { return (keyBlockFrequency >> 2) & 0x07u; }
    bool keyOn() const { return (keyBlockFrequency & 0x20) != 0; }
    unsigned feedback() const { return (feedbackConnection >> 1) & 0x07u; }
    // Set, both operators are heard; clear, the first modulates the second.
    bool additive() const { return (feedbackConnection & 0x01) != 0; }
};

// The chip-wide registers: 0x01, 0x08 and 0xBD.
struct ChipRegisters {
    std::uint8_t test = 0;        // 0x01
    std::uint8_t keyboardSplit = 0; // 0x08
    std::uint8_t rhythm = 0;      // 0xBD

    bool waveSelectEnable() const { return (test & 0x20) != 0; }
    // Which F-number bit joins the block in the key code: bit 8 when set, else bit 9.
    bool noteSelect() const { return (keyboardSplit & 0x40) != 0; }
    bool tremoloDeep() const { return (rhythm & 0x80) != 0; }
    bool vibratoDeep() const { return (rhythm & 0x40) != 0; }
    bool rhythmMode() const { return (rhythm & 0x20) != 0; }
    // The five drum keys, bass drum (0x10), snare, tom-tom, cymbal, hi-hat (0x01); they
    // only count in rhythm mode.
    unsigned drumKeys() const { return rhythmMode() ? rhythm & 0x1Fu : 0u; }
};

} // namespace opl
