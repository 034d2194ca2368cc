#include "recording/NoteSink.h"

#include <algorithm>
#include <array>

namespace {

// Where a voice's replay stands: the note, and how far into it.
struct Cursor {
    std::size_t note = 0;
    std::size_t bend = 0;
    bool started = false;
};

// Tells the sink every event of `notes` at `tick`, in order.
void replayTick(int voice, const std::vector<NoteSheet::Note>& notes, std::uint32_t tick, Cursor& at, NoteSink& sink) {
    while (at.note < notes.size()) {
        const NoteSheet::Note& note = notes[at.note];
        if (!at.started) {
            if (note.start != tick)
                return;
            NoteSheet::Note head = note;
            head.length = 0;
            head.bends.clear();
            sink.noteOn(voice, head);
            at.started = true;
        }
        while (at.bend < note.bends.size() && note.bends[at.bend].tick == tick && note.bends[at.bend].tick < note.end())
            sink.bend(voice, note.bends[at.bend++]);
        if (at.bend < note.bends.size() && note.bends[at.bend].tick < note.end())
            return;
        if (note.end() != tick)
            return;
        sink.noteOff(voice, tick);
        at = Cursor{at.note + 1, 0, false};
    }
}

} // namespace

void replayNotes(const NoteSheet& sheet, NoteSink& sink) {
    std::array<Cursor, oplvoice::count> cursors{};
    for (std::uint32_t tick = 0;; ++tick) {
        for (int voice = 0; voice < oplvoice::count; ++voice)
            replayTick(voice, sheet.voices[voice], tick, cursors[voice], sink);
        if (tick >= sheet.length)
            break;
        sink.tickEnded(tick, sheet.tempoAt(tick));
    }
    // A note the sheet does not end ends with it.
    for (int voice = 0; voice < oplvoice::count; ++voice)
        if (cursors[voice].started)
            sink.noteOff(voice, std::max(sheet.length, sheet.voices[voice][cursors[voice].note].start));
}
