// The OPL chip's output: reset, and the per-sample pipeline of timers, phase, envelope,
// operators and mix, resampled to the output rate.

#include "opl/OplChip.h"

#include <algorithm>

namespace opl {

void OplChip::reset(std::uint32_t sampleRate) {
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
    waveSelectEnabled = false;
    noteSelect = false;
    tremoloDeep = false;
    vibratoDeep = false;
    rhythmMode = false;
    rhythmKeys = 0;
    envelopeCounter = 0;
    tremoloPosition = 0;
    tremoloTimer = 0;
    tremoloAttenuation = 0;
    vibratoPosition = 0;
    vibratoTimer = 0;
    noise = 1;
    resampler.reset(sampleRate);
    nativeRead = 0;
    nativeFilled = 0;
}

void OplChip::generateStream(std::int16_t* out, std::uint32_t frames) {
    if (frames == 0)
        return;
    // Nothing sounds and no write can come before the call ends: the whole call is silence.
    if (resampler.quiet() && allOperatorsSilent()) {
        std::fill(out, out + 2 * static_cast<std::size_t>(frames), std::int16_t{0});
        const std::uint64_t skipped = resampler.skipQuiet(frames);
        advanceTimers(skipped);
        for (Operator& op : operators)
            op.phase += static_cast<std::uint32_t>(op.phaseIncrement * skipped);
        return;
    }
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

void OplChip::renderNative(std::int32_t* out, std::uint32_t count) {
    while (count > 0) {
        const std::uint32_t segment = std::min({count, tremoloSamplesPerPosition - tremoloTimer,
                                                vibratoSamplesPerPosition - vibratoTimer});
        renderSegment(out, segment);
        out += segment;
        count -= segment;
    }
}

void OplChip::renderSegment(std::int32_t* out, std::uint32_t count) {
    std::fill(out, out + count, 0);
    renderTwoOperatorChannels(out, count);
    if (rhythmMode)
        renderRhythm(out, count);
    else
        for (std::uint32_t i = 0; i < count; ++i)
            advanceNoise();
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], std::int32_t{-32768}, std::int32_t{32767});
    advanceTimers(count);
}

// Envelope counter, tremolo and vibrato positions, moved on by `count` samples.
void OplChip::advanceTimers(std::uint64_t count) {
    envelopeCounter += static_cast<std::uint32_t>(count);
    const std::uint64_t tremoloTicks = tremoloTimer + count;
    tremoloTimer = static_cast<std::uint32_t>(tremoloTicks % tremoloSamplesPerPosition);
    tremoloPosition = static_cast<std::uint32_t>(
        (tremoloPosition + tremoloTicks / tremoloSamplesPerPosition) % tremoloPositions);
    const std::uint32_t height = tremoloPosition < tremoloPositions / 2 ? tremoloPosition
                                                                        : tremoloPositions - 1 - tremoloPosition;
    tremoloAttenuation = static_cast<std::uint16_t>(height >> (tremoloDeep ? 2 : 4));
    const std::uint64_t vibratoTicks = vibratoTimer + count;
    vibratoTimer = static_cast<std::uint32_t>(vibratoTicks % vibratoSamplesPerPosition);
    vibratoPosition = static_cast<std::uint32_t>((vibratoPosition + vibratoTicks / vibratoSamplesPerPosition) & 7);
}

// 23-bit maximal-length shift register (x^23 + x^9 + 1), one step per sample; returns the
// new noise bit. While the whole chip is silent it stands still: being noise, no listener
// can tell.
std::uint32_t OplChip::advanceNoise() {
    const std::uint32_t bit = ((noise >> 22) ^ (noise >> 8)) & 1u;
    noise = ((noise << 1) | bit) & 0x7FFFFFu;
    return bit;
}

namespace {

// One envelope clock: on the samples its rate allows, the level moves by that rate's step.
inline void advanceEnvelope(Operator& op, std::uint32_t counter) {
    const std::uint8_t rate = op.activeRate;
    if ((counter & rateMask[rate]) != 0)
        return;
    const std::uint32_t step = envelopeSteps[rate][(counter >> rateShift[rate]) & 7];
    if (step == 0)
        return;

    switch (op.stage) {
    case EnvelopeStage::Attack: {
        // Exponential approach: each step removes an eighth (times the step) of what is left.
        const int level = rate >= instantAttackRate
            ? 0 : op.envelope - static_cast<int>(((op.envelope + 1u) * step + 7) >> 3);
        if (level > 0) {
            op.envelope = static_cast<std::uint16_t>(level);
            return;
        }
        op.envelope = 0;
        op.enterStage(op.sustainAttenuation == 0 ? EnvelopeStage::Sustain : EnvelopeStage::Decay);
        return;
    }
    case EnvelopeStage::Decay:
        op.envelope = static_cast<std::uint16_t>(std::min<std::uint32_t>(op.envelope + step, envelopeSilent));
        if (op.envelope >= op.sustainAttenuation)
            op.enterStage(EnvelopeStage::Sustain);
        return;
    case EnvelopeStage::Sustain:
    case EnvelopeStage::Release:
        op.envelope = static_cast<std::uint16_t>(std::min<std::uint32_t>(op.envelope + step, envelopeSilent));
        return;
    }
}

} // namespace

// The phase step for this segment, with vibrato's F-number offset when the operator has it.
std::uint32_t OplChip::currentIncrement(const Operator& op) const {
    const int swing = vibratoPattern[vibratoPosition];
    if (!op.vibrato || swing == 0)
        return op.phaseIncrement;
    const Channel& ch = channelOf(op);
    const unsigned shift = (vibratoDeep ? 7u : 8u) + (swing == 1 || swing == -1 ? 1u : 0u);
    const int offset = ch.fnum >> shift;
    const auto fnum = static_cast<std::uint32_t>(ch.fnum + (swing > 0 ? offset : -offset));
    return (fnum << ch.block) * multiplierTimesTwo[op.multiplier];
}

// Total level, key scale level and tremolo for this segment, in envelope units.
std::uint32_t OplChip::currentLevel(const Operator& op) const {
    return op.levelAttenuation + (op.tremolo ? tremoloAttenuation : 0u);
}

namespace {

std::uint32_t phaseIndex(std::uint32_t phase) { return (phase >> 11) & 0x3FF; }

// The operator's envelope run over a segment: for each sample its attenuation (envelope plus
// `level`, clipped to silence) in the sine table's units. The level only moves on the
// samples its rate clocks, so the track is filled a stretch at a time. Returns the lowest
// attenuation of the track.
std::uint32_t envelopeTrack(Operator& op, std::uint32_t level, std::uint32_t counterBase, std::uint32_t count,
                            std::uint16_t* track) {
    std::uint32_t lowest = 0xFFFF;
    std::uint32_t i = 0;
    while (i < count) {
        const std::uint32_t clock = i + ((0u - (counterBase + i)) & rateMask[op.activeRate]);
        const std::uint32_t end = std::min(clock + 1, count);
        // Log domain: the envelope's 0.1875 dB units are 8 of the sine table's 1/256 octave.
        const auto value = static_cast<std::uint16_t>(std::min<std::uint32_t>(op.envelope + level, envelopeSilent) << 3);
        std::fill(track + i, track + end, value);
        lowest = std::min<std::uint32_t>(lowest, value);
        if (clock >= count)
            break;
        advanceEnvelope(op, counterBase + clock);
        i = clock + 1;
    }
    return lowest;
}

// The waveform an operator is rendered with for a segment: nothing at all when it cannot
// be heard in any sample of it.
const std::uint16_t* segmentWave(const Operator& op, std::uint32_t lowestAttenuation) {
    return lowestAttenuation >= attenuationInaudible ? silentWave.data() : waveformTable[op.activeWaveform].data();
}

// One operator's output: the waveform's log attenuation at the phase plus the envelope's,
// turned back into a linear amplitude.
inline std::int32_t operatorOutput(const std::uint16_t* wave, std::uint32_t phase, std::uint32_t attenuation) {
    const std::uint32_t entry = wave[phase & 0x3FF];
    const std::int32_t level = attenuationToAmplitude[(entry & ~std::uint32_t{waveNegative}) + attenuation];
    // The negative half is the one's complement: -4085 against +4084. (Operators attenuated
    // beyond hearing for a whole segment are given the silent waveform instead, so that
    // they leave no -1 in the mix nor nudge their carrier's phase.)
    return level ^ -static_cast<std::int32_t>(entry >> 15);
}

constexpr std::uint32_t segmentMax = tremoloSamplesPerPosition;

} // namespace

// A sounding two-operator channel set up for one segment: its envelopes already run into
// tracks, its phases and feedback in working copies. Several voices are stepped side by
// side, so that the processor overlaps their feedback loops.
struct OplChip::Voice {
    Channel* channel;
    Operator* modulator;
    Operator* carrier;
    const std::uint16_t* modWave;
    const std::uint16_t* carWave;
    std::uint32_t modPhase;
    std::uint32_t carPhase;
    std::uint32_t modStep;
    std::uint32_t carStep;
    unsigned feedbackShift;
    std::uint32_t modulates;   // all ones for FM connection, 0 for additive
    std::int32_t heard;        // all ones when the modulator's own output is heard
    unsigned gainShift;
    std::int32_t previous0;
    std::int32_t previous1;
    std::uint16_t modTrack[segmentMax];
    std::uint16_t carTrack[segmentMax];

    std::int32_t next(std::uint32_t i) {
        const std::int32_t feedback = (previous0 + previous1) >> feedbackShift;
        const std::int32_t modOut =
            operatorOutput(modWave, phaseIndex(modPhase) + static_cast<std::uint32_t>(feedback), modTrack[i]);
        previous1 = previous0;
        previous0 = modOut;
        const std::int32_t carOut = operatorOutput(
            carWave, phaseIndex(carPhase) + (static_cast<std::uint32_t>(modOut) & modulates), carTrack[i]);
        modPhase += modStep;
        carPhase += carStep;
        return ((modOut & heard) + carOut) * (1 << gainShift);
    }

    void store() const {
        modulator->phase = modPhase;
        carrier->phase = carPhase;
        channel->previousOutput[0] = previous0;
        channel->previousOutput[1] = previous1;
    }
};

void OplChip::prepareVoice(Voice& v, Channel& ch, unsigned gainShift, std::uint32_t count) {
    Operator& mod = operators[ch.modulator];
    Operator& car = operators[ch.carrier];
    v.channel = &ch;
    v.modulator = &mod;
    v.carrier = &car;
    v.modPhase = mod.phase;
    v.carPhase = car.phase;
    v.modStep = currentIncrement(mod);
    v.carStep = currentIncrement(car);
    v.feedbackShift = ch.feedback == 0 ? 31u : 9u - ch.feedback;
    v.modulates = ch.additive ? 0u : ~0u;
    // In the bass drum, additive connection leaves the modulator unheard.
    v.heard = ch.additive && gainShift == 0 ? -1 : 0;
    v.gainShift = gainShift;
    v.previous0 = ch.previousOutput[0];
    v.previous1 = ch.previousOutput[1];
    v.modWave = segmentWave(mod, envelopeTrack(mod, currentLevel(mod), envelopeCounter, count, v.modTrack));
    v.carWave = segmentWave(car, envelopeTrack(car, currentLevel(car), envelopeCounter, count, v.carTrack));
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

// Every sounding two-operator channel (in rhythm mode channels 0-5 and the bass drum);
// silent ones only move their phase on.
void OplChip::renderTwoOperatorChannels(std::int32_t* out, std::uint32_t count) {
    std::array<Voice, channelCount> voices;
    int sounding = 0;
    const int twoOperatorChannels = rhythmMode ? 7 : channelCount;
    for (int c = 0; c < twoOperatorChannels; ++c) {
        Channel& ch = channels[c];
        Operator& mod = operators[ch.modulator];
        Operator& car = operators[ch.carrier];
        if (mod.silent() && car.silent()) {
            ch.previousOutput[0] = ch.previousOutput[1] = 0;
            mod.phase += currentIncrement(mod) * count;
            car.phase += currentIncrement(car) * count;
            continue;
        }
        prepareVoice(voices[sounding++], ch, rhythmMode && c == 6 ? 1 : 0, count);
    }
    int done = 0;
    for (; sounding - done >= 3; done += 3)
        renderVoices<3>(&voices[done], out, count);
    if (sounding - done == 2)
        renderVoices<2>(&voices[done], out, count);
    else if (sounding - done == 1)
        renderVoices<1>(&voices[done], out, count);
    for (int v = 0; v < sounding; ++v)
        voices[v].store();
}

// Channels 7 and 8 as four drums (channel 6, the bass drum, is a two-operator voice). The
// hi-hat, snare and cymbal replace their phase by bits of the hi-hat's and cymbal's phase
// generators, mixed with noise; the tom-tom is channel 8's first operator alone. Each drum,
// the bass drum too, is heard twice as loud as a melodic voice.
void OplChip::renderRhythm(std::int32_t* out, std::uint32_t count) {
    enum { hiHat, tomTom, snare, cymbal };
    Operator* const drums[] = {&operators[13], &operators[14], &operators[16], &operators[17]};
    std::uint32_t steps[4];
    const std::uint16_t* waves[4];
    std::uint16_t tracks[4][segmentMax];
    bool sounding[4];
    for (int d = 0; d < 4; ++d) {
        Operator& op = *drums[d];
        steps[d] = currentIncrement(op);
        sounding[d] = !op.silent() &&
                      envelopeTrack(op, currentLevel(op), envelopeCounter, count, tracks[d]) < attenuationInaudible;
        waves[d] = waveformTable[op.activeWaveform].data();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t noiseBit = advanceNoise();
        const std::uint32_t hh = phaseIndex(drums[hiHat]->phase);
        const std::uint32_t cy = phaseIndex(drums[cymbal]->phase);
        const std::uint32_t metal = ((((hh >> 2) ^ (hh >> 7)) | (hh >> 3)) | ((cy >> 3) ^ (cy >> 5))) & 1u;
        const std::uint32_t bit8 = (hh >> 8) & 1u;
        const std::uint32_t phases[4] = {
            (metal << 9) | ((metal ^ noiseBit) ? 0xD0u : 0x34u),
            phaseIndex(drums[tomTom]->phase),
            (bit8 << 9) | ((bit8 ^ noiseBit) << 8),
            (metal << 9) | 0x80u,
        };
        std::int32_t sum = 0;
        for (int d = 0; d < 4; ++d) {
            if (sounding[d])
                sum += operatorOutput(waves[d], phases[d], tracks[d][i]);
            drums[d]->phase += steps[d];
        }
        out[i] += sum * 2;
    }
}

bool OplChip::allOperatorsSilent() const {
    return std::all_of(operators.begin(), operators.end(), [](const Operator& op) { return op.silent(); });
}

} // namespace opl
