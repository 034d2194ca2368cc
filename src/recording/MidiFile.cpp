/*
 * Turns a note sheet into a format 1 MIDI file. A conductor track carries the title, tempo and
 * loop markers, and each voice that has notes gets a track of its own. Tracks collect events with
 * absolute ticks in whatever order is handy; chunk then sorts them and turns the ticks into the
 * distances the format wants. Program numbers come from the instrument bank, so they match its
 * slots.
 */
#include "recording/MidiFile.h"

#include <algorithm>
#include <cmath>

namespace {

// With a quarter note lasting one second, sheet ticks serve as MIDI ticks without conversion.
constexpr std::uint16_t ticksPerQuarter = NoteSheet::ticksPerSecond;
constexpr std::uint32_t microsecondsPerQuarter = 1000000;
constexpr int drumChannel = 9;
constexpr int bendCentre = 8192;

using Bytes = std::vector<std::uint8_t>;

void putBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Writes seven bits per byte, highest group first, with the top bit set on all but the last: 200
// becomes 81 48. Zero still takes one byte.
void putVariableLength(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Events of one tick go in this order: what ends, then what sets up the next note, the
// note, and what moves it.
enum class Order { NoteOff, Setup, NoteOn, Bend, EndOfTrack };

struct Event {
    std::uint32_t tick;
    Order order;
    Bytes bytes;
};

class Track {
public:
    void add(std::uint32_t tick, Order order, Bytes bytes) { events.push_back({tick, order, std::move(bytes)}); }
    void meta(std::uint32_t tick, std::uint8_t type, const std::string& text) {
        Bytes bytes{0xFF, type};
        putVariableLength(bytes, static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        add(tick, Order::Setup, std::move(bytes));
    }

    // The chunk, its events in time order, ended at `end` or after its last event.
    Bytes chunk(std::uint32_t end) {
        // The sort must be stable: controller messages of one tick share an order value and work
        // only in the sequence they were added.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        // The distances are unsigned, so an end before the last event would wrap to a huge wait.
        if (!events.empty())
            end = std::max(end, events.back().tick);
        // This adds to the stored events, so call chunk once per track.
        add(end, Order::EndOfTrack, {0xFF, 0x2F, 0x00});
        Bytes data;
        std::uint32_t now = 0;
        for (const Event& event : events) {
            putVariableLength(data, event.tick - now);
            now = event.tick;
            data.insert(data.end(), event.bytes.begin(), event.bytes.end());
        }
        Bytes out{'M', 'T', 'r', 'k'};
        putBigEndian(out, static_cast<std::uint32_t>(data.size()), 4);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

private:
    std::vector<Event> events;
};

std::uint8_t status(std::uint8_t kind, int channel) {
    return static_cast<std::uint8_t>(kind | channel);
}

Bytes controller(int channel, std::uint8_t number, std::uint8_t value) {
    return {status(0xB0, channel), number, value};
}

Bytes pitchBend(int channel, int value) {
    // The low seven bits go first; the centre 8192 is sent as 0, 64.
    return {status(0xE0, channel), static_cast<std::uint8_t>(value & 0x7F), static_cast<std::uint8_t>(value >> 7)};
}

// The smallest of the usual bend ranges that holds every bend of the voice.
int bendRangeOf(const std::vector<NoteSheet::Note>& notes) {
    double widest = 0;
    for (const NoteSheet::Note& note : notes)
        for (const NoteSheet::Bend& bend : note.bends)
            widest = std::max(widest, std::abs(bend.semitones));
    for (const int range : {2, 12})
        if (widest <= range)
            return range;
    // Wider bends also get this range, and bendValue clamps them.
    return 24;
}

int bendValue(double semitones, int range) {
    const auto value = static_cast<int>(std::lround(semitones / range * bendCentre));
    // At range 2, one semitone up gives 4096 + 8192 = 12288. A full bend up would reach 16384, one
    // more than 14 bits hold, so it is clamped to 16383.
    return std::clamp(value + bendCentre, 0, 2 * bendCentre - 1);
}

void setBendRange(Track& track, int channel, int range) {
    // Controllers 101 and 100 select the bend range parameter, and 6 and 38 set its semitones and
    // cents. The closing pair of 127s deselects it, so that later data entry cannot change the
    // range.
    for (const auto& [number, value] : {std::pair<std::uint8_t, std::uint8_t>{101, 0}, {100, 0},
                                        {6, static_cast<std::uint8_t>(range)}, {38, 0}, {101, 127}, {100, 127}})
        track.add(0, Order::Setup, controller(channel, number, value));
}

Bytes voiceTrack(const std::vector<NoteSheet::Note>& notes, int voice, const InstrumentBank& bank) {
    Track track;
    track.meta(0, 0x03, midiTrackName(voice));
    const bool drum = oplvoice::isDrum(voice);
    const int channel = drum ? drumChannel : voice;
    const int range = bendRangeOf(notes);
    // Two semitones is the customary default range, so it needs no messages.
    if (range != 2)
        setBendRange(track, channel, range);

    std::optional<int> program;
    int bend = bendCentre;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteSheet::Note& note = notes[i];
        // A note keyed on and off within one tick has length 0 and is stretched to one tick here.
        std::uint32_t end = note.start + std::max<std::uint32_t>(note.length, 1);
        // The next note of the voice may start in the tick this one got for its length.
        if (i + 1 < notes.size())
            end = std::min(end, notes[i + 1].start);
        // Of two notes starting in the same tick, the earlier one has no room left and is dropped.
        if (end == note.start)
            continue;
        const auto key = static_cast<std::uint8_t>(std::clamp(note.key, 0, 127));
        if (!drum) {
            // An instrument without a slot leaves the channel on its previous program.
            const std::optional<int> wanted = bank.programOf(note.instrument);
            if (wanted && wanted != program) {
                program = wanted;
                track.add(note.start, Order::Setup, {status(0xC0, channel), static_cast<std::uint8_t>(*wanted)});
            }
            // A bend outlasts its note on the channel, so the next note would start out of tune
            // without this reset.
            if (bend != bendCentre) {
                bend = bendCentre;
                track.add(note.start, Order::Setup, pitchBend(channel, bend));
            }
        }
        track.add(note.start, Order::NoteOn, {status(0x90, channel), key, static_cast<std::uint8_t>(note.velocity)});
        for (const NoteSheet::Bend& change : note.bends) {
            // This relies on bends being in tick order. A change at the end tick would reach the
            // following note.
            if (change.tick >= end)
                break;
            bend = bendValue(change.semitones, range);
            track.add(change.tick, Order::Bend, pitchBend(channel, bend));
        }
        track.add(end, Order::NoteOff, {status(0x80, channel), key, 0x40});
    }
    return track.chunk(0);
}

Bytes conductorTrack(const NoteSheet& sheet, const std::string& title) {
    Track track;
    track.meta(0, 0x03, title);
    Bytes tempo{0xFF, 0x51, 0x03};
    putBigEndian(tempo, microsecondsPerQuarter, 3);
    track.add(0, Order::Setup, std::move(tempo));
    if (sheet.loop) {
        track.meta(sheet.loop->start, 0x06, "loopStart");
        track.meta(sheet.loop->end, 0x06, "loopEnd");
    }
    // The conductor track lasts as long as the sheet, even when the voices end sooner.
    return track.chunk(sheet.length);
}

} // namespace

std::string midiTrackName(int voice) {
    const std::string name(oplvoice::name(voice));
    return oplvoice::isDrum(voice) ? name : "voice " + name;
}

std::vector<std::uint8_t> midiFileOf(const NoteSheet& sheet, const std::string& title, const InstrumentBank& bank) {
    std::vector<Bytes> tracks{conductorTrack(sheet, title)};
    for (int voice = 0; voice < oplvoice::count; ++voice)
        if (!sheet.voices[voice].empty())
            tracks.push_back(voiceTrack(sheet.voices[voice], voice, bank));

    Bytes file{'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, 1, 2);
    putBigEndian(file, static_cast<std::uint32_t>(tracks.size()), 2);
    putBigEndian(file, ticksPerQuarter, 2);
    for (const Bytes& track : tracks)
        file.insert(file.end(), track.begin(), track.end());
    return file;
}
