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
    tremoloPosition = 0;
    keyOnPending = false;
    noise.reset();
    noiseSample = 0;
    cymbalPhase = 0;
    writes.clear();
    resampler.reset(sampleRate);
}

void OplChip::generateStream(std::int16_t* out, std::uint32_t frames) {
    if (resampler.passesThrough()) {
        while (frames > 0) {
            const std::uint32_t n = std::min(frames, nativeBlock);
            renderNative(native.data(), n);
            for (std::uint32_t i = 0; i < n; ++i)
                out[2 * i] = out[2 * i + 1] = static_cast<std::int16_t>(native[i]);
            out += 2 * n;
            frames -= n;
        }
        return;
    }
    // Exactly the native samples these frames need: a write made after the call is
    // applied before the native sample it is due for.
    std::uint64_t nativeLeft = resampler.nativeSamplesFor(frames);
    while (frames > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(nativeLeft, nativeBlock));
        renderNative(native.data(), n);
        nativeLeft -= n;
        const std::uint32_t made = resampler.run(native.data(), n, out, frames);
        out += 2 * static_cast<std::size_t>(made);
        frames -= made;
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
    if ((keyOnPending && restartDue()) || tremoloDeepLatched != chipRegs.tremoloDeep())
        length = 1;
    return static_cast<std::uint32_t>(length);
}

bool OplChip::restartDue() const {
    return std::any_of(operators.begin(), operators.end(),
                       [](const Operator& op) { return op.keyBits != 0 && op.stage == EnvelopeStage::Release; });
}

void OplChip::renderStretch(std::int32_t* out, std::uint32_t count) {
    runEnvelopes(count);
    std::fill(out, out + count, 0);
    renderTwoOperatorChannels(out, count);
    if (chipRegs.rhythmMode())
        renderRhythm(out, count);
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = std::min(std::max(out[i], std::int32_t{-32768}), std::int32_t{32767});
    finishStretch(count);
}

// Each operator says here whether its envelope needs work: one that cannot change before
// the stretch's end holds its level, and its track is only filled if a voice asks for it.
void OplChip::runEnvelopes(std::uint32_t count) {
    tracksFilled = 0;
    const std::uint32_t tremolo = tremoloAttenuation();
    for (int i = 0; i < operatorCount; ++i) {
        Operator& op = operators[i];
        const std::uint32_t level = op.level + (op.regs.tremolo() ? tremolo : 0u);
        if (shortcuts && sample + count <= op.envelopeChangesAt) {
            const std::uint16_t held = envelope::attenuation(op, level);
            runs[i] = {held, held, false};
            continue;
        }
        runs[i] = envelope::run(op, level, sample, count, tracks[i], !shortcuts);
        tracksFilled |= 1u << i;
        op.envelopeChangesAt = shortcuts ? envelope::nextChange(op, sample + count) : 0;
    }
}

const std::uint16_t* OplChip::trackOf(int op) {
    if (!(tracksFilled & (1u << op))) {
        tracks[op].fill(runs[op].lowest);
        tracksFilled |= 1u << op;
    }
    return tracks[op].data();
}

// A note restarted on the stretch's single sample: that sample still showed the old
// phase, and the phase counter starts again from 0, one step on.
void OplChip::finishStretch(std::uint32_t count) {
    for (int i = 0; i < operatorCount; ++i)
        if (runs[i].restarted)
            operators[i].phase = currentStep(operators[i]);
    sample += count;
    tremoloDeepLatched = chipRegs.tremoloDeep();
    // Stretches end at the tremolo's steps at the latest.
    if (sample % tremoloSamplesPerPosition == 0)
        tremoloPosition = tremoloPosition + 1 == tremoloPositions ? 0 : tremoloPosition + 1;
    keyOnPending = keyOnPending && restartDue();
}

// The tremolo triangle's height at this sample, by the depth latched a sample before.
std::uint32_t OplChip::tremoloAttenuation() const {
    const std::uint32_t position = tremoloPosition;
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

Voice OplChip::prepareVoice(Channel& ch) {
    Operator& mod = operators[ch.modulator];
    Operator& car = operators[ch.carrier];
    Voice v;
    v.channel = &ch;
    v.modulator = &mod;
    v.carrier = &car;
    v.modWave = waveformTable[mod.wave].data();
    v.carWave = waveformTable[car.wave].data();
    v.modPhase = mod.phase;
    v.carPhase = car.phase;
    v.modStep = currentStep(mod);
    v.carStep = currentStep(car);
    const unsigned feedback = ch.regs.feedback();
    v.feedbackFactor = feedback == 0 ? 0 : 1 << feedback;
    v.modulates = ch.regs.additive() ? 0 : -1;
    v.heard = ch.regs.additive() ? -1 : 0;
    v.previous0 = ch.previousOutput[0];
    v.previous1 = ch.previousOutput[1];
    return v;
}

// Every two-operator channel: all nine, or in rhythm mode channels 0-5 and the bass drum,
// channel 6 heard through its carrier alone, twice as loud. A voice whose two operators are
// past hearing throughout the stretch takes the quiet voices' way.
void OplChip::renderTwoOperatorChannels(std::int32_t* out, std::uint32_t count) {
    std::array<Voice, channelCount> voices;
    std::array<bool, channelCount> bassDrum{};
    int sounding = 0;
    bool anyQuiet = false;
    const int active = chipRegs.rhythmMode() ? 7 : channelCount;
    for (int c = 0; c < active; ++c) {
        Channel& ch = channels[c];
        const bool drum = c == 6 && chipRegs.rhythmMode();
        Voice v = prepareVoice(ch);
        if (drum)
            v.heard = 0;
        if (shortcuts && inaudible(ch.modulator) && inaudible(ch.carrier)) {
            if (!anyQuiet)
                std::fill(quietSteps.begin(), quietSteps.begin() + count + 1, 0);
            anyQuiet = true;
            renderQuietVoice(v, quietSteps.data(), count, drum ? 2 : 1);
            v.store();
            continue;
        }
        v.modSteady = steadyOperator(ch.modulator);
        v.modLevel = outputTable.data() + runs[ch.modulator].lowest;
        if (steadyOperator(ch.carrier))
            v.carLevel = outputTable.data() + runs[ch.carrier].lowest;
        else
            v.carTrack = trackOf(ch.carrier);
        bassDrum[sounding] = drum;
        voices[sounding++] = v;
    }
    // Steady modulators first, so that they go together.
    for (int a = 0, b = sounding - 1; a < b;) {
        if (voices[a].modSteady) {
            ++a;
        } else {
            std::swap(voices[a], voices[b]);
            std::swap(bassDrum[a], bassDrum[b]);
            --b;
        }
    }
    for (int done = 0; done < sounding;) {
        const int group = modulatorGroupSize(sounding - done);
        const bool steady = std::all_of(&voices[done], &voices[done] + group, [](const Voice& v) { return v.modSteady; });
        if (!steady)
            for (int v = done; v < done + group; ++v)
                voices[v].modTrack = trackOf(voices[v].modulator - operators.data());
        renderModulatorGroup(&voices[done], group, steady, &modOut[done], count);
        done += group;
    }
    for (int v = 0; v < sounding; ++v) {
        Voice& voice = voices[v];
        const bool steady = steadyOperator(voice.carrier - operators.data());
        if (bassDrum[v])
            steady ? renderCarrier<true, 2>(voice, modOut[v], out, count) : renderCarrier<false, 2>(voice, modOut[v], out, count);
        else
            steady ? renderCarrier<true, 1>(voice, modOut[v], out, count) : renderCarrier<false, 1>(voice, modOut[v], out, count);
        voice.store();
    }
    if (anyQuiet) {
        std::int32_t level = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            out[i] += level += quietSteps[i];
    }
}

} // namespace opl
