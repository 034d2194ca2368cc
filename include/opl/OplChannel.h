#pragma once

#include <cstdint>

namespace opl {

// One of the chip's nine two-operator channels.
struct Channel {
    // 0xA0 and 0xB0: F-number, block, key-on
    std::uint16_t fnum = 0;
    std::uint8_t block = 0;
    bool keyOn = false;
    // 0xC0: feedback of the first operator, and whether the operators add instead of modulate
    std::uint8_t feedback = 0;
    bool additive = false;

    std::uint8_t modulator = 0; // operator numbers
    std::uint8_t carrier = 0;

    // The first operator's last two outputs, the input of its feedback
    std::int32_t previousOutput[2] = {0, 0};

    // Block and F-number bit 9 (or bit 8 with note select), the source of key scale rate.
    std::uint8_t keyCode(bool noteSelect) const {
        const unsigned bit = noteSelect ? (fnum >> 8) & 1u : (fnum >> 9) & 1u;
        return static_cast<std::uint8_t>(block * 2u + bit);
    }
};

} // namespace opl
