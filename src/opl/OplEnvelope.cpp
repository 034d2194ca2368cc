// The envelope generator, one sample at a time as the chip runs it, and when it can next
// change.

#include "opl/OplEnvelope.h"

#include <algorithm>
#include <bit>

namespace opl {

unsigned EnvelopeTimer::shiftAdd(std::uint64_t n) {
    const auto low = static_cast<std::uint32_t>(count(n) & 0x1FFF);
    return low == 0 ? 0u : static_cast<unsigned>(std::countr_zero(low)) + 1u;
}

EnvelopeRate EnvelopeRate::of(unsigned registerRate, unsigned rateOffset) {
    if (registerRate == 0)
        return {};
    const unsigned rate = std::min(registerRate * 4 + rateOffset, 63u);
    return {false, static_cast<std::uint8_t>(rate >> 2), static_cast<std::uint8_t>(rate & 3)};
}

unsigned EnvelopeRate::shift(std::uint64_t n) const {
    if (still)
        return 0;
    if (high < 12) {
        // Slow rates: on odd samples, once per 2^(13 - high) samples, and with the low bits
        // set also on half or a quarter of the others.
        if (!EnvelopeTimer::oddSample(n))
            return 0;
        switch (high + EnvelopeTimer::shiftAdd(n)) {
        case 12: return 1;
        case 13: return (low >> 1) & 1u;
        case 14: return low & 1u;
        default: return 0;
        }
    }
    unsigned s = (high & 3u) + envelopeExtraShift[low][EnvelopeTimer::lowBits(n)];
    if (s & 4)
        s = 3;
    return s != 0 ? s : static_cast<unsigned>(n & 1);
}

std::uint64_t EnvelopeRate::nextStep(std::uint64_t n) const {
    // Slow rates step on odd samples 2T + 3 whose timer count T has its lowest set bit at
    // 11 - high, or (by the low bits) at 12 - high or 13 - high.
    const std::uint64_t odd = std::max<std::uint64_t>(n | 1, 5);
    const std::uint64_t from = EnvelopeTimer::count(odd);
    std::uint64_t first = ~std::uint64_t{0};
    const auto earliestWithLowestBit = [&](unsigned bit) {
        const std::uint64_t period = std::uint64_t{2} << bit;
        first = std::min(first, from + (((std::uint64_t{1} << bit) - from) & (period - 1)));
    };
    earliestWithLowestBit(11u - high);
    if (low & 2)
        earliestWithLowestBit(12u - high);
    if (low & 1)
        earliestWithLowestBit(13u - high);
    return 2 * first + 3;
}

namespace envelope {

namespace {

constexpr unsigned envelopeOffFrom = 504; // outside attack, from here on the level snaps to silence

bool offLevel(unsigned level) { return (level & 0x1F8) == 0x1F8; }

// Whether the next clock changes the stage or jumps the level whatever the rate.
bool transitionDue(const Operator& op) {
    if (op.keyBits == 0)
        return op.stage != EnvelopeStage::Release || (offLevel(op.envelope) && op.envelope != envelopeSilent);
    switch (op.stage) {
    case EnvelopeStage::Release: return true; // a key-on restarts the note
    case EnvelopeStage::Attack: return op.envelope == 0;
    case EnvelopeStage::Decay:
        if ((op.envelope >> 4) == op.sustainTarget)
            return true;
        [[fallthrough]];
    case EnvelopeStage::Sustain: return offLevel(op.envelope) && op.envelope != envelopeSilent;
    }
    return true;
}

// Whether the level moves on the samples the rate steps on (with no transition due).
bool moves(const Operator& op, EnvelopeRate rate) {
    if (rate.still)
        return false;
    return op.stage == EnvelopeStage::Attack ? rate.high != 15 : op.envelope < envelopeOffFrom;
}

} // namespace

EnvelopeRate stageRate(const Operator& op, bool restart) {
    unsigned rate = 0;
    if (restart) {
        rate = op.regs.attackRate();
    } else {
        switch (op.stage) {
        case EnvelopeStage::Attack: rate = op.regs.attackRate(); break;
        case EnvelopeStage::Decay: rate = op.regs.decayRate(); break;
        case EnvelopeStage::Sustain: rate = op.regs.sustainHold() ? 0 : op.regs.releaseRate(); break;
        case EnvelopeStage::Release: rate = op.regs.releaseRate(); break;
        }
    }
    return EnvelopeRate::of(rate, op.rateOffset);
}

bool clock(Operator& op, std::uint64_t n) {
    const bool restart = op.keyBits != 0 && op.stage == EnvelopeStage::Release;
    const EnvelopeRate rate = stageRate(op, restart);
    const unsigned shift = rate.shift(n);
    const unsigned before = op.envelope;
    const bool off = offLevel(before);

    unsigned level = before;
    if (restart && rate.instant())
        level = 0;
    if (op.stage != EnvelopeStage::Attack && !restart && off)
        level = envelopeSilent;
    int step = 0;
    switch (op.stage) {
    case EnvelopeStage::Attack:
        // Exponential approach: each step removes a 2^-(4 - shift) part of what is left.
        if (before == 0)
            op.stage = EnvelopeStage::Decay;
        else if (op.keyBits != 0 && shift > 0 && rate.high != 15)
            step = ~static_cast<int>(before) >> (4 - shift);
        break;
    case EnvelopeStage::Decay:
        if ((before >> 4) == op.sustainTarget) {
            op.stage = EnvelopeStage::Sustain;
            break;
        }
        [[fallthrough]];
    case EnvelopeStage::Sustain:
    case EnvelopeStage::Release:
        if (!off && !restart && shift > 0)
            step = 1 << (shift - 1);
        break;
    }
    op.envelope = static_cast<std::uint16_t>((static_cast<int>(level) + step) & 0x1FF);
    if (restart)
        op.stage = EnvelopeStage::Attack;
    if (op.keyBits == 0)
        op.stage = EnvelopeStage::Release;
    return restart;
}

std::uint64_t nextChange(const Operator& op, std::uint64_t n) {
    if (transitionDue(op))
        return n;
    const EnvelopeRate rate = stageRate(op, false);
    if (!moves(op, rate))
        return envelopeStill;
    return rate.fast() ? n : rate.nextStep(n);
}

} // namespace envelope

} // namespace opl
