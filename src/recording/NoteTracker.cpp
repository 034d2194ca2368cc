/*
 * Turns timed register writes into note events for a sink. Each write updates the register state,
 * its frame is rounded to a tick, and follow compares every voice with what it was last known to
 * do. Note starts and ends go out at once, while a bend is held until its tick is over or the note
 * ends. Calling finish last ends the notes still sounding.
 */
#include "recording/NoteTracker.h"

#include <algorithm>
#include <cmath>

using namespace oplvoice;

int NoteSheet::velocityOf(unsigned totalLevel) {
    // Each level step takes off 0.75 dB, and 40 dB is a factor of ten in velocity: level 0 gives
    // 127, level 8 (-6 dB) gives 90, and 63 or more gives 8.
    const double decibels = -0.75 * std::min(totalLevel, 63u);
    return std::clamp(static_cast<int>(std::lround(127.0 * std::pow(10.0, decibels / 40.0))), 1, 127);
}

// Needs the changes sorted by tick, as it stops at the first later one. A change on the tick
// itself counts; before the first the result is 0.
int NoteSheet::tempoAt(std::uint32_t tick) const {
    int tempo = 0;
    for (const Tempo& change : tempos) {
        if (change.tick > tick)
            break;
        tempo = change.tempo;
    }
    return tempo;
}

NoteTracker::NoteTracker(int frequency, NoteSink& sink) : frequency(frequency), sink(sink) {}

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
    if (std::find(loaded.begin(), loaded.end(), instrument) == loaded.end())
        loaded.push_back(instrument);
}

void NoteTracker::flushBend(int voice) {
    Voice& v = voices[voice];
    if (v.pendingBend) {
        sink.bend(voice, *v.pendingBend);
        v.pendingBend.reset();
    }
}

void NoteTracker::release(int voice, std::uint32_t tick) {
    Voice& v = voices[voice];
    if (v.sounding) {
        // The held bend belongs to this note, so it must reach the sink before the note's end.
        flushBend(voice);
        sink.noteOff(voice, tick);
    }
    v.sounding = v.silencing = false;
}

// A voice is idle, sounding or silencing, and key-off leads back to idle from either of the
// others. A key-off and key-on within one tick still make two notes, as each write is followed
// separately.
void NoteTracker::follow(int voice, std::uint32_t tick) {
    Voice& v = voices[voice];
    const bool on = registers.keyed(voice);
    if (v.sounding || v.silencing) {
        if (!on) {
            release(voice, tick);
            return;
        }
        if (!v.sounding || isDrum(voice))
            return;
        const double pitch = registers.pitch(voice);
        if (pitch == v.lastPitch)
            return;
        v.lastPitch = pitch;
        // Of the writes of one tick (the F-number's two registers), the last one counts.
        if (v.pendingBend && v.pendingBend->tick != tick)
            flushBend(voice);
        // Bends count from the note's exact start, not from the previous bend: from 60.0, writes
        // giving 60.4 and then 61.0 in one tick leave a single bend of +1.0.
        v.pendingBend = NoteSheet::Bend{tick, pitch - v.startPitch};
        return;
    }
    if (!on)
        return;
    // Such a voice gets no note, and stays marked until key-off so that later writes do not start
    // one.
    if (registers.fallsSilentAtOnce(voice)) {
        v.silencing = true;
        return;
    }
    NoteSheet::Note note;
    note.start = tick;
    if (isDrum(voice)) {
        note.key = NoteSheet::drumKeys[voice - melodicCount];
        note.pitch = note.key;
    } else {
        note.pitch = registers.pitch(voice);
        note.halves = registers.fundamentalHalves(voice);
        note.key = static_cast<int>(std::lround(note.pitch));
    }
    v.startPitch = v.lastPitch = note.pitch;
    note.instrument = registers.instrument(voice);
    note.velocity = NoteSheet::velocityOf(registers.level(voice));
    sink.noteOn(voice, note);
    v.sounding = true;
}

void NoteTracker::tickEnded(std::uint32_t tick, int tempo) {
    for (int voice = 0; voice < count; ++voice)
        flushBend(voice);
    sink.tickEnded(tick, tempo);
}

std::uint32_t NoteTracker::finish(std::uint32_t frame) {
    const std::uint32_t tick = tickOf(std::min(frame, endFrame));
    for (int voice = 0; voice < count; ++voice)
        release(voice, tick);
    return tick;
}
