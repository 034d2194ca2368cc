/*
 * Turns the notes of each voice into a text table. A note is gathered in its voice's current row:
 * noteOn starts it, bend widens its range, and noteOff sets its length and stores it. Nothing is
 * written until finish, which takes the voices in order and hands each header and row to the
 * callback. noteListing runs a whole sheet through the same steps.
 */
#include "recording/NoteListing.h"

#include "recording/MidiFile.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

std::string bendText(const NoteListingWriter::Row& row) {
    if (!row.bent)
        return "";
    return fmt::format("{:+.2f} to {:+.2f}", row.lowest, row.highest);
}

std::string instrumentText(int instrument, const std::function<std::optional<int>(int)>& programOf) {
    if (instrument == NoteSheet::noInstrument)
        return "-";
    const std::optional<int> program = programOf(instrument);
    // The program is shown only where it differs: 5 mapped to 5, or to nothing, prints as "5", and
    // 5 mapped to 12 as "5 (program 12)".
    if (program && *program != instrument)
        return fmt::format("{} (program {})", instrument, *program);
    return fmt::format("{}", instrument);
}

std::string rowText(int voice, const NoteListingWriter::Row& row,
                    const std::function<std::optional<int>(int)>& programOf) {
    const std::string name = oplvoice::isDrum(voice) ? "-" : oplvoice::noteName(row.key);
    std::string line = fmt::format("  {:>7}  {:>8}  {:>6}  {:<4}  {:>3}  {:<4}  {:>3}  {:<6}  {}", row.start,
                                   tickTime(row.start), row.length, name, row.key, multipleText(row.halves),
                                   row.velocity, instrumentText(row.instrument, programOf), bendText(row));
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

} // namespace

// The multiple comes in halves: 1 gives "x1/2", 3 gives "x3/2", 4 gives "x2", and the plain 2
// stays blank.
std::string multipleText(int halves) {
    if (halves == 2)
        return "";
    return halves % 2 == 0 ? fmt::format("x{}", halves / 2) : fmt::format("x{}/2", halves);
}

std::string tickTime(std::uint32_t ticks) {
    // Adding half the divisor rounds to the nearest hundredth; 64 bits keep ticks * 100 from
    // overflowing. 6150 hundredths print as "1:01.50".
    const std::uint64_t hundredths = (std::uint64_t{ticks} * 100 + NoteSheet::ticksPerSecond / 2) / NoteSheet::ticksPerSecond;
    return fmt::format("{}:{:02}.{:02}", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

void NoteListingWriter::noteOn(int voice, const NoteSheet::Note& note) {
    Row& row = voices[voice].current;
    row = Row{};
    row.start = note.start;
    row.key = static_cast<std::int16_t>(note.key);
    row.halves = static_cast<std::int16_t>(note.halves);
    row.velocity = static_cast<std::int16_t>(note.velocity);
    row.instrument = note.instrument;
}

void NoteListingWriter::bend(int voice, const NoteSheet::Bend& bend) {
    Row& row = voices[voice].current;
    const auto semitones = static_cast<float>(bend.semitones);
    // The starting pitch, 0, belongs to the range: bends of +1.5 and then +0.5 give "+0.00 to
    // +1.50".
    row.lowest = row.bent ? std::min(row.lowest, semitones) : std::min(0.0f, semitones);
    row.highest = row.bent ? std::max(row.highest, semitones) : std::max(0.0f, semitones);
    row.bent = true;
}

void NoteListingWriter::noteOff(int voice, std::uint32_t tick) {
    Voice& v = voices[voice];
    // Unsigned, so tick must not lie before the start.
    v.current.length = tick - v.current.start;
    // The first failure is kept, and finish then writes nothing.
    if (!v.rows.add(v.current) && error.empty())
        error = v.rows.errorText();
}

bool NoteListingWriter::finish(const std::function<std::optional<int>(int)>& programOf, const Output& write) {
    if (!error.empty())
        return false;
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        Voice& v = voices[voice];
        const std::size_t count = v.rows.size();
        if (count == 0)
            continue;
        const std::string header =
            fmt::format("\n{}: {} note{}\n  {:>7}  {:>8}  {:>6}  {:<4}  {:>3}  {:<4}  {:>3}  {:<6}  {}\n",
                        midiTrackName(voice), count, count == 1 ? "" : "s", "tick", "time", "length", "note", "key",
                        "mult", "vel", "instr", "bend (semitones)");
        if (!write(header))
            return false;
        bool written = true;
        // After a refused write the remaining rows are still visited but not written; finish then
        // returns false without setting error, unlike after a failed read.
        const bool read = v.rows.forEach([&](const Row& row) { written = written && write(rowText(voice, row, programOf)); });
        if (!read) {
            error = v.rows.errorText();
            return false;
        }
        if (!written)
            return false;
    }
    return true;
}

std::string noteListing(const NoteSheet& sheet, const std::function<std::optional<int>(int)>& programOf) {
    NoteListingWriter writer;
    replayNotes(sheet, writer);
    std::string text;
    writer.finish(programOf, [&](std::string_view part) {
        text += part;
        return true;
    });
    return text;
}
