#pragma once

#include "opl/OplTables.h"

#include <cstdint>

namespace opl {

enum class EnvelopeStage : std::uint8_t { Attack, Decay, Sustain, Release };

// Key-on sources of an operator: its channel's key bit and, in rhythm mode, its drum bit.
inline constexpr std::uint8_t keyFromChannel = 1;
inline constexpr std::uint8_t keyFromRhythm = 2;

// One of the chip's 18 operators: its register fields, the values the chip derives from
// them and its channel's frequency, and its running phase and envelope.
struct Operator {
    // 0x20: tremolo, vibrato, envelope type, key scale rate, multiplier
    bool tremolo = false;
    bool vibrato = false;
    bool sustainHold = false;
    bool keyScaleRate = false;
    std::uint8_t multiplier = 0;
    // 0x40: key scale level, total level
    std::uint8_t keyScaleLevel = 0;
    std::uint8_t totalLevel = 0;
    // 0x60 and 0x80: attack, decay, sustain level, release
    std::uint8_t attackRate = 0;
    std::uint8_t decayRate = 0;
    std::uint8_t sustainLevel = 0;
    std::uint8_t releaseRate = 0;
    // 0xE0
    std::uint8_t waveform = 0;

    std::uint8_t channel = 0;

    // Derived
    std::uint32_t phaseIncrement = 0;    // per sample, in 1/2048 of a 10-bit phase step
    std::uint16_t levelAttenuation = 0;  // total level plus key scale level, envelope units
    std::uint16_t sustainAttenuation = 0;
    std::uint8_t rateOffset = 0;         // added to 4 x rate
    std::uint8_t activeRate = 0;         // effective rate of the current envelope stage
    std::uint8_t activeWaveform = 0;     // waveform after the wave-select enable

    // Running state
    std::uint32_t phase = 0;
    std::uint16_t envelope = envelopeSilent;
    EnvelopeStage stage = EnvelopeStage::Release;
    std::uint8_t keyBits = 0;

    // Released all the way down: nothing changes until the next key-on.
    bool silent() const { return stage == EnvelopeStage::Release && envelope >= envelopeSilent; }

    // A rate register value (0 to 15) with the key scale rate offset; 0 never moves.
    std::uint8_t effectiveRate(std::uint8_t rate) const {
        if (rate == 0)
            return 0;
        const unsigned r = rate * 4u + rateOffset;
        return static_cast<std::uint8_t>(r > 63 ? 63 : r);
    }

    // Without the envelope type bit, sustain goes on falling at the release rate.
    std::uint8_t rateForStage() const {
        switch (stage) {
        case EnvelopeStage::Attack: return effectiveRate(attackRate);
        case EnvelopeStage::Decay: return effectiveRate(decayRate);
        case EnvelopeStage::Sustain: return sustainHold ? 0 : effectiveRate(releaseRate);
        case EnvelopeStage::Release: return effectiveRate(releaseRate);
        }
        return 0;
    }

    void enterStage(EnvelopeStage next) {
        stage = next;
        activeRate = rateForStage();
    }
};

} // namespace opl
