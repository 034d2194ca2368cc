#include "FileClasses/adl/CapturingOpl.h"

void CapturingOpl::write(int reg, int val) {
    if (capturing)
        captured.push_back({static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(val)});
    chip->write(reg, val);
}

std::vector<CapturingOpl::Write> CapturingOpl::takeCaptured() {
    capturing = false;
    return std::move(captured);
}
