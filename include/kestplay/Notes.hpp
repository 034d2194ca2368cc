#pragma once

#include "kestplay/Error.hpp"
#include "kestplay/Exports.h"
#include "kestplay/Options.hpp"
#include "kestplay/Soundtrack.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestplay {

// The notes of one track, voice by voice, as the driver has the chip play them, in one of
// two forms: a table (NoteTable) or a standard MIDI file with the song's instruments as an
// IBK bank (MidiNotes). Both find them by running the driver without sound over what the
// VGM recording holds (a song that loops, its intro and one pass of the loop; one that
// ends, to its end; any other, to the time limit), when the object is made. The notes go
// to temporary files as they come: what is held in memory does not grow with the song.
//
// Made, then written once. Errors that keep the notes from being collected throw
// kestplay::Error (music that cannot be loaded, options out of range); a write that fails
// is reported by write() and errors(). One thread at a time; notes of one soundtrack may
// be collected at once on different threads. The object keeps what it needs of the
// soundtrack. One moved from may only be assigned to or destroyed.

// The notes as a table: for each voice with notes, its notes with their ticks, times,
// lengths, pitches, velocities, instruments and bends.
class KESTPLAY_API NoteTable {
public:
    // Collects the notes; `stop` calls the run off, with the notes so far.
    NoteTable(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options,
              const StopFunction& stop = {});
    ~NoteTable();
    NoteTable(NoteTable&&) noexcept;
    NoteTable& operator=(NoteTable&&) noexcept;

    // What the notes hold of the song: "KEST0.ADL, track 2. The song ends by itself after
    // 0:05.01."
    std::string summary() const;
    // The table, whole lines, through `write` (which returns false when the output fails).
    // False when it could not be written: errors() then says why if the temporary files
    // failed, and holds nothing if `write` did. Throws Error when called a second time.
    bool write(const std::function<bool(std::string_view text)>& write);
    // What failed, in order.
    std::vector<Error> errors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

// The notes as a standard MIDI file (format 1), named after the track, and the IBK bank its
// program changes choose from.
class KESTPLAY_API MidiNotes {
public:
    // The file's keys: the pitch that sounds (for General MIDI synthesisers and sequencers),
    // or the pitch of the F-number and block (for an OPL synthesiser that plays the file
    // with the bank, whose multipliers raise it to the one that sounds).
    enum class Keys { Sounding, Registers };

    // Collects the notes; `stop` calls the run off, with the notes so far.
    MidiNotes(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options, Keys keys = Keys::Sounding,
              const StopFunction& stop = {});
    ~MidiNotes();
    MidiNotes(MidiNotes&&) noexcept;
    MidiNotes& operator=(MidiNotes&&) noexcept;

    // As NoteTable::summary().
    std::string summary() const;
    // The MIDI file through `write` (which returns false when the output fails). False when
    // it could not be written: errors() then says why if the temporary files failed, and
    // holds nothing if `write` did. Throws Error when called a second time.
    bool write(const std::function<bool(const std::uint8_t* data, std::size_t size)>& write);
    // The IBK bank, whole.
    std::vector<std::uint8_t> bankFile() const;
    // What failed, in order.
    std::vector<Error> errors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

} // namespace kestplay
