/*
 * Answers questions about the voices of an OPL chip from a copy of its registers: whether one
 * sounds, how high, how loud and with which instrument. Melodic voices are numbered first and the
 * drums follow them. Level and silence are judged by the operators that are heard, which
 * heardSlots() picks.
 */
#include "recording/VoiceRegisters.h"

#include <algorithm>

using namespace oplvoice;

namespace {

constexpr std::uint8_t keyBit = 0x20;

// The slots of the operators a voice is heard through: a melodic voice's carrier, and its
// modulator too when both sound side by side; a drum's own operator.
struct HeardSlots {
    std::array<std::uint8_t, 2> slots{};
    int count = 0;
};

HeardSlots heardSlots(int voice, const std::array<std::uint8_t, 256>& regs) {
    if (isDrum(voice))
        return {{drumSlot[voice - melodicCount], 0}, 1};
    const std::uint8_t modulator = modulatorSlot[voice];
    const bool additive = (regs[0xC0 + voice] & 1) != 0;
    return {{static_cast<std::uint8_t>(modulator + 3), modulator}, additive ? 2 : 1};
}

} // namespace

void VoiceRegisters::loadInstrument(int channel, int instrument) {
    if (channel >= 0 && channel < melodicCount)
        channelInstrument[channel] = instrument;
}

bool VoiceRegisters::present(int voice) const {
    // In rhythm mode the drums take the place of the melodic voices from 6 up.
    return isDrum(voice) ? rhythmMode() : voice < 6 || !rhythmMode();
}

bool VoiceRegisters::keyed(int voice) const {
    if (!present(voice))
        return false;
    if (!isDrum(voice))
        return (regs[0xB0 + voice] & keyBit) != 0;
    const int drum = voice - melodicCount;
    // A drum can be struck by its own bit or by the key bit of the channel it borrows.
    return (regs[0xBD] & drumKeyBit[drum]) != 0 || (regs[0xB0 + drumChannel[drum]] & keyBit) != 0;
}

// Takes a melodic voice. Example: 0x31 in the high register and 0x44 in the low one give frequency
// number 0x144 in block 4.
double VoiceRegisters::pitch(int voice) const {
    const std::uint8_t high = regs[0xB0 + voice];
    return midiPitch(static_cast<unsigned>((high & 3) << 8 | regs[0xA0 + voice]), (high >> 2) & 7u);
}

// The register holds attenuation, so the lowest value belongs to the loudest operator.
unsigned VoiceRegisters::level(int voice) const {
    const HeardSlots heard = heardSlots(voice, regs);
    unsigned lowest = 63;
    for (int i = 0; i < heard.count; ++i)
        lowest = std::min(lowest, regs[0x40 + heard.slots[i]] & 0x3Fu);
    return lowest;
}

int VoiceRegisters::instrument(int voice) const {
    return channelInstrument[isDrum(voice) ? drumChannel[voice - melodicCount] : voice];
}

bool VoiceRegisters::fallsSilentAtOnce(int voice) const {
    const HeardSlots heard = heardSlots(voice, regs);
    for (int i = 0; i < heard.count; ++i) {
        const std::uint8_t slot = heard.slots[i];
        // Fastest attack and decay with the faintest sustain level; one heard operator without
        // them is enough for a no.
        if (regs[0x60 + slot] != 0xFF || (regs[0x80 + slot] >> 4) != 0x0F)
            return false;
    }
    return true;
}
