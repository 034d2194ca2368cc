#pragma once

#include <cstdint>

namespace opl {

// Placeholder for the FM emulator: accepts writes and renders silence.
class OplChip {
public:
    void reset(std::uint32_t sampleRate);
    void writeRegBuffered(std::uint16_t reg, std::uint8_t value);
    void generateStream(std::int16_t* out, std::uint32_t frames);
};

} // namespace opl
