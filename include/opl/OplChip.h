#pragma once

#include "opl/OplChannel.h"
#include "opl/OplEnvelope.h"
#include "opl/OplNoise.h"
#include "opl/OplOperator.h"
#include "opl/OplRegisters.h"
#include "opl/OplResampler.h"
#include "opl/OplTables.h"
#include "opl/OplVoice.h"
#include "opl/OplWriteQueue.h"

#include <array>
#include <cstdint>

namespace opl {

// An OPL2-compatible FM synthesis chip, computed sample for sample as the chip computes
// its native samples at 49716 Hz, and resampled to the rate given to reset().
//
// Writes take effect just before a native sample, in the order they were made; the chip
// samples its key bits once per native sample, so a key bit cleared and set again before
// the same sample never released the note. The output is a function of the writes and the
// native samples they were made before, whatever the sizes of the generateStream calls.
// Registers of the second bank (0x100-0x1FF) are accepted and ignored.
class OplChip {
public:
    OplChip() { reset(nativeRate); }

    // Power-on state: every register 0, every operator silent, no write pending.
    void reset(std::uint32_t sampleRate);
    // A write applied just before the next native sample.
    void writeRegBuffered(std::uint16_t reg, std::uint8_t value);
    // A write applied just before native sample `due` (the next one at the latest), after
    // every write made before it.
    void writeRegAt(std::uint64_t due, std::uint16_t reg, std::uint8_t value);
    // The native sample the chip computes next, counted from reset.
    std::uint64_t nextNativeSample() const { return sample; }
    // Exactly 2 x frames values, left then right, clipped to 16 bits; both sides carry the
    // same signal.
    void generateStream(std::int16_t* out, std::uint32_t frames);
    // Every operator released to full attenuation and no write pending: the notes have
    // died away, and until the next key-on the chip sounds as an idle chip does.
    bool allOperatorsSilent() const;
    // Whether the chip may skip work that cannot change a sample (on by default). Off,
    // every operator's envelope is clocked on every sample and every voice is computed in
    // full; the output is the same.
    void setShortcuts(bool on) { shortcuts = on; }

private:
    // Register groups
    void applyWrite(std::uint16_t reg, std::uint8_t value);
    void writeTest(std::uint8_t value);                                 // 0x01
    void writeKeyboardSplit(std::uint8_t value);                        // 0x08
    void writeOperatorFlags(Operator& op, std::uint8_t value);          // 0x20
    void writeLevels(Operator& op, std::uint8_t value);                 // 0x40
    void writeAttackDecay(Operator& op, std::uint8_t value);            // 0x60
    void writeSustainRelease(Operator& op, std::uint8_t value);         // 0x80
    void writeWaveform(Operator& op, std::uint8_t value);               // 0xE0
    void writeFrequencyLow(Channel& ch, std::uint8_t value);            // 0xA0
    void writeKeyBlockFrequency(Channel& ch, std::uint8_t value);       // 0xB0
    void writeFeedbackConnection(Channel& ch, std::uint8_t value);      // 0xC0
    void writeRhythm(std::uint8_t value);                               // 0xBD

    // What the registers imply
    void updateFrequency(Channel& ch);
    void updateOperator(Operator& op);
    void setKey(Operator& op, std::uint8_t source, bool on);

    // The native pipeline, run over stretches of samples in which no write comes, the
    // LFOs hold still and no note restarts after the first sample.
    void renderNative(std::int32_t* out, std::uint32_t count);
    void applyDueWrites();
    std::uint32_t stretchLength(std::uint32_t wanted) const;
    bool restartDue() const;
    void renderStretch(std::int32_t* out, std::uint32_t count);
    void runEnvelopes(std::uint32_t count);
    const std::uint16_t* trackOf(int op);
    bool inaudible(int op) const { return runs[op].lowest >= attenuationInaudible; }
    bool steadyOperator(int op) const { return shortcuts && runs[op].lowest == runs[op].highest; }
    // Whether an operator is to be computed in full: it may be heard, or shortcuts are off.
    bool heard(int op) const { return !shortcuts || !inaudible(op); }
    const std::uint16_t* drumTrack(int op) { return heard(op) ? trackOf(op) : nullptr; }
    Voice prepareVoice(Channel& ch);
    void renderTwoOperatorChannels(std::int32_t* out, std::uint32_t count);
    void renderRhythm(std::int32_t* out, std::uint32_t count);
    struct Drum; // one drum's operator, set up for one stretch
    void renderQuietDrums(std::int32_t* out, std::uint32_t count, Drum& hh, Drum& tt, Drum& sd, Drum& tc);
    void finishStretch(std::uint32_t count);

    // The LFOs and the phase step at the current sample
    std::uint32_t tremoloAttenuation() const;
    unsigned vibratoPosition() const { return static_cast<unsigned>((sample / vibratoSamplesPerPosition) & 7); }
    std::uint32_t currentStep(const Operator& op) const;

    const Channel& channelOf(const Operator& op) const { return channels[op.channel]; }
    int numberOf(const Operator* op) const { return static_cast<int>(op - operators.data()); }

    ChipRegisters chipRegs;
    std::array<Operator, operatorCount> operators{};
    std::array<Channel, channelCount> channels{};

    // The next native sample; the envelope timer and the vibrato position follow from it.
    std::uint64_t sample = 0;
    // Tremolo's depth as of the previous sample: the chip latches its value a sample ahead.
    bool tremoloDeepLatched = false;
    std::uint32_t tremoloPosition = 0; // of 210, one every 64 samples
    bool keyOnPending = false;       // a key went on: some note may restart on the next sample
    NoiseGenerator noise;
    std::uint64_t noiseSample = 0;   // the sample `noise` stands at
    std::uint16_t cymbalPhase = 0;   // the cymbal's phase bits at the last sample in rhythm mode
    bool shortcuts = true;

    WriteQueue writes;
    LinearResampler resampler;

    // Per stretch: each operator's attenuation track.
    std::array<EnvelopeTrack, operatorCount> tracks{};
    std::array<EnvelopeRun, operatorCount> runs{};
    std::uint32_t tracksFilled = 0; // a bit per operator: its track holds this stretch
    std::array<std::int32_t, stretchMax + 1> quietSteps{}; // the quiet voices' output, as changes
    std::int32_t modOut[channelCount][stretchMax]{};       // the sounding voices' modulators

    // Native samples of the current generateStream call; never computed ahead of a call,
    // so that every write is applied before the native sample it is due for.
    static constexpr std::uint32_t nativeBlock = 1024;
    std::array<std::int32_t, nativeBlock> native{};
};

} // namespace opl
