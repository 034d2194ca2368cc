/*
 * Turns a song's notes, told voice by voice and tick by tick, into a Standard MIDI File with a
 * conductor track and one track for each voice that has events. noteOn(), bend() and noteOff()
 * store events at file positions, and tickEnded(), called after a tick's events, sets the tempo by
 * which later positions are counted. A note stays pending until its first tick is over. finish()
 * then writes the file front to back through the caller's output, which never has to seek.
 */
#include "recording/MidiFile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int drumChannel = 9;
constexpr int bendCentre = 8192;
// The longest delta-time a variable-length quantity holds; a longer silence is bridged by
// empty text events.
constexpr std::uint64_t longestDelta = 0x0FFFFFFF;

// Positions and tempo events share this floor; if they differed, the song's ticks would no longer
// keep their time.
int effectiveTempo(int tempo) {
    return std::max(tempo, MidiFileWriter::slowestTempo);
}

// A song tick spans as many file ticks as the tempo says, and a quarter gets shorter in
// proportion, so a song tick lasts 1 / ticksPerSecond seconds at any tempo, save for rounding.
std::uint32_t microsecondsPerQuarter(int tempo) {
    return static_cast<std::uint32_t>(std::lround(MidiFileWriter::ticksPerQuarter * 1e6 /
                                                  (NoteSheet::ticksPerSecond * double(effectiveTempo(tempo)))));
}

// The bytes of one track chunk, made twice: once to count them for the chunk's length, once
// to write them.
class TrackChunk {
public:
    explicit TrackChunk(const MidiFileWriter::Output* write) : write(write) {}

    // `now` is the position of the last event. An earlier position is moved up to it, since a
    // delta-time cannot be negative.
    void event(std::uint64_t at, std::initializer_list<std::uint8_t> bytes) {
        at = std::max(at, now);
        while (at - now > longestDelta) {
            delta(longestDelta);
            put({0xFF, 0x01, 0x00});
            now += longestDelta;
        }
        delta(at - now);
        now = at;
        put(bytes);
    }
    void meta(std::uint64_t at, std::uint8_t type, const std::string& text) {
        event(at, {0xFF, type});
        delta(text.size());
        put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void end(std::uint64_t at) { event(at, {0xFF, 0x2F, 0x00}); }

    std::uint64_t size() const { return bytes; }
    // After a failed write `ok` stays false: later bytes are dropped, and the last flush still
    // reports the failure.
    bool flush() {
        const bool written = ok && (buffer.empty() || (*write)(buffer.data(), buffer.size()));
        buffer.clear();
        return ok = written;
    }

private:
    // Seven bits to a byte, highest group first, with the top bit set on all but the last: 200 is
    // 1 * 128 + 72 and becomes 0x81 0x48.
    void delta(std::uint64_t value) {
        std::uint8_t groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0 && count < 5);
        while (count > 1)
            putByte(static_cast<std::uint8_t>(groups[--count] | 0x80));
        putByte(groups[0]);
    }
    void put(std::initializer_list<std::uint8_t> list) { put(list.begin(), list.size()); }
    void put(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            putByte(data[i]);
    }
    void putByte(std::uint8_t byte) {
        ++bytes;
        if (write == nullptr)
            return;
        buffer.push_back(byte);
        if (buffer.size() >= 65536)
            flush();
    }

    const MidiFileWriter::Output* write;
    std::vector<std::uint8_t> buffer;
    std::uint64_t now = 0;
    std::uint64_t bytes = 0;
    bool ok = true;
};

std::uint8_t status(std::uint8_t kind, int channel) {
    return static_cast<std::uint8_t>(kind | channel);
}

// The smallest of the usual bend ranges that holds every bend of the voice.
int bendRangeOf(double widest) {
    for (const int range : {2, 12})
        if (widest <= range)
            return range;
    return 24;
}

// One semitone in a range of 2 gives 4096 + 8192 = 12288. A full bend upwards would give 16384,
// one more than 14 bits hold, so it is clamped to 16383, as is a bend beyond the widest range.
int bendValue(double semitones, int range) {
    const auto value = static_cast<int>(std::lround(semitones / range * bendCentre));
    return std::clamp(value + bendCentre, 0, 2 * bendCentre - 1);
}

void bendEvent(TrackChunk& chunk, std::uint64_t at, int channel, int value) {
    chunk.event(at, {status(0xE0, channel), static_cast<std::uint8_t>(value & 0x7F), static_cast<std::uint8_t>(value >> 7)});
}

bool putHeader(const MidiFileWriter::Output& write, const char* type, std::uint64_t length) {
    const std::uint8_t header[] = {static_cast<std::uint8_t>(type[0]), static_cast<std::uint8_t>(type[1]),
                                   static_cast<std::uint8_t>(type[2]), static_cast<std::uint8_t>(type[3]),
                                   static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    return write(header, sizeof header);
}

// A track chunk: `fill` makes its events into a TrackChunk, once to count and once to write.
template <typename Fill>
bool putTrack(const MidiFileWriter::Output& write, Fill&& fill) {
    // The length stands before the events, so `fill` must make the same bytes both times. Its
    // running state has to start afresh on each call, which is why the tracks keep theirs in
    // locals.
    TrackChunk counting(nullptr);
    if (!fill(counting))
        return false;
    if (!putHeader(write, "MTrk", counting.size()))
        return false;
    TrackChunk writing(&write);
    return fill(writing) && writing.flush();
}

} // namespace

std::string midiTrackName(int voice) {
    const std::string name(oplvoice::name(voice));
    return oplvoice::isDrum(voice) ? name : "voice " + name;
}

// `here` is the file position of song tick `now`. With 1200, tick 10 and an effective tempo of
// 120, tick 13 lies at 1560; a tick already past gives `here`.
std::uint64_t MidiFileWriter::positionOf(std::uint32_t tick) const {
    return here + std::uint64_t{tick > now ? tick - now : 0} * static_cast<std::uint64_t>(effectiveTempo(tempo));
}

// The first error is kept, and finish() then fails before it writes a byte.
void MidiFileWriter::add(Voice& voice, const Event& event) {
    if (!voice.events.add(event) && error.empty())
        error = voice.events.errorText();
}

// The note goes in ahead of its bend because finish() centres the bend before a note-on; the other
// way round the bend would be undone.
void MidiFileWriter::commitOn(Voice& voice) {
    if (!voice.pendingOn)
        return;
    add(voice, *voice.pendingOn);
    if (voice.pendingBend)
        add(voice, *voice.pendingBend);
    voice.pendingOn.reset();
    voice.pendingBend.reset();
}

// A note keyed on and off within one tick is given that tick as its length. This has to run before
// commitOn(), which clears the pending note it looks for.
void MidiFileWriter::commitZeroLength(Voice& voice, std::uint64_t end) {
    if (!voice.pendingOn || !voice.ended)
        return;
    commitOn(voice);
    Event off;
    off.at = end;
    off.kind = Kind::NoteOff;
    off.key = voice.key;
    add(voice, off);
}

void MidiFileWriter::noteOn(int voice, const NoteSheet::Note& note) {
    Voice& v = voices[voice];
    // A note keyed off within the tick this one starts in has no time of its own.
    v.pendingOn.reset();
    v.pendingBend.reset();
    v.ended = false;
    v.start = note.start;
    // For the bank's synthesiser, the F-number's pitch: the multipliers' octaves taken off.
    const double pitch =
        keys == Keys::Registers && !oplvoice::isDrum(voice) ? note.pitch - 12 * std::log2(note.halves / 2.0) : note.pitch;
    v.key = static_cast<std::uint8_t>(oplvoice::isDrum(voice) ? std::clamp(note.key, 0, 127)
                                                               : std::clamp(static_cast<int>(std::lround(pitch)), 0, 127));
    // A pitch of 60.4 gives key 60 and an offset of 0.4, which bend() adds to each of the note's
    // bends.
    v.offset = pitch - v.key;
    Event on;
    on.at = positionOf(note.start);
    on.kind = Kind::NoteOn;
    on.key = v.key;
    // A note-on with velocity 0 would count as a note-off.
    on.velocity = static_cast<std::uint8_t>(std::clamp(note.velocity, 1, 127));
    on.instrument = note.instrument;
    // Told once its first tick is over: a note keyed off within it may give way to the next.
    v.pendingOn = on;
}

void MidiFileWriter::bend(int voice, const NoteSheet::Bend& bend) {
    Voice& v = voices[voice];
    if (oplvoice::isDrum(voice))
        return;
    Event event;
    event.at = positionOf(bend.tick);
    event.kind = Kind::Bend;
    event.semitones = static_cast<float>(v.offset + bend.semitones);
    // Kept over the whole song, because the bend range is set once, at the start of the track.
    v.widestBend = std::max(v.widestBend, std::abs(double{event.semitones}));
    // Within the note's first tick a later bend replaces an earlier one, as both would lie at the
    // same position.
    if (v.pendingOn && bend.tick == v.start) {
        v.pendingBend = event;
        return;
    }
    commitOn(v);
    add(v, event);
}

void MidiFileWriter::noteOff(int voice, std::uint32_t tick) {
    Voice& v = voices[voice];
    v.ended = true;
    if (v.pendingOn && tick == v.start)
        return; // keyed off within its first tick: told when the tick is over
    commitOn(v);
    Event off;
    off.at = positionOf(tick);
    off.kind = Kind::NoteOff;
    off.key = v.key;
    add(v, off);
}

void MidiFileWriter::tickEnded(std::uint32_t tick, int songTempo) {
    if (tick < now)
        return;
    // Ticks skipped since the last call pass at the old tempo. The new one counts from the start
    // of this tick, where its mark is put.
    here = positionOf(tick);
    now = tick;
    if (marked != songTempo) {
        if (!tempos.add({tick, here, songTempo}) && error.empty())
            error = tempos.errorText();
        marked = songTempo;
    }
    tempo = songTempo;
    const std::uint64_t next = here + static_cast<std::uint64_t>(effectiveTempo(tempo));
    for (Voice& voice : voices) {
        commitZeroLength(voice, next);
        commitOn(voice);
    }
    here = next;
    now = tick + 1;
}

// When `write` refuses, this returns false and leaves `error` as it was; only a failure of the
// stored events or tempo marks sets it.
bool MidiFileWriter::finish(const std::string& title, const InstrumentBank& bank,
                            const std::optional<NoteSheet::Loop>& loop, std::uint32_t endTick, const Output& write) {
    const std::uint64_t end = positionOf(endTick);
    // Notes whose first tick was not closed by tickEnded() are settled here, before the lists are
    // read.
    for (Voice& voice : voices) {
        commitZeroLength(voice, end + static_cast<std::uint64_t>(effectiveTempo(tempo)));
        commitOn(voice);
    }
    if (!error.empty())
        return false;

    std::vector<int> sounding;
    for (int voice = 0; voice < oplvoice::count; ++voice)
        if (voices[voice].events.size() != 0)
            sounding.push_back(voice);
    const std::uint8_t header[] = {0, 1, static_cast<std::uint8_t>((sounding.size() + 1) >> 8),
                                   static_cast<std::uint8_t>(sounding.size() + 1),
                                   static_cast<std::uint8_t>(ticksPerQuarter >> 8),
                                   static_cast<std::uint8_t>(ticksPerQuarter & 0xFF)};
    if (!putHeader(write, "MThd", sizeof header) || !write(header, sizeof header))
        return false;

    // Where a tick of the song lies, from the tempo marks before it.
    const auto conductor = [&](TrackChunk& chunk) {
        chunk.meta(0, 0x03, title);
        struct Marker {
            std::uint32_t tick;
            const char* text;
        };
        std::vector<Marker> markers;
        if (loop)
            markers = {{loop->start, "loopStart"}, {loop->end, "loopEnd"}};
        std::size_t next = 0;
        TempoMark last{0, 0, 0};
        // Writes the loop markers before `tick`, counted from the last tempo mark: with that mark
        // at tick 10, position 1200 and an effective tempo of 130, a marker at tick 14 lands at
        // 1720. A marker on the tick of a tempo mark comes after it.
        const auto markUpTo = [&](std::uint32_t tick) {
            for (; next < markers.size() && markers[next].tick < tick; ++next)
                chunk.meta(last.at + std::uint64_t{markers[next].tick - std::min(markers[next].tick, last.tick)} *
                                         static_cast<std::uint64_t>(effectiveTempo(last.tempo)),
                           0x06, markers[next].text);
        };
        const bool read = tempos.forEach([&](const TempoMark& mark) {
            markUpTo(mark.tick);
            const std::uint32_t us = microsecondsPerQuarter(mark.tempo);
            chunk.event(mark.at, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16),
                                  static_cast<std::uint8_t>(us >> 8), static_cast<std::uint8_t>(us)});
            last = mark;
        });
        markUpTo(UINT32_MAX);
        chunk.end(end);
        return read;
    };
    if (!putTrack(write, conductor)) {
        if (!tempos.ok())
            error = tempos.errorText();
        return false;
    }

    for (const int voice : sounding) {
        Voice& v = voices[voice];
        const bool drum = oplvoice::isDrum(voice);
        // A melodic voice plays on the channel of its own number; the drums share one.
        const int channel = drum ? drumChannel : voice;
        const int range = bendRangeOf(v.widestBend);
        const auto track = [&](TrackChunk& chunk) {
            chunk.meta(0, 0x03, midiTrackName(voice));
            // Receivers start with a range of 2 semitones, so only a wider one is announced.
            // Controllers 101 and 100 select the bend range, 6 and 38 set it, and 127 in both
            // deselects it, so that later data entry does not change it.
            if (range != 2)
                for (const auto& [number, value] : {std::pair<std::uint8_t, std::uint8_t>{101, 0}, {100, 0},
                                                    {6, static_cast<std::uint8_t>(range)}, {38, 0}, {101, 127}, {100, 127}})
                    chunk.event(0, {status(0xB0, channel), number, value});
            std::optional<int> program;
            int bendNow = bendCentre;
            return v.events.forEach([&](const Event& event) {
                switch (event.kind) {
                case Kind::NoteOn:
                    if (!drum) {
                        const std::optional<int> wanted = bank.programOf(event.instrument);
                        // An instrument for which the bank gives no program keeps the one before.
                        if (wanted && wanted != program) {
                            program = wanted;
                            chunk.event(event.at, {status(0xC0, channel), static_cast<std::uint8_t>(*wanted)});
                        }
                        // The bend of the note before would otherwise detune this one.
                        if (bendNow != bendCentre)
                            bendEvent(chunk, event.at, channel, bendNow = bendCentre);
                    }
                    chunk.event(event.at, {status(0x90, channel), event.key, event.velocity});
                    break;
                case Kind::Bend:
                    bendEvent(chunk, event.at, channel, bendNow = bendValue(event.semitones, range));
                    break;
                case Kind::NoteOff: chunk.event(event.at, {status(0x80, channel), event.key, 0x40}); break;
                }
            });
        };
        if (!putTrack(write, [&](TrackChunk& chunk) {
                const bool read = track(chunk);
                // Position 0 is moved up to the last event's, so the track ends right there.
                chunk.end(0);
                return read;
            })) {
            if (!v.events.ok())
                error = v.events.errorText();
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> midiFileOf(const NoteSheet& sheet, const std::string& title, const InstrumentBank& bank,
                                     MidiFileWriter::Keys keys) {
    MidiFileWriter writer(keys);
    replayNotes(sheet, writer);
    std::vector<std::uint8_t> file;
    // The pieces come in file order, so appending them makes the whole file.
    writer.finish(title, bank, sheet.loop, sheet.length, [&](const std::uint8_t* data, std::size_t size) {
        file.insert(file.end(), data, data + size);
        return true;
    });
    return file;
}
