#pragma once

#include "FileClasses/adl/AdlibLogger.h"
#include "FileClasses/adl/OplVoices.h"
#include "FileClasses/adl/VoicePitch.h"

#include <array>
#include <cstdint>
#include <optional>

// The chip's registers as the driver's writes left them, read voice by voice: whether a
// voice is keyed, its pitch and level, and which of the song's instruments its channel
// loaded last. A voice is keyed while its channel's key bit is set or, in rhythm mode, the
// drum's bit in 0xBD (the drums sound through channels 7 to 9, which then play no melody).
// As a logger it keeps what the driver writes.
class VoiceRegisters final : public AdlibLogger {
public:
    static constexpr int noInstrument = -1;

    VoiceRegisters() { channelInstrument.fill(noInstrument); }

    void write(std::uint8_t reg, std::uint8_t value) { regs[reg] = value; }
    void logOPL(unsigned int, unsigned char reg, unsigned char val) override { write(reg, val); }
    void logInstrument(unsigned int, int channel, int instrument) override { loadInstrument(channel, instrument); }
    // Channel `channel` loaded instrument `instrument`; the control channel (9) has no voice.
    void loadInstrument(int channel, int instrument);

    bool rhythmMode() const { return (regs[0xBD] & 0x20) != 0; }
    // The voice exists: voices 7 to 9 outside rhythm mode, the drums in it.
    bool present(int voice) const;
    bool keyed(int voice) const;
    // MIDI pitch of a melodic voice as it sounds: its fundamental (oplvoice::fundamentalHalves);
    // 0 for a drum or while its F-number is 0.
    double pitch(int voice) const;
    // MIDI pitch of a melodic voice's F-number and block: what it sounds at when both its
    // operators run at multiplier 1.
    double registerPitch(int voice) const;
    // The fundamental as a multiple of the F-number and block's frequency, in halves (2: the
    // same).
    int fundamentalHalves(int voice) const;
    // The lowest attenuation of the operators the voice is heard through, total level and
    // key scale level, in total-level steps of 0.75 dB (0 loudest to 63).
    unsigned level(int voice) const;
    int instrument(int voice) const;
    // The voice's heard operators have the fastest attack and decay to the lowest sustain
    // level: a key-on falls silent at once. The driver keys a voice so to silence it.
    bool fallsSilentAtOnce(int voice) const;

private:
    oplvoice::PitchRegisters pitchRegisters(int voice) const;
    unsigned fnumOf(int channel) const;
    unsigned blockOf(int channel) const;

    std::array<std::uint8_t, 256> regs{};
    // The last fundamental found for each channel and what it was found from: the registers
    // change far more often than what decides it.
    struct Fundamental {
        oplvoice::PitchRegisters registers;
        int halves = 0;
    };
    mutable std::array<std::optional<Fundamental>, oplvoice::melodicCount> fundamentals{};
    std::array<int, oplvoice::melodicCount> channelInstrument{};
};
