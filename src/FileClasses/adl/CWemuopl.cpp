#include "FileClasses/adl/CWemuopl.h"

#include "FileClasses/adl/RateConverter.h"
#include "opl/OplChip.h"

#include <algorithm>
#include <cstdint>

static_assert(RateConverter::nativeRate == opl::nativeRate);

// The emulator numbers the voices as oplvoice does: the channels, then the drums in order.
static_assert(opl::voice::count == oplvoice::count);
static_assert(opl::voice::bassDrum == oplvoice::ofDrum(oplvoice::bassDrum));
static_assert(opl::voice::snare == oplvoice::ofDrum(oplvoice::snare));
static_assert(opl::voice::tomTom == oplvoice::ofDrum(oplvoice::tomTom));
static_assert(opl::voice::cymbal == oplvoice::ofDrum(oplvoice::cymbal));
static_assert(opl::voice::hiHat == oplvoice::ofDrum(oplvoice::hiHat));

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

CWemuopl::CWemuopl(int rate, DacFormat dac) : chip(makeChip(dac)), rate(rateOf(rate)) {
    lanes[0].converter = std::make_unique<RateConverter>(static_cast<int>(this->rate));
}

CWemuopl::CWemuopl(int rate, NativeSink& sink, DacFormat dac) : chip(makeChip(dac)), rate(rateOf(rate)), sink(&sink) {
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
    writeAt(static_cast<std::uint32_t>(frames), reg, val);
}

void CWemuopl::writeAt(std::uint32_t frame, int reg, int val) {
    if (selectedChip != 0)
        return;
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
    if (sink == nullptr && count > 0)
        deliver(lanes[0], buffer, static_cast<std::uint32_t>(count));
}

void CWemuopl::updateParts(short* buffer, int count, const Parts& parts) {
    runChip(count, parts.wanted());
    if (sink != nullptr || count <= 0)
        return;
    deliver(lanes[0], buffer, static_cast<std::uint32_t>(count));
    Parts wanted = parts;
    const auto buffers = wanted.all();
    for (std::size_t part = 0; part < buffers.size(); ++part)
        if (*buffers[part] != nullptr)
            deliver(lanes[wholeLane + part], *buffers[part], static_cast<std::uint32_t>(count));
}

void CWemuopl::advance(int count, const PartSet& parts) {
    runChip(count, parts);
    if (sink != nullptr || count <= 0)
        return;
    const auto n = static_cast<std::uint32_t>(count);
    deliver(lanes[0], nullptr, n);
    if (parts.whole)
        deliver(lanes[wholeLane], nullptr, n);
    for (int voice = 0; voice < oplvoice::count; ++voice)
        if (parts.voices.has(voice))
            deliver(lanes[wholeLane + 1 + voice], nullptr, n);
}

// The chip on to the driver's time after `count` more frames.
void CWemuopl::runChip(int count, const PartSet& parts) {
    if (count <= 0)
        return;
    frames += static_cast<std::uint64_t>(count);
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
        std::int16_t* whole = parts.whole ? native[wholeLane].data() : nullptr;
        std::array<std::int16_t*, opl::voice::count> voices{};
        for (int voice = 0; voice < oplvoice::count; ++voice)
            if (parts.voices.has(voice))
                voices[voice] = native[wholeLane + 1 + voice].data();
        chip->generateParts(native[0].data(), count, whole, voices);
        block.whole = whole;
        for (int voice = 0; voice < oplvoice::count; ++voice)
            block.voices[voice] = voices[voice];
    }
    if (sink != nullptr)
        sink->take(block);
    else
        convert(block);
}

void CWemuopl::convert(const NativeBlock& block) {
    const std::uint64_t before = chip->nextNativeSample() - block.count;
    lanes[0].converter->push(block.output, block.count);
    if (block.whole != nullptr)
        laneFor(wholeLane, before).converter->push(block.whole, block.count);
    for (int voice = 0; voice < oplvoice::count; ++voice)
        if (block.voices[voice] != nullptr)
            laneFor(wholeLane + 1 + voice, before).converter->push(block.voices[voice], block.count);
}

// A part's lane, made when it is first asked for, `before` native samples in: silent up to
// there, in step with the output.
CWemuopl::Lane& CWemuopl::laneFor(int index, std::uint64_t before) {
    Lane& lane = lanes[static_cast<std::size_t>(index)];
    if (lane.converter)
        return lane;
    lane.converter = std::make_unique<RateConverter>(static_cast<int>(rate));
    const std::array<std::int16_t, nativeBlock> silence{};
    for (std::uint64_t left = before; left > 0;) {
        const auto n = std::min<std::uint64_t>(left, nativeBlock);
        lane.converter->push(silence.data(), n);
        left -= n;
    }
    // The frames the output has handed out already are passed over.
    const std::uint64_t delay = latency(static_cast<int>(rate));
    lane.delivered = lanes[0].delivered;
    lane.converter->skip(lane.delivered > delay ? lane.delivered - delay : 0);
    return lane;
}

// The delay first, then what the lane's converter has made. It has always made enough: the
// delay covers what it holds back.
void CWemuopl::deliver(Lane& lane, short* buffer, std::uint32_t count) {
    const std::uint64_t delay = latency(static_cast<int>(rate));
    std::uint32_t done = 0;
    for (; done < count && lane.delivered < delay; ++done, ++lane.delivered)
        if (buffer != nullptr)
            buffer[2 * done] = buffer[2 * done + 1] = 0;
    const std::size_t made = std::min<std::size_t>(count - done, lane.converter->available());
    if (buffer != nullptr)
        lane.converter->pull(buffer + 2 * std::size_t{done}, made);
    else
        lane.converter->skip(made);
    done += static_cast<std::uint32_t>(made);
    lane.delivered += made;
    if (buffer != nullptr)
        std::fill(buffer + 2 * std::size_t{done}, buffer + 2 * std::size_t{count}, short{0});
}
