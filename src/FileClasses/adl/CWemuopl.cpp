/*
 * Runs the chip emulator in step with a count of output frames. Register writes are placed at the
 * native sample that belongs to their frame, and each update runs the chip up to the sample due
 * for the new frame count. The samples go in blocks to a sink, which is either the object's own
 * rate conversion or one supplied by the caller. Only with its own conversion does an update fill
 * the caller's buffers.
 */
#include "FileClasses/adl/CWemuopl.h"

#include "FileClasses/adl/ChipConversion.h"
#include "FileClasses/adl/RateConverter.h"
#include "opl/OplChip.h"

#include <algorithm>
#include <cstdint>

static_assert(RateConverter::nativeRate == opl::nativeRate);

namespace {

std::uint64_t rateOf(int rate) {
    return rate > 0 ? static_cast<std::uint64_t>(rate) : opl::nativeRate;
}

std::unique_ptr<opl::OplChip> makeChip(DacFormat dac) {
    auto chip = std::make_unique<opl::OplChip>();
    chip->setOutputStage(dac == DacFormat::opl2 ? opl::OutputStage::opl2Dac : opl::OutputStage::linear);
    return chip;
}

} // namespace

// The parameter hides the member of the same name and may be 0, hence this->rate. The sink borrows
// the pointer that conversion owns, so conversion has to be declared before sink in the class.
CWemuopl::CWemuopl(int rate, DacFormat dac)
    : chip(makeChip(dac)), rate(rateOf(rate)),
      conversion(std::make_unique<ChipConversion>(static_cast<int>(this->rate))), sink(conversion.get()) {}

CWemuopl::CWemuopl(int rate, NativeSink& sink, DacFormat dac) : chip(makeChip(dac)), rate(rateOf(rate)), sink(&sink) {
}

CWemuopl::~CWemuopl() = default;

std::uint32_t CWemuopl::latency(int rate) {
    // The filter holds back up to about 19 ms of output, and at low rates up to about 1200
    // frames.
    if (rateOf(rate) == opl::nativeRate)
        return 0;
    // 25 ms rounded up to a whole frame, plus 1280 frames: at 44100 Hz that is 1103 + 1280 = 2383.
    return static_cast<std::uint32_t>((rateOf(rate) * 25 + 999) / 1000 + 1280);
}

// Gives how many native samples are due once this many frames are out, rounding up. At the native
// rate frame 3 gives 3; at half that rate it gives 5.
std::uint64_t CWemuopl::nativeSampleAt(std::uint64_t frame) const {
    return frame == 0 ? 0 : ((frame - 1) * opl::nativeRate + rate - 1) / rate + 1;
}

bool CWemuopl::allOperatorsSilent() const {
    return chip->allOperatorsSilent();
}

void CWemuopl::write(int reg, int val) {
    writeAt(static_cast<std::uint32_t>(frames), reg, val);
}

void CWemuopl::writeAt(std::uint32_t frame, int reg, int val) {
    if (selectedChip != 0)
        return;
    // No two writes share a sample, and they keep their order: if two writes are due at sample 100
    // and it is free, they land on 100 and 101.
    const std::uint64_t due = std::max(nativeSampleAt(frame), nextWriteSample);
    chip->writeRegAt(due, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(val));
    nextWriteSample = due + 1;
}

void CWemuopl::init() {}

void CWemuopl::setHeardVoices(oplvoice::VoiceSet heard) {
    chip->setHeardVoices(heard.mask());
}

std::array<double, oplvoice::count> CWemuopl::takeVoicePeaks() {
    constexpr double fullScale = 4096;
    std::array<double, oplvoice::count> peaks{};
    const auto native = chip->takeVoicePeaks();
    for (int voice = 0; voice < oplvoice::count; ++voice)
        peaks[voice] = native[voice] / fullScale;
    return peaks;
}

void CWemuopl::update(short* buffer, int count) {
    runChip(count, {});
    if (conversion && count > 0)
        deliver(buffer, {}, static_cast<std::uint32_t>(count));
}

void CWemuopl::updateParts(short* buffer, int count, const Parts& parts) {
    runChip(count, parts.wanted());
    if (conversion && count > 0)
        deliver(buffer, parts, static_cast<std::uint32_t>(count));
}

// The wanted parts are still rendered and reach the sink; with an own conversion, the converted
// frames are then dropped to keep its position.
void CWemuopl::advance(int count, const PartSet& parts) {
    runChip(count, parts);
    if (conversion && count > 0)
        deliver(nullptr, {}, static_cast<std::uint32_t>(count));
}

// The chip on to the driver's time after `count` more frames.
void CWemuopl::runChip(int count, const PartSet& parts) {
    if (count <= 0)
        return;
    frames += static_cast<std::uint64_t>(count);
    // The target comes from the total frame count and not from this call's count, so rounding does
    // not add up over many calls.
    for (std::uint64_t left = nativeSampleAt(frames) - chip->nextNativeSample(); left > 0;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, nativeBlock));
        renderNative(n, parts);
        left -= n;
    }
}

void CWemuopl::renderNative(std::uint32_t count, const PartSet& parts) {
    NativeBlock block;
    block.count = count;
    block.output = native[0].data();
    if (!parts.any()) {
        chip->generate(native[0].data(), count);
    } else {
        // Parts that are not wanted keep a null pointer, which ChipConversion takes as silence.
        std::int16_t* whole = parts.whole ? native[wholeBuffer].data() : nullptr;
        std::array<std::int16_t*, opl::voice::count> voices{};
        for (int voice = 0; voice < oplvoice::count; ++voice)
            if (parts.voices.has(voice))
                voices[voice] = native[wholeBuffer + 1 + voice].data();
        chip->generateParts(native[0].data(), count, whole, voices);
        block.whole = whole;
        for (int voice = 0; voice < oplvoice::count; ++voice)
            block.voices[voice] = voices[voice];
    }
    sink->take(block);
}

// The delay first, then what the conversion has made. It has always made enough: the
// delay covers what it holds back.
void CWemuopl::deliver(short* buffer, const Parts& parts, std::uint32_t count) {
    const std::uint64_t delay = latency(static_cast<int>(rate));
    const auto fill = [&](std::uint32_t from, std::uint32_t to) {
        const auto silence = [&](short* frames) {
            if (frames != nullptr)
                std::fill(frames + 2 * std::size_t{from}, frames + 2 * std::size_t{to}, short{0});
        };
        silence(buffer);
        silence(parts.whole);
        for (short* voice : parts.voices)
            silence(voice);
    };
    // With a delay of 2383 and 2000 frames delivered, a call for 1000 starts with 383 silent
    // frames and pulls 617. The inner min keeps the unsigned subtraction from wrapping once the
    // delay has passed.
    const auto silent = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, delay - std::min(delay, delivered)));
    fill(0, silent);
    const auto made = static_cast<std::uint32_t>(std::min<std::size_t>(count - silent, conversion->available()));
    conversion->pull(buffer != nullptr ? buffer + 2 * std::size_t{silent} : nullptr, parts.from(silent), made);
    fill(silent + made, count);
    delivered += count;
}
