#include "recording/NoteTracker.h"

#include <algorithm>
#include <cmath>

using namespace oplvoice;

namespace {

constexpr std::uint8_t keyBit = 0x20;
constexpr std::uint8_t rhythmModeBit = 0x20;

} // namespace

int NoteSheet::velocityOf(unsigned totalLevel) {
    const double decibels = -0.75 * std::min(totalLevel, 63u);
    return std::clamp(static_cast<int>(std::lround(127.0 * std::pow(10.0, decibels / 40.0))), 1, 127);
}

NoteTracker::NoteTracker(int frequency) : frequency(frequency) {
    channelInstrument.fill(NoteSheet::noInstrument);
}

std::uint32_t NoteTracker::tickOf(std::uint32_t frame) const {
    // Ticks start on whole frames; the nearest tick is the one a write belongs to.
    const std::uint64_t scaled = std::uint64_t{frame} * NoteSheet::ticksPerSecond + static_cast<std::uint64_t>(frequency) / 2;
    return static_cast<std::uint32_t>(scaled / static_cast<std::uint64_t>(frequency));
}

void NoteTracker::logOPL(unsigned int time, unsigned char reg, unsigned char val) {
    if (time >= endFrame)
        return;
    regs[reg] = val;
    const std::uint32_t tick = tickOf(time);
    for (int voice = 0; voice < count; ++voice)
        follow(voice, tick);
}

void NoteTracker::logInstrument(unsigned int time, int channel, int instrument) {
    if (time >= endFrame || channel < 0 || channel >= melodicCount)
        return;
    channelInstrument[channel] = instrument;
    if (std::find(sheet.instruments.begin(), sheet.instruments.end(), instrument) == sheet.instruments.end())
        sheet.instruments.push_back(instrument);
}

bool NoteTracker::keyed(int voice) const {
    const bool rhythmMode = (regs[0xBD] & rhythmModeBit) != 0;
    if (!isDrum(voice))
        return (regs[0xB0 + voice] & keyBit) != 0 && !(rhythmMode && voice >= 6);
    const int drum = voice - melodicCount;
    return rhythmMode && ((regs[0xBD] & drumKeyBit[drum]) != 0 || (regs[0xB0 + drumChannel[drum]] & keyBit) != 0);
}

double NoteTracker::pitchOf(int voice) const {
    const std::uint8_t high = regs[0xB0 + voice];
    return midiPitch(static_cast<unsigned>((high & 3) << 8 | regs[0xA0 + voice]), (high >> 2) & 7u);
}

namespace {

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

unsigned NoteTracker::levelOf(int voice) const {
    const HeardSlots heard = heardSlots(voice, regs);
    unsigned level = 63;
    for (int i = 0; i < heard.count; ++i)
        level = std::min(level, regs[0x40 + heard.slots[i]] & 0x3Fu);
    return level;
}

bool NoteTracker::fallsSilentAtOnce(int voice) const {
    const HeardSlots heard = heardSlots(voice, regs);
    for (int i = 0; i < heard.count; ++i) {
        const std::uint8_t slot = heard.slots[i];
        if (regs[0x60 + slot] != 0xFF || (regs[0x80 + slot] >> 4) != 0x0F)
            return false;
    }
    return true;
}

void NoteTracker::follow(int voice, std::uint32_t tick) {
    const bool on = keyed(voice);
    std::vector<NoteSheet::Note>& notes = sheet.voices[voice];
    if (sounding[voice] || silencing[voice]) {
        if (!on) {
            if (sounding[voice])
                notes.back().length = tick - notes.back().start;
            sounding[voice] = silencing[voice] = false;
            return;
        }
        if (!sounding[voice] || isDrum(voice))
            return;
        const double pitch = pitchOf(voice);
        if (pitch == lastPitch[voice])
            return;
        lastPitch[voice] = pitch;
        NoteSheet::Note& note = notes.back();
        const NoteSheet::Bend bend{tick, pitch - note.pitch};
        // Of the writes of one tick (the F-number's two registers), the last one counts.
        if (!note.bends.empty() && note.bends.back().tick == tick)
            note.bends.back() = bend;
        else
            note.bends.push_back(bend);
        return;
    }
    if (!on)
        return;
    if (fallsSilentAtOnce(voice)) {
        silencing[voice] = true;
        return;
    }
    NoteSheet::Note note;
    note.start = tick;
    if (isDrum(voice)) {
        note.key = NoteSheet::drumKeys[voice - melodicCount];
        note.pitch = note.key;
        note.instrument = channelInstrument[drumChannel[voice - melodicCount]];
    } else {
        note.pitch = lastPitch[voice] = pitchOf(voice);
        note.key = static_cast<int>(std::lround(note.pitch));
        note.instrument = channelInstrument[voice];
    }
    note.velocity = NoteSheet::velocityOf(levelOf(voice));
    notes.push_back(note);
    sounding[voice] = true;
}

NoteSheet NoteTracker::finish(std::uint32_t frame) {
    const std::uint32_t tick = tickOf(std::min(frame, endFrame));
    for (int voice = 0; voice < count; ++voice) {
        if (sounding[voice])
            sheet.voices[voice].back().length = tick - sheet.voices[voice].back().start;
        sounding[voice] = silencing[voice] = false;
    }
    sheet.length = tick;
    return std::move(sheet);
}
