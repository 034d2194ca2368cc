#include "playback/VoiceMonitor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double levelScale = 65535;

// A look in 64 bits: present, keyed, key + 1 (0: none), instrument + 1. The level goes apart.
std::uint64_t pack(const kestplay::VoiceLook& look) {
    return std::uint64_t{look.present} | std::uint64_t{look.keyed} << 1 |
           static_cast<std::uint64_t>(look.key + 1) << 8 | static_cast<std::uint64_t>(look.instrument + 1) << 16;
}

kestplay::VoiceLook unpack(std::uint64_t bits) {
    kestplay::VoiceLook look;
    look.present = (bits & 1) != 0;
    look.keyed = (bits & 2) != 0;
    look.key = static_cast<int>((bits >> 8) & 0xFF) - 1;
    look.instrument = static_cast<int>((bits >> 16) & 0xFFFF) - 1;
    return look;
}

} // namespace

void VoiceMonitor::publish(const VoiceRegisters& registers, const std::array<double, oplvoice::count>& peaks) {
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        kestplay::VoiceLook look;
        look.present = registers.present(voice);
        look.keyed = registers.keyed(voice);
        // A melodic voice whose F-number is 0 has no pitch to show.
        if (const double pitch = registers.pitch(voice); !oplvoice::isDrum(voice) && pitch > 0)
            look.key = static_cast<int>(std::lround(pitch));
        look.instrument = registers.instrument(voice);
        published[voice].store(pack(look), std::memory_order_relaxed);
        // The loudest of the blocks since the view last looked: a short drum stroke shows.
        const auto level = static_cast<std::uint32_t>(std::lround(std::clamp(peaks[voice], 0.0, 1.0) * levelScale));
        std::uint32_t loudest = loudestSinceTaken[voice].load(std::memory_order_relaxed);
        while (level > loudest &&
               !loudestSinceTaken[voice].compare_exchange_weak(loudest, level, std::memory_order_relaxed)) {
        }
    }
}

kestplay::VoiceLooks VoiceMonitor::takeLooks() {
    kestplay::VoiceLooks looks;
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        looks[voice] = unpack(published[voice].load(std::memory_order_relaxed));
        looks[voice].level = loudestSinceTaken[voice].exchange(0, std::memory_order_relaxed) / levelScale;
    }
    return looks;
}
