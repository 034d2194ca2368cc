#pragma once

#include "FileClasses/adl/AdlibLogger.h"
#include "recording/NoteSheet.h"
#include "recording/VoiceRegisters.h"

#include <array>
#include <cstdint>

// Turns the driver's register writes into a NoteSheet: keeps the registers as the chip
// holds them and, after every write, looks at each voice's key, pitch and level. It only
// listens: the driver and the chip go on exactly as without it.
//
// A key-on that falls silent at once is no note: the driver keys a voice so when it starts
// a program on it, to silence whatever the voice still played.
class NoteTracker final : public AdlibLogger {
public:
    // `frequency`: the rate of the frames the driver's times count.
    explicit NoteTracker(int frequency);
    NoteTracker(const NoteTracker&) = delete;
    NoteTracker& operator=(const NoteTracker&) = delete;

    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override;
    void logInstrument(unsigned int time, int channel, int instrument) override;

    // Writes from frame `frame` on are not taken (a loop's second pass).
    void setEnd(std::uint32_t frame) { endFrame = frame; }
    // The sheet, every note still down released at frame `frame` (or at the end set before,
    // if earlier).
    NoteSheet finish(std::uint32_t frame);

private:
    std::uint32_t tickOf(std::uint32_t frame) const;
    void follow(int voice, std::uint32_t tick);

    int frequency;
    std::uint32_t endFrame = UINT32_MAX;
    VoiceRegisters registers;
    std::array<bool, oplvoice::count> sounding{};  // keyed, and its note is the last of its voice
    std::array<bool, oplvoice::count> silencing{}; // keyed by a silencing key-on
    std::array<double, oplvoice::count> lastPitch{};
    NoteSheet sheet;
};
