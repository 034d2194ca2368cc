// The fast renderer: stretches, their envelopes, and the two-operator channels.

#include "opl/OplFastRenderer.h"

#include "opl/OplEnvelope.h"

#include <algorithm>

namespace opl {

void FastRenderer::render(ChipState& state, std::int32_t* out, std::uint32_t count) {
    chip = &state;
    targets = Targets::one;
    target.fill(out);
    heardOut = out;
    mutedOut = nullptr;
    renderStretches(count);
}

void FastRenderer::renderVoices(ChipState& state, const VoiceOutputs& voices, std::uint32_t count) {
    chip = &state;
    targets = Targets::apart;
    target = voices;
    heardOut = mutedOut = nullptr;
    renderStretches(count);
}

void FastRenderer::renderHeard(ChipState& state, std::int32_t* heardSum, std::int32_t* mutedSum,
                               std::uint16_t heardVoices, std::uint32_t count) {
    chip = &state;
    targets = Targets::heardAndMuted;
    heardMask = heardVoices;
    heardOut = heardSum;
    mutedOut = mutedSum;
    for (int v = 0; v < voice::count; ++v)
        target[v] = heard(v) ? heardSum : mutedSum;
    renderStretches(count);
}

void FastRenderer::renderStretches(std::uint32_t count) {
    ChipState& state = *chip;
    // Keys only go on by writes, which come before a call: a note can restart on the call's
    // first sample alone.
    restartDue = std::any_of(state.operators.begin(), state.operators.end(), [](const Operator& op) {
        return op.keyBits != 0 && op.stage == EnvelopeStage::Release;
    });
    if (!shortcuts.noiseWhenRead)
        state.noiseNow();
    while (count > 0) {
        const std::uint32_t length = stretchLength(count);
        renderStretch(length);
        for (std::int32_t*& voice : target)
            voice += length;
        for (std::int32_t** sum : {&heardOut, &mutedOut})
            if (*sum != nullptr)
                *sum += length;
        count -= length;
    }
}

std::uint32_t FastRenderer::stretchLength(std::uint32_t wanted) const {
    const auto length = std::min<std::uint64_t>(wanted, stretchMax - (chip->sample & (stretchMax - 1)));
    if (restartDue || chip->tremoloDeepLatched != chip->regs.tremoloDeep())
        return 1;
    return static_cast<std::uint32_t>(length);
}

void FastRenderer::renderStretch(std::uint32_t count) {
    runEnvelopes(count);
    switch (targets) {
    case Targets::one:
        std::fill(heardOut, heardOut + count, 0);
        break;
    case Targets::heardAndMuted:
        std::fill(heardOut, heardOut + count, 0);
        std::fill(mutedOut, mutedOut + count, 0);
        break;
    case Targets::apart:
        for (std::int32_t* voice : target)
            std::fill(voice, voice + count, 0);
        break;
    }
    renderTwoOperatorChannels(count);
    if (chip->regs.rhythmMode())
        renderRhythm(count);
    // In two sums or apart, the samples stay as they are: they are clipped where mixed.
    if (targets == Targets::one)
        for (std::uint32_t i = 0; i < count; ++i)
            heardOut[i] = std::clamp(heardOut[i], std::int32_t{-32768}, std::int32_t{32767});
    finishStretch(count);
}

// The changes of sign-only outputs, summed up into samples.
void FastRenderer::addUpSigns(std::int32_t* into, const std::int32_t* steps, std::uint32_t count) {
    std::int32_t level = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        into[i] += level += steps[i];
}

// Each operator says here whether its envelope needs work: with held envelopes, one that
// cannot change before the stretch's end holds its level, and its track is only filled if
// a channel asks for it.
void FastRenderer::runEnvelopes(std::uint32_t count) {
    tracksFilled = 0;
    ChipState& state = *chip;
    const std::uint32_t tremolo = state.tremoloAttenuation();
    const std::uint64_t sample = state.sample;
    const bool held = shortcuts.heldEnvelopes;
    for (int i = 0; i < operatorCount; ++i) {
        Operator& op = state.operators[i];
        const std::uint32_t level = state.levelOf(op, tremolo);
        if (held && sample + count <= op.envelopeChangesAt) {
            const std::uint16_t attenuation = envelope::attenuation(op, level);
            runs[i] = {attenuation, attenuation, false};
            continue;
        }
        runs[i] = envelope::run(op, level, sample, count, tracks[i], !held);
        tracksFilled |= 1u << i;
        op.envelopeChangesAt = held ? envelope::nextChange(op, sample + count) : 0;
    }
}

const std::uint16_t* FastRenderer::trackOf(int op) {
    if (!(tracksFilled & (1u << op))) {
        tracks[op].fill(runs[op].lowest);
        tracksFilled |= 1u << op;
    }
    return tracks[op].data();
}

// A note restarted on the stretch's single sample: that sample still showed the old
// phase, and the phase counter starts again from 0, one step on. Then the noise, if the
// stretch left it behind and it is to be stepped on every sample.
void FastRenderer::finishStretch(std::uint32_t count) {
    if (restartDue) {
        for (int i = 0; i < operatorCount; ++i)
            if (runs[i].restarted)
                chip->operators[i].phase = chip->phaseStep(chip->operators[i]);
        restartDue = false;
    }
    if (!shortcuts.noiseWhenRead)
        chip->stepNoiseTo(chip->sample + count);
    chip->advance(count);
}

ChannelStretch FastRenderer::prepareChannel(Channel& ch) const {
    const ChipState& state = *chip;
    Operator& mod = chip->operators[ch.modulator];
    Operator& car = chip->operators[ch.carrier];
    ChannelStretch c;
    c.channel = &ch;
    c.modulator = &mod;
    c.carrier = &car;
    c.modWave = waveformTable[mod.wave].data();
    c.carWave = waveformTable[car.wave].data();
    c.modPhase = mod.phase;
    c.carPhase = car.phase;
    c.modStep = state.phaseStep(mod);
    c.carStep = state.phaseStep(car);
    c.feedbackFactor = feedbackFactor(ch.regs.feedback());
    c.modulates = ch.regs.additive() ? 0 : -1;
    c.modulatorMixed = ch.regs.additive() ? -1 : 0;
    c.previous0 = ch.previousOutput[0];
    c.previous1 = ch.previousOutput[1];
    return c;
}

// Every two-operator channel: all nine, or in rhythm mode channels 0-5 and the bass drum,
// channel 6 heard through its carrier alone, twice as loud. A sign-only channel takes the
// way of the signs.
void FastRenderer::renderTwoOperatorChannels(std::uint32_t count) {
    std::array<ChannelStretch, channelCount> channels;
    std::array<bool, channelCount> bassDrum{};
    int computed = 0;
    // The sign-only channels' changes: summed up each on its own when apart, else in the sum
    // of the heard voices or in that of the muted ones.
    bool anyHeardSigns = false;
    bool anyMutedSigns = false;
    const int active = chip->regs.rhythmMode() ? drum::bassDrumChannel + 1 : channelCount;
    for (int c = 0; c < active; ++c) {
        Channel& ch = chip->channels[c];
        const bool drum = c == drum::bassDrumChannel && chip->regs.rhythmMode();
        ChannelStretch s = prepareChannel(ch);
        if (drum)
            s.modulatorMixed = 0;
        const int heardAs = drum ? voice::bassDrum : c;
        if (shortcuts.signOnlyChannels && signOnly(ch.modulator) && signOnly(ch.carrier)) {
            const bool inHeard = targets == Targets::one || (targets == Targets::heardAndMuted && heard(heardAs));
            std::int32_t* steps = targets == Targets::apart ? voiceSteps.data()
                                  : inHeard                 ? signSteps.data()
                                                            : mutedSteps.data();
            bool& started = inHeard ? anyHeardSigns : anyMutedSigns;
            if (targets == Targets::apart || !started)
                std::fill(steps, steps + count + 1, 0);
            started = true;
            renderSignOnlyChannel(s, steps, count, drum ? 2 : 1);
            if (targets == Targets::apart)
                addUpSigns(target[heardAs], steps, count);
            s.store();
            continue;
        }
        s.modHeld = readHeld(ch.modulator);
        s.modLevel = outputTable.data() + runs[ch.modulator].lowest;
        if (readHeld(ch.carrier))
            s.carLevel = outputTable.data() + runs[ch.carrier].lowest;
        else
            s.carTrack = trackOf(ch.carrier);
        bassDrum[computed] = drum;
        channels[computed++] = s;
    }
    // Held modulators first, so that they go together.
    for (int a = 0, b = computed - 1; a < b;) {
        if (channels[a].modHeld) {
            ++a;
        } else {
            std::swap(channels[a], channels[b]);
            std::swap(bassDrum[a], bassDrum[b]);
            --b;
        }
    }
    for (int done = 0; done < computed;) {
        const int group = shortcuts.modulatorsSideBySide ? modulatorGroupSize(computed - done) : 1;
        const bool held = std::all_of(&channels[done], &channels[done] + group,
                                      [](const ChannelStretch& c) { return c.modHeld; });
        if (!held)
            for (int c = done; c < done + group; ++c)
                channels[c].modTrack = trackOf(channels[c].channel->modulator);
        renderModulatorGroup(&channels[done], group, held, &modOut[done], count);
        done += group;
    }
    for (int c = 0; c < computed; ++c) {
        ChannelStretch& s = channels[c];
        const int heardAs = bassDrum[c] ? voice::bassDrum : static_cast<int>(s.channel - chip->channels.data());
        renderCarrier(s, readHeld(s.channel->carrier), bassDrum[c] ? 2 : 1, modOut[c], target[heardAs], count);
        s.store();
    }
    if (targets != Targets::apart) {
        if (anyHeardSigns)
            addUpSigns(heardOut, signSteps.data(), count);
        if (anyMutedSigns)
            addUpSigns(mutedOut, mutedSteps.data(), count);
    }
}

} // namespace opl
