#pragma once

#include "opl/OplRegisters.h"

#include <cstdint>

namespace opl {

// One of the chip's nine two-operator channels.
struct Channel {
    ChannelRegisters regs;

    std::uint8_t modulator = 0; // operator numbers
    std::uint8_t carrier = 0;

    // The first operator's last two outputs, the input of its feedback.
    std::int16_t previousOutput[2] = {0, 0};

    // Block and F-number bit 9 (or bit 8 with note select): the source of key scale rate.
    std::uint8_t keyCode(bool noteSelect) const {
        const unsigned bit = (regs.fnum() >> (noteSelect ? 8 : 9)) & 1u;
        return static_cast<std::uint8_t>(regs.block() * 2u + bit);
    }
};

} // namespace opl
