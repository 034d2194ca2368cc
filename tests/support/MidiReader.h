#pragma once

#include "AdlBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

// Standard MIDI files as a MIDI library (libsmf) reads them back.
struct MidiEvent {
    int tick = 0;
    double seconds = 0;
    std::vector<std::uint8_t> bytes; // status byte first; meta events start with 0xFF
};

struct MidiTrack {
    std::string name; // its first track-name meta event
    std::vector<MidiEvent> events;
};

struct MidiNote {
    int channel = 0;
    int key = 0;
    int velocity = 0;
    int start = 0;
    int end = 0;
    bool operator==(const MidiNote&) const = default;
};

struct MidiSong {
    bool loaded = false;
    int format = -1;
    int ticksPerQuarter = 0;
    int microsecondsPerQuarter = 0; // the tempo at the start
    double lengthSeconds = 0;
    std::vector<MidiTrack> tracks;

    // The notes of a track, each note-on paired with the note-off of its key and channel.
    static std::vector<MidiNote> notesOf(const MidiTrack& track);
    // The note-ons of a track that come while their key still sounds on their channel, as a
    // synthesizer plays the events in order: each is a second note-on, and the next
    // note-off of the key cuts the note it started.
    static std::vector<MidiEvent> strikesOnSoundingKeys(const MidiTrack& track);
    // The channel voice messages of a track whose status is `kind` (0xC0, 0xE0, ...).
    static std::vector<MidiEvent> messagesOf(const MidiTrack& track, std::uint8_t kind);
    // The text of the meta events of `type` in a track (0x06: markers), with their ticks.
    static std::vector<std::pair<int, std::string>> metaTexts(const MidiTrack& track, std::uint8_t type);
};

MidiSong readMidi(const Bytes& file);
