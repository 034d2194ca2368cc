#pragma once

#include "FileClasses/adl/AdlibLogger.h"
#include "realtime/VoiceView.h"
#include "recording/VoiceRegisters.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the live view shows, gathered on the audio thread and read on the main thread: a
// logger that keeps the registers the driver writes (it only listens), and the voices'
// output peaks the renderer hands it after each block.
class VoiceMonitor final : public AdlibLogger {
public:
    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override;
    void logInstrument(unsigned int time, int channel, int instrument) override;

    // Audio thread, after a block: each voice's peak output in it, of its full scale.
    void publish(const std::array<double, oplvoice::count>& peaks);
    // Any thread: the voices as last published.
    VoiceLooks looks() const;

private:
    VoiceRegisters registers; // the audio thread's
    std::array<std::atomic<std::uint64_t>, oplvoice::count> published{};
};
