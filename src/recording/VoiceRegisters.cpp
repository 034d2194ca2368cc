/*
 * Answers questions about the voices of an OPL chip from its register values: which exist, which
 * are keyed, and their pitch, level and instrument. Melodic voices come first and use their own
 * number as channel; drums follow and find their slot, key bit and channel in tables indexed from
 * melodicCount. pitch() starts from the F-number and block and shifts the result by the
 * fundamental, which is cached per voice.
 */
#include "recording/VoiceRegisters.h"

#include <algorithm>
#include <cmath>

using namespace oplvoice;

namespace {

constexpr std::uint8_t keyBit = 0x20;

// The slots of the operators a voice is heard through: a melodic voice's carrier, and its
// modulator too when both sound side by side; a drum's own operator.
struct HeardSlots {
    // The second entry counts only when count is 2.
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
    // Rhythm mode takes the melodic voices from 6 up for the drums, so those and the drums are
    // never present together.
    return isDrum(voice) ? rhythmMode() : voice < 6 || !rhythmMode();
}

bool VoiceRegisters::keyed(int voice) const {
    if (!present(voice))
        return false;
    if (!isDrum(voice))
        return (regs[0xB0 + voice] & keyBit) != 0;
    const int drum = voice - melodicCount;
    // A drum sounds through its own bit in 0xBD or through the key bit of the channel it borrows.
    return (regs[0xBD] & drumKeyBit[drum]) != 0 || (regs[0xB0 + drumChannel[drum]] & keyBit) != 0;
}

PitchRegisters VoiceRegisters::pitchRegisters(int voice) const {
    // The modulator table is indexed by voice directly, so this is for melodic voices only.
    const std::uint8_t modulator = modulatorSlot[voice];
    const std::uint8_t carrier = modulator + 3;
    PitchRegisters r;
    r.modulatorFlags = regs[0x20 + modulator];
    r.carrierFlags = regs[0x20 + carrier];
    r.modulatorLevel = regs[0x40 + modulator];
    r.carrierLevel = regs[0x40 + carrier];
    r.modulatorAttack = regs[0x60 + modulator];
    r.carrierAttack = regs[0x60 + carrier];
    r.modulatorWave = regs[0xE0 + modulator];
    r.carrierWave = regs[0xE0 + carrier];
    r.connection = regs[0xC0 + voice];
    r.waveSelect = (regs[0x01] & 0x20) != 0;
    r.fnum = fnumOf(voice);
    r.block = blockOf(voice);
    return r;
}

unsigned VoiceRegisters::fnumOf(int voice) const {
    // With 0x31 in 0xB0 and 0x98 in 0xA0, the F-number is 0x198 and the block 4; the masks drop
    // the key bit.
    return static_cast<unsigned>((regs[0xB0 + voice] & 3) << 8 | regs[0xA0 + voice]);
}

unsigned VoiceRegisters::blockOf(int voice) const {
    return (regs[0xB0 + voice] >> 2) & 7u;
}

double VoiceRegisters::registerPitch(int voice) const {
    if (isDrum(voice))
        return 0;
    return midiPitch(fnumOf(voice), blockOf(voice));
}

int VoiceRegisters::fundamentalHalves(int voice) const {
    if (isDrum(voice))
        return 2;
    PitchRegisters r = pitchRegisters(voice);
    // Of the F-number, only the top bits that choose the key scale level matter.
    r.fnum &= 0x3C0;
    // The cache holds while the masked registers stay equal: a bend from 0x198 to 0x1A0 gives
    // 0x180 both times and reuses the result.
    std::optional<Fundamental>& last = fundamentals[voice];
    if (!last || last->registers != r)
        last = Fundamental{r, oplvoice::fundamentalHalves(r)};
    return last->halves;
}

double VoiceRegisters::pitch(int voice) const {
    const double plain = registerPitch(voice);
    if (plain == 0)
        return 0;
    // Halves are relative to the register pitch: 2 leaves it alone, 1 lowers it by 12 semitones, 4
    // raises it by 12.
    return std::clamp(plain + 12.0 * std::log2(fundamentalHalves(voice) / 2.0), 0.0, 127.0);
}

unsigned VoiceRegisters::level(int voice) const {
    const HeardSlots heard = heardSlots(voice, regs);
    const int channel = isDrum(voice) ? drumChannel[voice - melodicCount] : voice;
    // Attenuation is counted in quarter steps and less is louder, so the loudest heard operator
    // decides. The return rounds to whole steps: 9 gives 2, 10 gives 3.
    unsigned lowest = 63 * 4;
    for (int i = 0; i < heard.count; ++i)
        lowest = std::min(lowest, levelAttenuation(regs[0x40 + heard.slots[i]], fnumOf(channel), blockOf(channel)));
    return std::min((lowest + 2) / 4, 63u);
}

int VoiceRegisters::instrument(int voice) const {
    return channelInstrument[isDrum(voice) ? drumChannel[voice - melodicCount] : voice];
}

bool VoiceRegisters::fallsSilentAtOnce(int voice) const {
    const HeardSlots heard = heardSlots(voice, regs);
    for (int i = 0; i < heard.count; ++i) {
        const std::uint8_t slot = heard.slots[i];
        // Attack and decay must both be at their fastest and the sustain level at its quietest, in
        // every heard operator; the release rate is not looked at.
        if (regs[0x60 + slot] != 0xFF || (regs[0x80 + slot] >> 4) != 0x0F)
            return false;
    }
    return true;
}
