#include "FileClasses/adl/CWemuopl.h"

#include "FileClasses/adl/RateConverter.h"
#include "opl/OplChip.h"

#include <algorithm>
#include <array>
#include <cstdint>

static_assert(RateConverter::nativeRate == opl::nativeRate);

namespace {

// Native samples computed per call of the chip.
constexpr std::uint32_t nativeBlock = 1024;

std::uint64_t rateOf(int rate) {
    return rate > 0 ? static_cast<std::uint64_t>(rate) : opl::nativeRate;
}

} // namespace

CWemuopl::CWemuopl(int rate)
    : chip(std::make_unique<opl::OplChip>()), rate(rateOf(rate)),
      converter(std::make_unique<RateConverter>(static_cast<int>(this->rate))),
      delayLeft(latency(static_cast<int>(this->rate))) {
    chip->reset(opl::nativeRate);
}

CWemuopl::CWemuopl(int rate, NativeSink& sink)
    : chip(std::make_unique<opl::OplChip>()), rate(rateOf(rate)), sink(&sink) {
    chip->reset(opl::nativeRate);
}

CWemuopl::~CWemuopl() = default;

std::uint32_t CWemuopl::latency(int rate) {
    // The filter holds back up to about 19 ms of output, and at low rates up to about 1200
    // frames.
    if (rateOf(rate) == opl::nativeRate)
        return 0;
    return static_cast<std::uint32_t>((rateOf(rate) * 25 + 999) / 1000 + 1280);
}

std::uint64_t CWemuopl::nativeSampleAt(std::uint64_t frame) const {
    return frame == 0 ? 0 : ((frame - 1) * opl::nativeRate + rate - 1) / rate + 1;
}

bool CWemuopl::allOperatorsSilent() const {
    return chip->allOperatorsSilent();
}

void CWemuopl::write(int reg, int val) {
    if (selectedChip != 0)
        return;
    const std::uint64_t due = std::max(chip->nextNativeSample(), nextWriteSample);
    chip->writeRegAt(due, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(val));
    nextWriteSample = due + 1;
}

void CWemuopl::init() {}

void CWemuopl::update(short* buffer, int count) {
    if (count <= 0)
        return;
    frames += static_cast<std::uint64_t>(count);
    renderNative(nativeSampleAt(frames) - chip->nextNativeSample());
    if (sink == nullptr)
        deliver(buffer, static_cast<std::uint32_t>(count));
}

void CWemuopl::renderNative(std::uint64_t count) {
    std::array<std::int16_t, 2 * nativeBlock> stereo;
    std::array<std::int16_t, nativeBlock> mono;
    while (count > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, nativeBlock));
        chip->generateStream(stereo.data(), n);
        for (std::uint32_t i = 0; i < n; ++i)
            mono[i] = stereo[2 * i];
        if (sink != nullptr)
            sink->take(mono.data(), n);
        else
            converter->push(mono.data(), n);
        count -= n;
    }
}

// The delay first, then what the converter has made. It has always made enough: the delay
// covers what it holds back.
void CWemuopl::deliver(short* buffer, std::uint32_t count) {
    const std::uint32_t silence = std::min(count, delayLeft);
    std::fill(buffer, buffer + 2 * std::size_t{silence}, short{0});
    delayLeft -= silence;
    const std::size_t made = std::min<std::size_t>(count - silence, converter->available());
    converter->pull(buffer + 2 * std::size_t{silence}, made);
    std::fill(buffer + 2 * (silence + made), buffer + 2 * std::size_t{count}, short{0});
}
