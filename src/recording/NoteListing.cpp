#include "recording/NoteListing.h"

#include "recording/MidiFile.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

std::string bendText(const NoteSheet::Note& note) {
    if (note.bends.empty())
        return "";
    double lowest = 0;
    double highest = 0;
    for (const NoteSheet::Bend& bend : note.bends) {
        lowest = std::min(lowest, bend.semitones);
        highest = std::max(highest, bend.semitones);
    }
    return fmt::format("{:+.2f} to {:+.2f}", lowest, highest);
}

std::string instrumentText(int instrument, const std::function<std::optional<int>(int)>& programOf) {
    if (instrument == NoteSheet::noInstrument)
        return "-";
    const std::optional<int> program = programOf(instrument);
    if (program && *program != instrument)
        return fmt::format("{} (program {})", instrument, *program);
    return fmt::format("{}", instrument);
}

} // namespace

std::string multipleText(int halves) {
    if (halves == 2)
        return "";
    return halves % 2 == 0 ? fmt::format("x{}", halves / 2) : fmt::format("x{}/2", halves);
}

std::string tickTime(std::uint32_t ticks) {
    const std::uint64_t hundredths = (std::uint64_t{ticks} * 100 + NoteSheet::ticksPerSecond / 2) / NoteSheet::ticksPerSecond;
    return fmt::format("{}:{:02}.{:02}", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

std::string noteListing(const NoteSheet& sheet, const std::function<std::optional<int>(int)>& programOf) {
    std::string text;
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        const auto& notes = sheet.voices[voice];
        if (notes.empty())
            continue;
        text += fmt::format("\n{}: {} note{}\n", midiTrackName(voice), notes.size(), notes.size() == 1 ? "" : "s");
        text += fmt::format("  {:>7}  {:>8}  {:>6}  {:<4}  {:>3}  {:<4}  {:>3}  {:<6}  {}\n", "tick", "time", "length",
                            "note", "key", "mult", "vel", "instr", "bend (semitones)");
        for (const NoteSheet::Note& note : notes) {
            const std::string name = oplvoice::isDrum(voice) ? "-" : oplvoice::noteName(note.key);
            std::string line = fmt::format("  {:>7}  {:>8}  {:>6}  {:<4}  {:>3}  {:<4}  {:>3}  {:<6}  {}", note.start,
                                           tickTime(note.start), note.length, name, note.key,
                                           multipleText(note.halves), note.velocity,
                                           instrumentText(note.instrument, programOf), bendText(note));
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            text += line + "\n";
        }
    }
    return text;
}
