#include "recording/NoteTracker.h"

#include <algorithm>
#include <cmath>

using namespace oplvoice;

int NoteSheet::velocityOf(unsigned totalLevel) {
    const double decibels = -0.75 * std::min(totalLevel, 63u);
    return std::clamp(static_cast<int>(std::lround(127.0 * std::pow(10.0, decibels / 40.0))), 1, 127);
}

NoteTracker::NoteTracker(int frequency) : frequency(frequency) {}

std::uint32_t NoteTracker::tickOf(std::uint32_t frame) const {
    // Ticks start on whole frames; the nearest tick is the one a write belongs to.
    const std::uint64_t scaled = std::uint64_t{frame} * NoteSheet::ticksPerSecond + static_cast<std::uint64_t>(frequency) / 2;
    return static_cast<std::uint32_t>(scaled / static_cast<std::uint64_t>(frequency));
}

void NoteTracker::logOPL(unsigned int time, unsigned char reg, unsigned char val) {
    if (time >= endFrame)
        return;
    registers.write(reg, val);
    const std::uint32_t tick = tickOf(time);
    for (int voice = 0; voice < count; ++voice)
        follow(voice, tick);
}

void NoteTracker::logInstrument(unsigned int time, int channel, int instrument) {
    if (time >= endFrame || channel < 0 || channel >= melodicCount)
        return;
    registers.loadInstrument(channel, instrument);
    if (std::find(sheet.instruments.begin(), sheet.instruments.end(), instrument) == sheet.instruments.end())
        sheet.instruments.push_back(instrument);
}

void NoteTracker::follow(int voice, std::uint32_t tick) {
    const bool on = registers.keyed(voice);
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
        const double pitch = registers.pitch(voice);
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
    if (registers.fallsSilentAtOnce(voice)) {
        silencing[voice] = true;
        return;
    }
    NoteSheet::Note note;
    note.start = tick;
    if (isDrum(voice)) {
        note.key = NoteSheet::drumKeys[voice - melodicCount];
        note.pitch = note.key;
    } else {
        note.pitch = lastPitch[voice] = registers.pitch(voice);
        note.halves = registers.fundamentalHalves(voice);
        note.key = static_cast<int>(std::lround(note.pitch));
    }
    note.instrument = registers.instrument(voice);
    note.velocity = NoteSheet::velocityOf(registers.level(voice));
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
