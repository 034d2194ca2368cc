#pragma once

#include "FileClasses/adl/AdlibLogger.h"
#include "recording/NoteSink.h"
#include "recording/VoiceRegisters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Turns the driver's register writes into notes for a NoteSink: keeps the registers as the
// chip holds them and, after every write, looks at each voice's key, pitch and level. It
// only listens: the driver and the chip go on exactly as without it. What it keeps does
// not grow with the song: the notes go to the sink as they come.
//
// A key-on that falls silent at once is no note: the driver keys a voice so when it starts
// a program on it, to silence whatever the voice still played.
class NoteTracker final : public AdlibLogger {
public:
    // `frequency`: the rate of the frames the driver's times count.
    NoteTracker(int frequency, NoteSink& sink);
    NoteTracker(const NoteTracker&) = delete;
    NoteTracker& operator=(const NoteTracker&) = delete;

    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override;
    void logInstrument(unsigned int time, int channel, int instrument) override;

    // Writes from frame `frame` on are not taken (a loop's second pass).
    void setEnd(std::uint32_t frame) { endFrame = frame; }
    // Tick `tick` is over, the song at tempo `tempo` in it.
    void tickEnded(std::uint32_t tick, int tempo);
    // Every note still down is released at frame `frame` (or at the end set before, if
    // earlier): the tick where the notes end.
    std::uint32_t finish(std::uint32_t frame);

    // The song's instruments, by their numbers, in the order it first loaded them.
    const std::vector<int>& instruments() const { return loaded; }

private:
    std::uint32_t tickOf(std::uint32_t frame) const;
    void follow(int voice, std::uint32_t tick);
    void flushBend(int voice);
    void release(int voice, std::uint32_t tick);

    struct Voice {
        bool sounding = false;  // keyed, and its note is told
        bool silencing = false; // keyed by a silencing key-on
        double startPitch = 0;
        double lastPitch = 0;
        std::optional<NoteSheet::Bend> pendingBend; // of the latest tick: a later write may move it
    };

    int frequency;
    NoteSink& sink;
    std::uint32_t endFrame = UINT32_MAX;
    VoiceRegisters registers;
    std::array<Voice, oplvoice::count> voices{};
    std::vector<int> loaded;
};
