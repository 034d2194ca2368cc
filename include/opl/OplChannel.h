#pragma once

#include "opl/OplRegisters.h"

#include <cstdint>

namespace opl {

// Feedback k (1 to 7) moves the modulator's phase index by the sum of its last two outputs
// divided by 2^(9 - k), rounded down; 0 turns it off. As a product by this factor and a
// shift by 9.
constexpr std::int32_t feedbackFactor(unsigned feedback) { return feedback == 0 ? 0 : 1 << feedback; }
inline std::int32_t feedbackOf(std::int32_t previous0, std::int32_t previous1, std::int32_t factor) {
    return ((previous0 + previous1) * factor) >> 9;
}

// One of the chip's nine two-operator channels.
struct Channel {
    ChannelRegisters regs;

    std::uint8_t modulator = 0; // operator numbers
    std::uint8_t carrier = 0;

    // The first operator's last two outputs, the input of its feedback.
    std::int16_t previousOutput[2] = {0, 0};

    // The source of key scale rate: block x 2 plus F-number bit 9, or bit 8 with note
    // select. The chip works it out when the channel's 0xA0 or 0xB0 register is written,
    // with the note select of that moment, and keeps it: writing 0x08 alone changes no
    // channel's key code.
    std::uint8_t keyCode = 0;
    void latchKeyCode(bool noteSelect) {
        const unsigned bit = (regs.fnum() >> (noteSelect ? 8 : 9)) & 1u;
        keyCode = static_cast<std::uint8_t>(regs.block() * 2u + bit);
    }

    // How far the modulator's feedback moves its phase index on the next sample.
    std::int32_t feedback() const {
        return feedbackOf(previousOutput[0], previousOutput[1], feedbackFactor(regs.feedback()));
    }
    // The first operator's output of a sample, the newest of its feedback history.
    void pushFirstOutput(std::int32_t out) {
        previousOutput[1] = previousOutput[0];
        previousOutput[0] = static_cast<std::int16_t>(out);
    }
};

} // namespace opl
