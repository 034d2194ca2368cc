#pragma once

#include "kestplay/Voices.hpp"
#include "recording/VoiceRegisters.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the live view shows, handed over by the audio thread after each block and read on
// the main thread: the voices as the registers the driver wrote leave them, and their
// output peaks. It reads what the track renderer keeps anyway; nothing of the chip or the
// driver changes for it.
class VoiceMonitor {
public:
    // Audio thread, after a block: each voice's peak output in it, of its full scale.
    void publish(const VoiceRegisters& registers, const std::array<double, oplvoice::count>& peaks);
    // The main thread: the voices as last published, each with the loudest peak since the
    // last call.
    kestplay::VoiceLooks takeLooks();

private:
    std::array<std::atomic<std::uint64_t>, oplvoice::count> published{};
    std::array<std::atomic<std::uint32_t>, oplvoice::count> loudestSinceTaken{};
};
