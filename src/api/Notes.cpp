/*
 * Collects the notes of one row and writes them as a text listing or as a MIDI file. Both classes
 * work alike: the constructor runs the driver over the music, with the format's writer as the sink
 * that takes notes as they come. What the run found out about length, loop and instruments stays
 * in CollectedNotes, which summary() describes and write() uses to finish the output. write() can
 * be called once; errors() then holds what the writer had to say.
 */
#include "kestplay/Notes.hpp"

#include "api/SoundtrackImpl.h"
#include "recording/InstrumentBank.h"
#include "recording/MidiFile.h"
#include "recording/NoteListing.h"
#include "render/TrackNotes.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A track's notes as they were collected, whatever form they go to.
struct CollectedNotes {
    // The bank is built from this->notes, since the parameter of the same name has been moved from
    // by then. That needs `notes` to stay declared before `bank`.
    CollectedNotes(const MusicTrackEntry& row, TrackNotes notes)
        : row(row), notes(std::move(notes)), bank(this->notes.instruments) {}

    std::string summary() const;
    // Once: the writers hand their temporary files on as they go.
    void startWriting();
    // After a writer has finished: the reason it gives, when it has one.
    void tell(const std::string& error);

    // Refers to the entry in the track table, not to a copy.
    const MusicTrackEntry& row;
    TrackNotes notes;
    InstrumentBank bank;
    std::vector<kestplay::Error> errors;
    bool written = false;
};

// Runs the driver over the row's music, the notes going into `sink` as they come.
CollectedNotes collect(std::size_t row, const AdlFile& music, const kestplay::RenderOptions& options, NoteSink& sink,
                       const kestplay::StopFunction& stop) {
    const MusicTrackEntry& entry = api::rowOf(row);
    // By the time this returns, the sink has had its notes; only the facts about the run come
    // back.
    return CollectedNotes(entry, streamTrackNotes(entry, music, options, sink, stop));
}

// Picks one of four endings, and the order matters. An interruption is told first, even if the
// sheet also has a loop; then a loop, then a natural end. What is left is a run cut by the time
// limit.
std::string CollectedNotes::summary() const {
    const std::string text = fmt::format("{}, track {}. ", row.filename, row.track);
    if (notes.interrupted)
        return text + fmt::format("Stopped after {}.", tickTime(notes.sheet.length));
    if (notes.sheet.loop)
        return text + fmt::format("The song loops: the notes hold its intro up to {} and one pass of the loop, up to {}.",
                                  tickTime(notes.sheet.loop->start), tickTime(notes.sheet.loop->end));
    if (notes.plan.ending == kestplay::RenderPlan::Ending::Ends)
        return text + fmt::format("The song ends by itself after {}.", tickTime(notes.sheet.length));
    return text + fmt::format("The time limit cuts the notes after {}: the song neither ends nor repeats before it.",
                              tickTime(notes.sheet.length));
}

void CollectedNotes::startWriting() {
    if (written)
        throw api::plainError("The notes have been written already.");
    // Set before the writer runs, so a write that fails cannot be tried again either: its
    // temporary files may be used up.
    written = true;
}

// An empty text means there is nothing to report.
void CollectedNotes::tell(const std::string& error) {
    if (!error.empty())
        errors.push_back(api::plainError(error));
}

} // namespace

struct __attribute__((visibility("hidden"))) kestplay::NoteTable::Impl {
    NoteListingWriter listing;
    // Empty only while the constructor runs: collecting needs `listing` to exist first, as its
    // sink.
    std::optional<CollectedNotes> collected;
};

struct __attribute__((visibility("hidden"))) kestplay::MidiNotes::Impl {
    explicit Impl(MidiFileWriter::Keys keys) : midi(keys) {}

    MidiFileWriter midi;
    std::optional<CollectedNotes> collected;
};

namespace kestplay {

NoteTable::NoteTable(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options,
                     const StopFunction& stop)
    : self(api::guarded([&] {
          // The Impl is made first because the notes stream straight into its listing. Options are
          // checked before the music is loaded, so bad ones cost no loading.
          auto table = std::make_unique<Impl>();
          api::check(options);
          const auto music = soundtrack.self->musicOf(row);
          table->collected.emplace(collect(row, *music, options, table->listing, stop));
          return table;
      })) {}

NoteTable::~NoteTable() = default;
// A moved-from table has no Impl: it can be destroyed or assigned to, but not asked for anything.
NoteTable::NoteTable(NoteTable&&) noexcept = default;
NoteTable& NoteTable::operator=(NoteTable&&) noexcept = default;

std::string NoteTable::summary() const {
    return api::guarded([&] { return self->collected->summary(); });
}

bool NoteTable::write(const std::function<bool(std::string_view text)>& write) {
    return api::guarded([&] {
        CollectedNotes& notes = *self->collected;
        notes.startWriting();
        const bool written =
            self->listing.finish([&](int instrument) { return notes.bank.programOf(instrument); }, write);
        notes.tell(self->listing.errorText());
        return written;
    });
}

std::vector<Error> NoteTable::errors() const {
    return self->collected->errors;
}

MidiNotes::MidiNotes(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options, Keys keys,
                     const StopFunction& stop)
    : self(api::guarded([&] {
          // Any value other than Registers is taken as Sounding.
          auto midi = std::make_unique<Impl>(keys == Keys::Registers ? MidiFileWriter::Keys::Registers
                                                                     : MidiFileWriter::Keys::Sounding);
          api::check(options);
          const auto music = soundtrack.self->musicOf(row);
          midi->collected.emplace(collect(row, *music, options, midi->midi, stop));
          return midi;
      })) {}

MidiNotes::~MidiNotes() = default;
MidiNotes::MidiNotes(MidiNotes&&) noexcept = default;
MidiNotes& MidiNotes::operator=(MidiNotes&&) noexcept = default;

std::string MidiNotes::summary() const {
    return api::guarded([&] { return self->collected->summary(); });
}

bool MidiNotes::write(const std::function<bool(const std::uint8_t* data, std::size_t size)>& write) {
    return api::guarded([&] {
        CollectedNotes& notes = *self->collected;
        notes.startWriting();
        // The loop and the length are known only from the finished sheet, which is why they are
        // given here and not when the writer is made.
        const bool written = self->midi.finish(notes.row.name, notes.bank, notes.notes.sheet.loop,
                                               notes.notes.sheet.length, write);
        // Asked whatever the result, and before returning, so that errors() is complete once
        // write() is done.
        notes.tell(self->midi.errorText());
        return written;
    });
}

std::vector<std::uint8_t> MidiNotes::bankFile() const {
    // Comes from the same bank that write() gives to the MIDI writer. It does not count as
    // writing, so it can be called before or after write(), and more than once.
    return api::guarded([&] { return self->collected->bank.ibkFile(); });
}

std::vector<Error> MidiNotes::errors() const {
    return self->collected->errors;
}

} // namespace kestplay
