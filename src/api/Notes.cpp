#include "kestplay/Notes.hpp"

#include "api/SoundtrackImpl.h"
#include "recording/InstrumentBank.h"
#include "recording/MidiFile.h"
#include "recording/NoteListing.h"
#include "render/TrackNotes.h"

#include <fmt/format.h>

struct __attribute__((visibility("hidden"))) kestplay::Notes::Impl {
    Impl(const MusicTrackEntry& row, MidiFileWriter::Keys keys) : row(row), midi(keys) {}

    const MusicTrackEntry& row;
    // The notes on their way: to the table or to the MIDI file.
    NoteListingWriter listing;
    MidiFileWriter midi;
    TrackNotes notes;
    std::optional<InstrumentBank> bank;
    std::string error;
};

namespace kestplay {

Notes::Notes(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options, Form form,
             const StopFunction& stop, Keys keys)
    : self(api::guarded([&] {
          auto notes = std::make_unique<Impl>(api::rowOf(row), keys == Keys::Registers ? MidiFileWriter::Keys::Registers
                                                                                      : MidiFileWriter::Keys::Sounding);
          const auto music = soundtrack.self->musicOf(row);
          NoteSink& sink = form == Form::Table ? static_cast<NoteSink&>(notes->listing) : notes->midi;
          notes->notes = streamTrackNotes(notes->row, *music, options, sink, stop);
          notes->bank.emplace(notes->notes.instruments);
          return notes;
      })) {}

Notes::~Notes() = default;
Notes::Notes(Notes&&) noexcept = default;
Notes& Notes::operator=(Notes&&) noexcept = default;

std::string Notes::summary() const {
    const TrackNotes& notes = self->notes;
    const std::string text = fmt::format("{}, track {}. ", self->row.filename, self->row.track);
    if (notes.interrupted)
        return text + fmt::format("Stopped after {}.", tickTime(notes.sheet.length));
    if (notes.sheet.loop)
        return text + fmt::format("The song loops: the notes hold its intro up to {} and one pass of the loop, up to {}.",
                                  tickTime(notes.sheet.loop->start), tickTime(notes.sheet.loop->end));
    if (notes.plan.ending == RenderPlan::Ending::Ends)
        return text + fmt::format("The song ends by itself after {}.", tickTime(notes.sheet.length));
    return text + fmt::format("The time limit cuts the notes after {}: the song neither ends nor repeats before it.",
                              tickTime(notes.sheet.length));
}

bool Notes::writeTable(const std::function<bool(std::string_view text)>& write) {
    return api::guarded([&] {
        const bool written =
            self->listing.finish([this](int instrument) { return self->bank->programOf(instrument); }, write);
        self->error = self->listing.errorText();
        return written;
    });
}

bool Notes::writeMidi(const std::function<bool(const std::uint8_t* data, std::size_t size)>& write) {
    return api::guarded([&] {
        const bool written =
            self->midi.finish(self->row.name, *self->bank, self->notes.sheet.loop, self->notes.sheet.length, write);
        self->error = self->midi.errorText();
        return written;
    });
}

std::vector<std::uint8_t> Notes::bankFile() const {
    return self->bank->ibkFile();
}

const std::string& Notes::errorText() const {
    return self->error;
}

} // namespace kestplay
