/*
 * Passes a picture of the voices from whoever holds the registers to a reader on another thread,
 * without a lock. publish() packs each voice into one atomic 64-bit word and looks() unpacks the
 * words again. The fields of one voice therefore belong together, while two voices may come from
 * different calls of publish().
 */
#include "realtime/VoiceMonitor.h"

#include <algorithm>
#include <cmath>

namespace {

// A look in 64 bits: present, keyed, key + 1 (0: none), instrument + 1, level in 1/65535.
std::uint64_t pack(const VoiceLook& look) {
    // The clamp keeps the rounded level within 16 bits: 0.5 becomes 32768.
    const auto level = static_cast<std::uint64_t>(std::lround(std::clamp(look.level, 0.0, 1.0) * 65535));
    // The fields are not masked, so a key has to stay within -1..254 and an instrument within
    // -1..65534 to keep out of its neighbour's bits.
    return std::uint64_t{look.present} | std::uint64_t{look.keyed} << 1 |
           static_cast<std::uint64_t>(look.key + 1) << 8 | static_cast<std::uint64_t>(look.instrument + 1) << 16 |
           level << 32;
}

VoiceLook unpack(std::uint64_t bits) {
    VoiceLook look;
    look.present = (bits & 1) != 0;
    look.keyed = (bits & 2) != 0;
    look.key = static_cast<int>((bits >> 8) & 0xFF) - 1;
    look.instrument = static_cast<int>((bits >> 16) & 0xFFFF) - 1;
    look.level = static_cast<double>((bits >> 32) & 0xFFFF) / 65535;
    return look;
}

} // namespace

void VoiceMonitor::publish(const VoiceRegisters& registers, const std::array<double, oplvoice::count>& peaks) {
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        VoiceLook look;
        look.present = registers.present(voice);
        look.keyed = registers.keyed(voice);
        // A melodic voice whose F-number is 0 has no pitch to show.
        if (const double pitch = registers.pitch(voice); !oplvoice::isDrum(voice) && pitch > 0)
            look.key = static_cast<int>(std::lround(pitch));
        look.instrument = registers.instrument(voice);
        look.level = peaks[voice];
        published[voice].store(pack(look), std::memory_order_relaxed);
    }
}

VoiceLooks VoiceMonitor::looks() const {
    VoiceLooks looks;
    for (int voice = 0; voice < oplvoice::count; ++voice)
        looks[voice] = unpack(published[voice].load(std::memory_order_relaxed));
    return looks;
}
