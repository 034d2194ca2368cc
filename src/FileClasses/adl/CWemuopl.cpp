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

// The emulator numbers the voices as oplvoice does: the channels, then the drums in order.
static_assert(opl::voice::count == oplvoice::count);
static_assert(opl::voice::bassDrum == oplvoice::ofDrum(oplvoice::bassDrum));
static_assert(opl::voice::snare == oplvoice::ofDrum(oplvoice::snare));
static_assert(opl::voice::tomTom == oplvoice::ofDrum(oplvoice::tomTom));
static_assert(opl::voice::cymbal == oplvoice::ofDrum(oplvoice::cymbal));
static_assert(opl::voice::hiHat == oplvoice::ofDrum(oplvoice::hiHat));

void CWemuopl::setHeardVoices(oplvoice::VoiceSet heard) {
    chip->setHeardVoices(heard.mask());
}

void CWemuopl::updateParts(short* buffer, int frames, const Parts& parts) {
    if (frames <= 0)
        return;
    chip->generateParts(buffer, static_cast<std::uint32_t>(frames), parts.whole, parts.voices);
    framesRendered += static_cast<std::uint32_t>(frames);
}

std::array<double, oplvoice::count> CWemuopl::takeVoicePeaks() {
    constexpr double fullScale = 4096;
    std::array<double, oplvoice::count> peaks{};
    const auto native = chip->takeVoicePeaks();
    for (int voice = 0; voice < oplvoice::count; ++voice)
        peaks[voice] = native[voice] / fullScale;
    return peaks;
}
