/*
 * Copies a parsed MIDI file into plain structs and answers questions about its tracks. readMidi
 * takes everything out of libsmf's objects before they are freed, so a MidiSong stands alone. The
 * queries then walk a track's events once, in their stored order, and tell messages apart by the
 * raw status byte.
 */
#include "MidiReader.h"

#include <smf.h>

#include <memory>
#include <set>
#include <utility>

namespace {

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

// Meta events: 0xFF, type, length as a variable-length quantity, data.
std::string metaText(const std::vector<std::uint8_t>& bytes) {
    // Skips 0xFF and the type, then the length bytes with their high bit set, to stop on the last
    // length byte. For FF 03 81 00 ... `at` goes from 2 to 3 and the text starts at 4.
    std::size_t at = 2;
    while (at < bytes.size() && (bytes[at] & 0x80))
        ++at;
    // An event that ends before its last length byte gives "".
    return at + 1 <= bytes.size() ? std::string(bytes.begin() + static_cast<long>(at) + 1, bytes.end()) : "";
}

} // namespace

MidiSong readMidi(const Bytes& file) {
    MidiSong song;
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_load_from_memory(file.data(), static_cast<int>(file.size())));
    if (!smf)
        return song;
    // Set only once the parse has succeeded; a failed one returns the song with its defaults.
    song.loaded = true;
    song.format = smf->format;
    song.ticksPerQuarter = smf->ppqn;
    song.lengthSeconds = smf_get_length_seconds(smf.get());
    if (smf_tempo_t* tempo = smf_get_tempo_by_pulses(smf.get(), 0))
        song.microsecondsPerQuarter = tempo->microseconds_per_quarter_note;
    // libsmf numbers tracks from 1.
    for (int number = 1; number <= smf->number_of_tracks; ++number) {
        smf_track_t* track = smf_get_track_by_number(smf.get(), number);
        MidiTrack read;
        // The track keeps its own read position; null marks its end.
        for (smf_event_t* event; (event = smf_track_get_next_event(track)) != nullptr;) {
            MidiEvent e{event->time_pulses, event->time_seconds,
                        {event->midi_buffer, event->midi_buffer + event->midi_buffer_length}};
            // Read before the event is moved from below. A track-name event with empty text leaves
            // the name open for the next one.
            if (read.name.empty() && e.bytes.size() >= 2 && e.bytes[0] == 0xFF && e.bytes[1] == 0x03)
                read.name = metaText(e.bytes);
            read.events.push_back(std::move(e));
        }
        song.tracks.push_back(std::move(read));
    }
    return song;
}

std::vector<MidiNote> MidiSong::notesOf(const MidiTrack& track) {
    std::vector<MidiNote> notes;
    // Indices into `notes` of those still waiting for their note-off, oldest first. Pointers would
    // dangle when `notes` grows.
    std::vector<std::size_t> open;
    for (const MidiEvent& event : track.events) {
        // Note-ons and note-offs have three bytes. A meta event of that size (FF 2F 00) gets past
        // here, but its kind, 0xF0, matches neither.
        if (event.bytes.size() != 3)
            continue;
        const int kind = event.bytes[0] & 0xF0;
        const int channel = event.bytes[0] & 0x0F;
        const bool on = kind == 0x90 && event.bytes[2] != 0;
        // A note-on with velocity 0 is a note-off by the MIDI standard.
        const bool off = kind == 0x80 || (kind == 0x90 && event.bytes[2] == 0);
        if (on) {
            open.push_back(notes.size());
            // The end stays -1 if no note-off follows.
            notes.push_back({channel, event.bytes[1], event.bytes[2], event.tick, -1});
        } else if (off) {
            // The oldest open note of the key ends first: strikes at ticks 0 and 10 with note-offs
            // at 20 and 30 give 0-20 and 10-30.
            for (auto it = open.begin(); it != open.end(); ++it) {
                MidiNote& note = notes[*it];
                if (note.channel == channel && note.key == event.bytes[1]) {
                    note.end = event.tick;
                    open.erase(it);
                    break;
                }
            }
        }
    }
    return notes;
}

std::vector<MidiEvent> MidiSong::strikesOnSoundingKeys(const MidiTrack& track) {
    std::vector<MidiEvent> strikes;
    std::set<std::pair<int, int>> sounding; // channel, key
    for (const MidiEvent& event : track.events) {
        if (event.bytes.size() != 3)
            continue;
        const int kind = event.bytes[0] & 0xF0;
        const std::pair<int, int> key{event.bytes[0] & 0x0F, event.bytes[1]};
        if (kind == 0x90 && event.bytes[2] != 0) {
            // The set holds a key once however often it is struck, so a single note-off silences
            // it: on, on, off, on reports just the second.
            if (!sounding.insert(key).second)
                strikes.push_back(event);
        } else if (kind == 0x80 || kind == 0x90) {
            // A 0x90 that reaches this branch has velocity 0.
            sounding.erase(key);
        }
    }
    return strikes;
}

std::vector<MidiEvent> MidiSong::messagesOf(const MidiTrack& track, std::uint8_t kind) {
    std::vector<MidiEvent> found;
    for (const MidiEvent& event : track.events)
        if (!event.bytes.empty() && event.bytes[0] != 0xFF && (event.bytes[0] & 0xF0) == kind)
            found.push_back(event);
    return found;
}

std::vector<std::pair<int, std::string>> MidiSong::metaTexts(const MidiTrack& track, std::uint8_t type) {
    std::vector<std::pair<int, std::string>> texts;
    for (const MidiEvent& event : track.events)
        if (event.bytes.size() >= 2 && event.bytes[0] == 0xFF && event.bytes[1] == type)
            texts.emplace_back(event.tick, metaText(event.bytes));
    return texts;
}
