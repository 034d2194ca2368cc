#pragma once

#include "recording/InstrumentBank.h"
#include "recording/NoteSink.h"
#include "recording/RecordSpool.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A song's notes as a Standard MIDI File (format 1) on the song's own time: a quarter note
// is a beat of the song, 24 duration steps of the driver's tempo (the songs' whole note is
// 96), and a MIDI tick is a step of the tempo accumulator, 24 x 256 = 6144 to the quarter,
// so that a driver tick at tempo t is t MIDI ticks and the file's tempo follows the song's:
// 6144 / (72 t) seconds a quarter (tempo 192: 135 beats a minute). A tempo below 6 counts
// as 6, the slowest a MIDI tempo holds (16.8 s a quarter).
//
// - a first track with the song's title, the tempo wherever it changes and, for a song that
//   loops, the markers "loopStart" and "loopEnd" where its loop begins and where it comes
//   back;
// - a track for each voice that sounds, named after it ("voice 3", "snare"): the melodic
//   voices on MIDI channels 1 to 9, each with a program change to the bank's program
//   wherever its instrument changes; the drums on channel 10 with General MIDI percussion
//   keys;
// - every note at its key (the nearest semitone of the pitch that sounds) and velocity;
//   while a key is down, pitch bends follow its pitch as it moves, from the key, with the
//   bend range (RPN 0) set at the start of the track to the smallest of 2, 12 and 24
//   semitones that holds the voice's bends.
//
// A note keyed off within its first tick lasts one tick, or up to the voice's next note.
//
// The keys are the pitch that sounds, for General MIDI synthesisers and sequencers; for an
// OPL synthesiser that plays the file with the song's own instruments from the bank, which
// sound the operators' multipliers themselves, Keys::Registers gives the pitch of the
// F-number and block instead (the sounding pitch less the multipliers' octaves).
//
// The writer takes the notes as they come and keeps them in temporary files, voice by
// voice: what it holds in memory does not grow with the song.
class MidiFileWriter final : public NoteSink {
public:
    enum class Keys { Sounding, Registers };
    explicit MidiFileWriter(Keys keys = Keys::Sounding) : keys(keys) {}

    static constexpr int beatSteps = 24;                     // duration steps to the quarter
    static constexpr int ticksPerQuarter = beatSteps * 256;  // MIDI ticks
    static constexpr int slowestTempo = 6;

    void noteOn(int voice, const NoteSheet::Note& note) override;
    void bend(int voice, const NoteSheet::Bend& bend) override;
    void noteOff(int voice, std::uint32_t tick) override;
    void tickEnded(std::uint32_t tick, int tempo) override;

    // Writes the file through `write` (false: the output failed), the notes ending at
    // `endTick`; false when the notes' temporary files failed too, the reason in errorText().
    using Output = std::function<bool(const std::uint8_t* data, std::size_t size)>;
    bool finish(const std::string& title, const InstrumentBank& bank, const std::optional<NoteSheet::Loop>& loop,
                std::uint32_t endTick, const Output& write);
    const std::string& errorText() const { return error; }

    // The MIDI tick at which driver tick `tick` begins, for a tick not before the last one ended.
    std::uint64_t positionOf(std::uint32_t tick) const;

    enum class Kind : std::uint8_t { NoteOn, Bend, NoteOff };
    struct Event {
        std::uint64_t at = 0; // MIDI tick
        Kind kind = Kind::NoteOn;
        std::uint8_t key = 0;
        std::uint8_t velocity = 0;
        std::int32_t instrument = 0;
        float semitones = 0; // a bend's, from the key
    };
    struct TempoMark {
        std::uint32_t tick = 0;
        std::uint64_t at = 0;
        int tempo = 0;
    };

private:
    struct Voice {
        RecordSpool<Event> events;
        double widestBend = 0;
        double offset = 0;    // the note's start pitch less its key
        std::uint32_t start = 0;
        std::uint8_t key = 0;
        bool ended = false;
        // The note's start and its bend in that tick, told once the tick is over: a note
        // keyed off within it gives way to a note the voice starts in the same tick.
        std::optional<Event> pendingOn;
        std::optional<Event> pendingBend;
    };
    void add(Voice& voice, const Event& event);
    void commitOn(Voice& voice);
    // A note keyed off within its first tick, lasting up to `end`.
    void commitZeroLength(Voice& voice, std::uint64_t end);

    Keys keys;
    std::array<Voice, oplvoice::count> voices;
    RecordSpool<TempoMark> tempos;
    std::uint32_t now = 0;     // the first tick not yet over
    std::uint64_t here = 0;    // where it begins
    int tempo = 0;             // of the last tick over
    std::optional<int> marked; // the tempo of the last mark
    std::string error;
};

// A whole NoteSheet as a MIDI file, as MidiFileWriter makes it.
std::vector<std::uint8_t> midiFileOf(const NoteSheet& sheet, const std::string& title, const InstrumentBank& bank,
                                     MidiFileWriter::Keys keys = MidiFileWriter::Keys::Sounding);

// The name of a voice's track.
std::string midiTrackName(int voice);
