/*
 * Forwards register writes to the wrapped chip and, while capturing, also records them with their
 * frame, 0 for plain writes; taking the record ends the capture.
 */
#include "FileClasses/adl/CapturingOpl.h"

void CapturingOpl::write(int reg, int val) {
    if (capturing)
        captured.push_back({0, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(val)});
    chip->write(reg, val);
}

void CapturingOpl::writeAt(std::uint32_t frame, int reg, int val) {
    if (capturing)
        captured.push_back({frame, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(val)});
    chip->writeAt(frame, reg, val);
}

std::vector<CapturingOpl::Write> CapturingOpl::takeCaptured() {
    capturing = false;
    return std::move(captured);
}
