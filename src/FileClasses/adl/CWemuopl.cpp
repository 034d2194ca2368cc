#include "FileClasses/adl/CWemuopl.h"

#include "opl/OplChip.h"

#include <algorithm>
#include <cstdint>

CWemuopl::CWemuopl(int rate) : chip(std::make_unique<opl::OplChip>()) {
    chip->reset(static_cast<std::uint32_t>(rate));
}

CWemuopl::~CWemuopl() = default;

bool CWemuopl::allOperatorsSilent() const {
    return chip->allOperatorsSilent();
}

void CWemuopl::write(int reg, int val) {
    writeAt(framesRendered, reg, val);
}

void CWemuopl::writeAt(std::uint32_t frame, int reg, int val) {
    if (selectedChip != 0)
        return;
    const std::uint32_t at = timeline.place(frame);
    const std::uint64_t due = std::max(chip->nativeSampleOfFrame(at), nextWriteSample);
    chip->writeRegAt(due, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(val));
    nextWriteSample = due + 1;
}

void CWemuopl::init() {}

void CWemuopl::update(short* buffer, int frames) {
    if (frames <= 0)
        return;
    chip->generateStream(buffer, static_cast<std::uint32_t>(frames));
    framesRendered += static_cast<std::uint32_t>(frames);
}
