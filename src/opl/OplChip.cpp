// The OPL chip's output: reset, resampling, and the native pipeline of envelopes, phases,
// operators and mix, stretch by stretch.

#include "opl/OplChip.h"

#include <algorithm>

namespace opl {

void OplChip::reset(std::uint32_t sampleRate) {
    chipRegs = {};
    operators = {};
    channels = {};
    for (int c = 0; c < channelCount; ++c) {
        Channel& ch = channels[c];
        // Channels 0-2 use operators 0/3, 1/4, 2/5; channels 3-5 and 6-8 the next groups of six.
        ch.modulator = static_cast<std::uint8_t>((c / 3) * 6 + c % 3);
        ch.carrier = static_cast<std::uint8_t>(ch.modulator + 3);
        operators[ch.modulator].channel = static_cast<std::uint8_t>(c);
        operators[ch.carrier].channel = static_cast<std::uint8_t>(c);
    }
    for (Operator& op : operators)
        updateOperator(op);
    sample = 0;
    tremoloDeepLatched = false;
    noise.reset();
    noiseSample = 0;
    cymbalPhase = 0;
    writes.clear();
    resampler.reset(sampleRate);
    stepsBlock = ~std::uint64_t{0};
    nativeRead = 0;
    nativeFilled = 0;
}

void OplChip::generateStream(std::int16_t* out, std::uint32_t frames) {
    std::uint64_t nativeLeft = resampler.nativeSamplesFor(frames);
    const auto nextNative = [&] {
        if (nativeRead == nativeFilled) {
            nativeFilled = static_cast<std::uint32_t>(std::min<std::uint64_t>(nativeLeft, nativeBlock));
            nativeLeft -= nativeFilled;
            nativeRead = 0;
            renderNative(native.data(), nativeFilled);
        }
        return native[nativeRead++];
    };
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(resampler.next(nextNative));
        out[2 * i] = value;
        out[2 * i + 1] = value;
    }
}

bool OplChip::allOperatorsSilent() const {
    return writes.empty() && std::all_of(operators.begin(), operators.end(), [](const Operator& op) { return op.silent(); });
}

void OplChip::renderNative(std::int32_t* out, std::uint32_t count) {
    while (count > 0) {
        applyDueWrites();
        const std::uint32_t length = stretchLength(count);
        renderStretch(out, length);
        out += length;
        count -= length;
    }
}

void OplChip::applyDueWrites() {
    while (!writes.empty() && writes.front().due <= sample) {
        applyWrite(writes.front().reg, writes.front().value);
        writes.pop();
    }
}

// A stretch ends before the next write, at the end of the LFOs' 64-sample block, and after
// a single sample when that sample restarts a note or latches a new tremolo depth.
std::uint32_t OplChip::stretchLength(std::uint32_t wanted) const {
    std::uint64_t length = std::min<std::uint64_t>(wanted, stretchMax - (sample & (stretchMax - 1)));
    if (!writes.empty())
        length = std::min(length, writes.front().due - sample);
    if (restartDue() || tremoloDeepLatched != chipRegs.tremoloDeep())
        length = 1;
    return static_cast<std::uint32_t>(length);
}

bool OplChip::restartDue() const {
    return std::any_of(operators.begin(), operators.end(),
                       [](const Operator& op) { return op.keyBits != 0 && op.stage == EnvelopeStage::Release; });
}

void OplChip::renderStretch(std::int32_t* out, std::uint32_t count) {
    const std::uint64_t block = sample & ~std::uint64_t{stretchMax - 1};
    if (block != stepsBlock) {
        steps.prepare(block);
        stepsBlock = block;
    }
    runEnvelopes(count);
    std::fill(out, out + count, 0);
    renderTwoOperatorChannels(out, count);
    if (chipRegs.rhythmMode())
        renderRhythm(out, count);
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], std::int32_t{-32768}, std::int32_t{32767});
    finishStretch(count);
}

void OplChip::runEnvelopes(std::uint32_t count) {
    for (int i = 0; i < operatorCount; ++i) {
        Operator& op = operators[i];
        runs[i] = envelope::run(op, currentLevel(op), steps, sample, count, tracks[i].data(), !shortcuts);
    }
}

// A note restarted on the stretch's single sample: that sample still showed the old
// phase, and the phase counter starts again from 0, one step on.
void OplChip::finishStretch(std::uint32_t count) {
    for (int i = 0; i < operatorCount; ++i)
        if (runs[i].restarted)
            operators[i].phase = currentStep(operators[i]);
    sample += count;
    tremoloDeepLatched = chipRegs.tremoloDeep();
}

// The tremolo triangle's height at this sample, by the depth latched a sample before.
std::uint32_t OplChip::tremoloAttenuation() const {
    const auto position = static_cast<std::uint32_t>((sample / tremoloSamplesPerPosition) % tremoloPositions);
    const std::uint32_t height = position < tremoloPositions / 2 ? position : tremoloPositions - position;
    return height >> (tremoloDeepLatched ? 2 : 4);
}

// The phase step at this sample, the F-number moved by vibrato when the operator has it:
// by its top three bits at positions 2 and 6 of the eight, half that at the odd
// positions, nothing at 0 and 4, downwards in the second half; halved again when shallow.
std::uint32_t OplChip::currentStep(const Operator& op) const {
    const unsigned position = vibratoPosition();
    if (!op.regs.vibrato() || (position & 3) == 0)
        return op.phaseStep;
    const Channel& ch = channelOf(op);
    const unsigned fnum = ch.regs.fnum();
    unsigned swing = (fnum >> 7) & 7;
    if (position & 1)
        swing >>= 1;
    if (!chipRegs.vibratoDeep())
        swing >>= 1;
    const unsigned moved = (position & 4) ? fnum - swing : fnum + swing;
    return phaseStepOf(moved, ch.regs.block(), op.regs.multiplier());
}

// Total level, key scale level and tremolo at this sample, in envelope units.
std::uint32_t OplChip::currentLevel(const Operator& op) const {
    return op.level + (op.regs.tremolo() ? tremoloAttenuation() : 0u);
}

namespace {

// An operator's output: the waveform's log attenuation at the phase (bits 9-18 of the
// counter, plus the modulation) with the envelope's, turned into a linear amplitude.
inline std::int32_t operatorOutput(const std::uint16_t* wave, std::uint32_t phase, std::uint32_t attenuation) {
    return outputTable[wave[phase & 0x3FF] + attenuation];
}

inline std::uint32_t phaseIndex(std::uint32_t counter) { return counter >> 9; }

} // namespace

// A two-operator channel set up for one stretch: its envelopes already run into tracks,
// its phases and feedback in working copies. Several voices are stepped side by side, so
// that the processor overlaps their feedback loops.
struct OplChip::Voice {
    Channel* channel;
    Operator* modulator;
    Operator* carrier;
    const std::uint16_t* modWave;
    const std::uint16_t* carWave;
    const std::uint16_t* modTrack;
    const std::uint16_t* carTrack;
    std::uint32_t modPhase;
    std::uint32_t carPhase;
    std::uint32_t modStep;
    std::uint32_t carStep;
    unsigned feedbackShift;
    std::int32_t feedbackMask; // 0 without feedback
    std::int32_t modulates;    // all ones for FM connection, 0 for additive
    std::int32_t heard;        // all ones when the modulator's own output is heard
    std::int32_t previous0;
    std::int32_t previous1;

    std::int32_t next(std::uint32_t i) {
        const std::int32_t feedback = ((previous0 + previous1) >> feedbackShift) & feedbackMask;
        const std::int32_t modOut =
            operatorOutput(modWave, phaseIndex(modPhase) + static_cast<std::uint32_t>(feedback), modTrack[i]);
        previous1 = previous0;
        previous0 = modOut;
        const std::int32_t carOut = operatorOutput(
            carWave, phaseIndex(carPhase) + static_cast<std::uint32_t>(modOut & modulates), carTrack[i]);
        modPhase += modStep;
        carPhase += carStep;
        return carOut + (modOut & heard);
    }

    void store() const {
        modulator->phase = modPhase;
        carrier->phase = carPhase;
        channel->previousOutput[0] = static_cast<std::int16_t>(previous0);
        channel->previousOutput[1] = static_cast<std::int16_t>(previous1);
    }
};

void OplChip::prepareVoice(Voice& v, Channel& ch) {
    Operator& mod = operators[ch.modulator];
    Operator& car = operators[ch.carrier];
    v.channel = &ch;
    v.modulator = &mod;
    v.carrier = &car;
    v.modWave = waveformTable[mod.wave].data();
    v.carWave = waveformTable[car.wave].data();
    v.modTrack = tracks[ch.modulator].data();
    v.carTrack = tracks[ch.carrier].data();
    v.modPhase = mod.phase;
    v.carPhase = car.phase;
    v.modStep = currentStep(mod);
    v.carStep = currentStep(car);
    const unsigned feedback = ch.regs.feedback();
    v.feedbackShift = feedback == 0 ? 0 : 9 - feedback;
    v.feedbackMask = feedback == 0 ? 0 : -1;
    v.modulates = ch.regs.additive() ? 0 : -1;
    v.heard = ch.regs.additive() ? -1 : 0;
    v.previous0 = ch.previousOutput[0];
    v.previous1 = ch.previousOutput[1];
}

template <int N>
void OplChip::renderVoices(Voice* voices, std::int32_t* out, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t sum = 0;
        for (int v = 0; v < N; ++v)
            sum += voices[v].next(i);
        out[i] += sum;
    }
}

// Every two-operator channel: all nine, or channels 0-5 in rhythm mode.
void OplChip::renderTwoOperatorChannels(std::int32_t* out, std::uint32_t count) {
    std::array<Voice, channelCount> voices;
    const int active = chipRegs.rhythmMode() ? 6 : channelCount;
    for (int c = 0; c < active; ++c)
        prepareVoice(voices[c], channels[c]);
    int done = 0;
    for (; active - done >= 3; done += 3)
        renderVoices<3>(&voices[done], out, count);
    if (active - done == 2)
        renderVoices<2>(&voices[done], out, count);
    else if (active - done == 1)
        renderVoices<1>(&voices[done], out, count);
    for (int v = 0; v < active; ++v)
        voices[v].store();
}

namespace {

// The phase bit the hi-hat and the cymbal share, from bits of the hi-hat's and the cymbal's
// phase counters.
inline std::uint32_t metallicBit(std::uint32_t hiHat, std::uint32_t cymbal) {
    return (((hiHat >> 2) ^ (hiHat >> 7)) | ((hiHat >> 3) ^ (cymbal >> 5)) | ((cymbal >> 3) ^ (cymbal >> 5))) & 1u;
}

} // namespace

// Rhythm mode: channel 6 is the bass drum, a two-operator voice heard through its carrier
// alone; channels 7 and 8 are four drums of one operator each, without modulation. The
// tom-tom is channel 8's first operator as it is; the hi-hat, snare and cymbal replace
// their phase by bits of the hi-hat's and cymbal's phase counters mixed with noise. Each
// drum is heard twice as loud as a melodic voice.
void OplChip::renderRhythm(std::int32_t* out, std::uint32_t count) {
    Voice bassDrum;
    prepareVoice(bassDrum, channels[6]);
    bassDrum.heard = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] += 2 * bassDrum.next(i);
    bassDrum.store();

    enum { hiHat = 13, tomTom = 14, snare = 16, cymbal = 17 };
    Operator& hh = operators[hiHat];
    Operator& tt = operators[tomTom];
    Operator& sd = operators[snare];
    Operator& tc = operators[cymbal];
    const std::uint32_t hhStep = currentStep(hh), ttStep = currentStep(tt);
    const std::uint32_t sdStep = currentStep(sd), tcStep = currentStep(tc);
    const std::uint16_t* hhWave = waveformTable[hh.wave].data();
    const std::uint16_t* ttWave = waveformTable[tt.wave].data();
    const std::uint16_t* sdWave = waveformTable[sd.wave].data();
    const std::uint16_t* tcWave = waveformTable[tc.wave].data();
    Channel& ch7 = channels[7];
    Channel& ch8 = channels[8];
    if (noiseSample != sample)
        noise.skipSamples(sample - noiseSample);

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t hhPhase = phaseIndex(hh.phase) & 0x3FF;
        const std::uint32_t tcPhase = phaseIndex(tc.phase) & 0x3FF;
        // The hi-hat comes before the cymbal in the chip's slot order: it sees the
        // cymbal's bits of the sample before.
        const std::uint32_t hhBit = metallicBit(hhPhase, cymbalPhase);
        const std::uint32_t tcBit = metallicBit(hhPhase, tcPhase);
        const std::uint32_t bit8 = (hhPhase >> 8) & 1u;
        const std::uint32_t hhIndex = (hhBit << 9) | ((hhBit ^ noise.bitForSlot(hiHat)) ? 0xD0u : 0x34u);
        const std::uint32_t sdIndex = (bit8 << 9) | ((bit8 ^ noise.bitForSlot(snare)) << 8);
        const std::uint32_t tcIndex = (tcBit << 9) | 0x80u;
        const std::int32_t hhOut = operatorOutput(hhWave, hhIndex, tracks[hiHat][i]);
        const std::int32_t ttOut = operatorOutput(ttWave, phaseIndex(tt.phase), tracks[tomTom][i]);
        const std::int32_t sdOut = operatorOutput(sdWave, sdIndex, tracks[snare][i]);
        const std::int32_t tcOut = operatorOutput(tcWave, tcIndex, tracks[cymbal][i]);
        out[i] += 2 * (hhOut + ttOut + sdOut + tcOut);
        // The first operators' outputs stay their channels' feedback history.
        ch7.previousOutput[1] = ch7.previousOutput[0];
        ch7.previousOutput[0] = static_cast<std::int16_t>(hhOut);
        ch8.previousOutput[1] = ch8.previousOutput[0];
        ch8.previousOutput[0] = static_cast<std::int16_t>(ttOut);
        hh.phase += hhStep;
        tt.phase += ttStep;
        sd.phase += sdStep;
        tc.phase += tcStep;
        cymbalPhase = static_cast<std::uint16_t>(tcPhase);
        noise.nextSample();
    }
    noiseSample = sample + count;
}

} // namespace opl
