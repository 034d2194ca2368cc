#include "FileClasses/adl/CWemuopl.h"

#include <cstdint>

CWemuopl::CWemuopl(int rate) {
    chip.reset(static_cast<std::uint32_t>(rate));
}

void CWemuopl::write(int reg, int val) {
    if (selectedChip != 0)
        return;
    chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(val));
}

void CWemuopl::init() {}

void CWemuopl::update(short* buffer, int frames) {
    if (frames <= 0)
        return;
    chip.generateStream(buffer, static_cast<std::uint32_t>(frames));
}
