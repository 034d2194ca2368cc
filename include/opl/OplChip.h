#pragma once

#include "opl/OplChannel.h"
#include "opl/OplOperator.h"
#include "opl/OplResampler.h"
#include "opl/OplTables.h"

#include <array>
#include <cstdint>

namespace opl {

// An OPL2-compatible FM synthesis chip, computed at its native rate of 49716 Hz and
// resampled to the rate given to reset(). Register writes take effect at once, before the
// next native sample, so none is lost or reordered however many come between two
// generateStream calls. Registers of the second bank (0x100-0x1FF) are accepted and ignored.
class OplChip {
public:
    OplChip() { reset(nativeRate); }

    // Power-on state: every register 0, every operator silent.
    void reset(std::uint32_t sampleRate);
    void writeRegBuffered(std::uint16_t reg, std::uint8_t value);
    // Exactly 2 x frames values, left then right, clipped to 16 bits; both sides carry the
    // same signal.
    void generateStream(std::int16_t* out, std::uint32_t frames);
    // Every operator released to full attenuation: the notes have died away, and until
    // the next key-on the chip sounds as an idle chip does.
    bool allOperatorsSilent() const;

private:
    // Register groups
    void writeTest(std::uint8_t value);                                 // 0x01
    void writeNoteSelect(std::uint8_t value);                           // 0x08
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
    void updatePhaseIncrement(Operator& op);
    void updateLevel(Operator& op);
    void updateRates(Operator& op);
    void setKey(Operator& op, std::uint8_t source, bool on);
    void keyOn(Operator& op);
    void keyOff(Operator& op);

    // The per-sample pipeline, run over segments in which the LFOs hold still
    void renderNative(std::int32_t* out, std::uint32_t count);
    void renderSegment(std::int32_t* out, std::uint32_t count);
    struct Voice; // a sounding two-operator channel, set up for one segment
    void prepareVoice(Voice& voice, Channel& ch, unsigned gainShift, std::uint32_t count);
    template <int N>
    static void renderVoices(Voice* voices, std::int32_t* out, std::uint32_t count);
    void renderTwoOperatorChannels(std::int32_t* out, std::uint32_t count);
    void renderRhythm(std::int32_t* out, std::uint32_t count);
    void advanceTimers(std::uint64_t count);
    std::uint32_t advanceNoise();
    std::uint32_t currentIncrement(const Operator& op) const;
    std::uint32_t currentLevel(const Operator& op) const;

    const Channel& channelOf(const Operator& op) const { return channels[op.channel]; }

    std::array<Operator, operatorCount> operators{};
    std::array<Channel, channelCount> channels{};

    bool waveSelectEnabled = false;
    bool noteSelect = false;
    bool tremoloDeep = false;
    bool vibratoDeep = false;
    bool rhythmMode = false;
    std::uint8_t rhythmKeys = 0;

    std::uint32_t envelopeCounter = 0;
    std::uint32_t tremoloPosition = 0;
    std::uint32_t tremoloTimer = 0;
    std::uint16_t tremoloAttenuation = 0;
    std::uint32_t vibratoPosition = 0;
    std::uint32_t vibratoTimer = 0;
    std::uint32_t noise = 1;

    LinearResampler resampler;
    // Native samples of the current generateStream call; never computed ahead of a call,
    // so that every write is heard from the very next native sample.
    static constexpr std::uint32_t nativeBlock = 1024;
    std::array<std::int32_t, nativeBlock> native{};
    std::uint32_t nativeRead = 0;
    std::uint32_t nativeFilled = 0;
};

} // namespace opl
