// The per-sample model: each slot's envelope, phase and output, the mix, and the chip moving on.

#include "opl/OplPlainModel.h"

#include "opl/OplEnvelope.h"
#include "opl/OplRhythm.h"
#include "opl/OplTables.h"

#include <algorithm>
#include <array>

namespace opl::plain {

namespace {

// What an operator is on this sample.
enum class Role { Modulator, Carrier, BassDrumModulator, BassDrumCarrier, HiHat, TomTom, Snare, Cymbal };

Role roleOf(const ChipState& chip, int slot) {
    const bool modulator = slot == chip.channelOf(chip.operators[slot]).modulator;
    if (!chip.regs.rhythmMode())
        return modulator ? Role::Modulator : Role::Carrier;
    switch (slot) {
    case drum::bassDrumModulator: return Role::BassDrumModulator;
    case drum::bassDrumCarrier: return Role::BassDrumCarrier;
    case drum::hiHat: return Role::HiHat;
    case drum::tomTom: return Role::TomTom;
    case drum::snare: return Role::Snare;
    case drum::cymbal: return Role::Cymbal;
    default: return modulator ? Role::Modulator : Role::Carrier;
    }
}

// What the slots of one sample hand on to later slots of the same sample.
struct SampleInProgress {
    std::uint32_t tremolo = 0;
    NoiseGenerator noise;                                  // as this sample's slots read it
    std::array<std::int32_t, channelCount> modulatorOut{}; // for the channel's carrier
    std::uint32_t hiHatPhase = 0;                          // for the snare and the cymbal
    std::array<std::int32_t, voice::count> voices{};       // what each voice adds to the mix
};

// The envelope: the attenuation the operator sounds at on this sample, and the clock for
// the next one; `restarted` tells whether a key-on restarted the note on this sample.
std::uint32_t envelopeStage(const ChipState& chip, Operator& op, const SampleInProgress& s, bool& restarted) {
    const std::uint32_t attenuation = envelope::attenuation(op, chip.levelOf(op, s.tremolo));
    restarted = envelope::clock(op, chip.sample);
    return attenuation;
}

// The phase: the wave index the slot reads on this sample.
std::uint32_t phaseStage(ChipState& chip, int slot, Role role, SampleInProgress& s) {
    const Operator& op = chip.operators[slot];
    const Channel& ch = chip.channelOf(op);
    const std::uint32_t own = phaseIndex(op.phase) & 0x3FF;
    switch (role) {
    case Role::Modulator:
    case Role::BassDrumModulator: return own + static_cast<std::uint32_t>(ch.feedback());
    case Role::Carrier:
    case Role::BassDrumCarrier:
        return ch.regs.additive() ? own : own + static_cast<std::uint32_t>(s.modulatorOut[op.channel]);
    case Role::HiHat:
        s.hiHatPhase = own;
        return rhythm::hiHatIndex(rhythm::metallicBit(own, chip.cymbalPhase), s.noise.bitForSlot(drum::hiHat));
    case Role::TomTom: return own;
    case Role::Snare: return rhythm::snareIndex(s.hiHatPhase, s.noise.bitForSlot(drum::snare));
    case Role::Cymbal:
        chip.cymbalPhase = static_cast<std::uint16_t>(own);
        return rhythm::cymbalIndex(rhythm::metallicBit(s.hiHatPhase, own));
    }
    return own;
}

// The operator's output goes to its channel's carrier and feedback, and to its voice's
// part of the mix.
void mixStage(ChipState& chip, int slot, Role role, std::int32_t out, SampleInProgress& s) {
    const int channel = chip.operators[slot].channel;
    Channel& ch = chip.channels[channel];
    switch (role) {
    case Role::Modulator:
        ch.pushFirstOutput(out);
        s.modulatorOut[channel] = out;
        if (ch.regs.additive())
            s.voices[channel] += out;
        break;
    case Role::BassDrumModulator: // its output is never heard, whatever the connection
        ch.pushFirstOutput(out);
        s.modulatorOut[channel] = out;
        break;
    case Role::Carrier: s.voices[channel] += out; break;
    case Role::BassDrumCarrier: s.voices[voice::bassDrum] += 2 * out; break;
    // The drums of the channels' first operators are their feedback history.
    case Role::HiHat:
        ch.pushFirstOutput(out);
        s.voices[voice::hiHat] += 2 * out;
        break;
    case Role::TomTom:
        ch.pushFirstOutput(out);
        s.voices[voice::tomTom] += 2 * out;
        break;
    case Role::Snare: s.voices[voice::snare] += 2 * out; break;
    case Role::Cymbal: s.voices[voice::cymbal] += 2 * out; break;
    }
}

void slot(ChipState& chip, int slot, SampleInProgress& s) {
    Operator& op = chip.operators[slot];
    const Role role = roleOf(chip, slot);
    bool restarted = false;
    const std::uint32_t attenuation = envelopeStage(chip, op, s, restarted);
    const std::uint32_t index = phaseStage(chip, slot, role, s);
    mixStage(chip, slot, role, operatorOutput(waveformTable[op.wave].data(), index, attenuation), s);
    const std::uint32_t step = chip.phaseStep(op);
    op.phase = restarted ? step : op.phase + step;
}

} // namespace

std::array<std::int32_t, voice::count> nextVoices(ChipState& chip) {
    SampleInProgress s;
    s.tremolo = chip.tremoloAttenuation();
    s.noise = chip.noiseNow();
    for (int i = 0; i < operatorCount; ++i)
        slot(chip, i, s);
    chip.stepNoiseTo(chip.sample + 1);
    chip.advance(1);
    return s.voices;
}

std::int32_t nextSample(ChipState& chip) {
    const auto voices = nextVoices(chip);
    std::int32_t mix = 0;
    for (const std::int32_t v : voices)
        mix += v;
    return std::clamp(mix, std::int32_t{-32768}, std::int32_t{32767});
}

void render(ChipState& chip, std::int32_t* out, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = nextSample(chip);
}

void renderVoices(ChipState& chip, const VoiceOutputs& voices, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto sample = nextVoices(chip);
        for (int v = 0; v < voice::count; ++v)
            voices[v][i] = sample[v];
    }
}

} // namespace opl::plain
