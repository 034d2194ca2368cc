#pragma once

#include "FileClasses/adl/AdlibLogger.h"
#include "FileClasses/adl/OplVoices.h"

#include <array>
#include <cstdint>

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
    // MIDI pitch of a melodic voice's F-number and block.
    double pitch(int voice) const;
    // The lowest total level (0 loudest to 63) of the operators the voice is heard through.
    unsigned level(int voice) const;
    int instrument(int voice) const;
    // The voice's heard operators have the fastest attack and decay to the lowest sustain
    // level: a key-on falls silent at once. The driver keys a voice so to silence it.
    bool fallsSilentAtOnce(int voice) const;

private:
    std::array<std::uint8_t, 256> regs{};
    std::array<int, oplvoice::melodicCount> channelInstrument{};
};
