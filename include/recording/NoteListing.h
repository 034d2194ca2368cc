#pragma once

#include "recording/NoteSink.h"
#include "recording/RecordSpool.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A song's notes as text, a table per voice that sounds: each note's start (tick and time),
// length in ticks, name, MIDI key, the mark of a multiplied pitch, velocity, instrument, and
// how far its pitch bent while it sounded. The writer takes the notes as they come and
// keeps each voice's rows in a temporary file until the tables are written: what it holds
// in memory does not grow with the song.
class NoteListingWriter final : public NoteSink {
public:
    void noteOn(int voice, const NoteSheet::Note& note) override;
    void bend(int voice, const NoteSheet::Bend& bend) override;
    void noteOff(int voice, std::uint32_t tick) override;

    // The tables through `write` (false: the output failed); `programOf` gives the MIDI
    // program of an instrument, shown beside it. False when the output or the temporary
    // files failed, the reason of the latter in errorText().
    using Output = std::function<bool(std::string_view text)>;
    bool finish(const std::function<std::optional<int>(int)>& programOf, const Output& write);
    const std::string& errorText() const { return error; }

    struct Row {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        std::int16_t key = 0;
        std::int16_t halves = 2;
        std::int16_t velocity = 0;
        std::int32_t instrument = 0;
        bool bent = false;
        float lowest = 0; // semitones from the start pitch
        float highest = 0;
    };

private:
    struct Voice {
        RecordSpool<Row> rows;
        Row current;
    };
    std::array<Voice, oplvoice::count> voices;
    std::string error;
};

// A whole NoteSheet as text, as NoteListingWriter writes it.
std::string noteListing(const NoteSheet& sheet, const std::function<std::optional<int>(int)>& programOf);

// The mark of a pitch that the operators' multipliers move away from the F-number's: "x2"
// for a fundamental an octave above it, "x1/2" an octave below, "x3/2"; none for the same.
std::string multipleText(int halves);

// Ticks as "m:ss.cc".
std::string tickTime(std::uint32_t ticks);
