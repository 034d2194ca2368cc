#include "cli/NotesCommand.h"

#include "DataLayer.h"
#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "misc/QuitRequest.h"
#include "misc/string_util.h"
#include "music/ADLPlayer.h"
#include "music/MusicTracks.h"
#include "recording/MidiFile.h"
#include "recording/NoteListing.h"
#include "recording/OutputSet.h"
#include "FileClasses/FileManager.h"
#include "render/TrackNotes.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

namespace {

struct NotesOptions {
    std::optional<std::string> midiFile;
    RenderOptions render = renderOptionsFromSettings();
    std::size_t track = 0;
};

std::optional<int> parseOptions(int argc, char** argv, NotesOptions& options) {
    OptionParser parser(argc, argv, "o:t:",
                        {{"output", required_argument, nullptr, 'o'},
                         {"time", required_argument, nullptr, timeLimitOption}});
    for (int opt; (opt = parser.next()) != -1;) {
        switch (opt) {
        case 'o':
            options.midiFile = parser.value();
            break;
        default:
            if (const auto status = readSharedOption(opt, parser.value(), options.render))
                return status;
        }
    }
    const auto operands = parser.operands();
    if (operands.size() != 1)
        return operandCountError();
    if (options.midiFile && endsWithIgnoringCase(*options.midiFile, ".ibk"))
        return usageError("The MIDI file's name must not end in .ibk: that is its instrument bank's.\n");
    return readTrack(operands.front(), options.track);
}

// The bank beside the MIDI file: its name with the extension .ibk.
std::string bankPathFor(const std::string& midiPath) {
    return std::filesystem::path(midiPath).replace_extension(".ibk").string();
}

std::string songSummary(const MusicTrackEntry& row, const TrackNotes& notes) {
    const RenderPlan& plan = notes.plan;
    std::string text = fmt::format("{}, track {}. ", row.filename, row.track);
    if (notes.interrupted)
        return text + fmt::format("Stopped after {}.", tickTime(notes.sheet.length));
    if (notes.sheet.loop)
        return text + fmt::format("The song loops: the notes hold its intro up to {} and one pass of the loop, up to {}.",
                                  tickTime(notes.sheet.loop->start), tickTime(notes.sheet.loop->end));
    if (plan.ending == RenderPlan::Ending::Ends)
        return text + fmt::format("The song ends by itself after {}.", tickTime(notes.sheet.length));
    return text + fmt::format("The song neither ends nor repeats; the notes are cut after {}.",
                              tickTime(notes.sheet.length));
}

int printListing(const NotesOptions& options, const MusicTrackEntry& row, const TrackNotes& notes,
                 const InstrumentBank& bank) {
    std::printf("%zu %s: %s\n", options.track, row.name, songSummary(row, notes).c_str());
    std::printf("Times in driver ticks, 72 a second; keys as MIDI numbers of the pitch the chip sounds (60 is C4).\n");
    std::fputs(noteListing(notes.sheet, [&](int instrument) { return bank.programOf(instrument); }).c_str(), stdout);
    return 0;
}

// The MIDI file and the bank, made before the notes are collected: each is checked against
// the files the run reads and against the other.
struct NotesFiles {
    OutputSet set{dataFiles().getFilesRead(), quitRequested};
    OutputFile* midi = nullptr;
    OutputFile* bank = nullptr;
};

constexpr const char* midiKind = "MIDI";
constexpr const char* bankKind = "instrument bank";

// The exit status when the files cannot be made.
std::optional<int> createFiles(const std::string& midiPath, NotesFiles& files) {
    files.midi = files.set.create(midiKind, midiPath);
    if (files.midi)
        files.bank = files.set.create(bankKind, bankPathFor(midiPath));
    if (files.bank)
        return std::nullopt;
    if (!files.set.refused().empty())
        return usageError(files.set.refused().c_str());
    std::fprintf(stderr, "kestplay: %s\n", files.set.errors().back().c_str());
    return 2;
}

// Both files, or neither.
int writeFiles(const std::string& midiPath, const MusicTrackEntry& row, const TrackNotes& notes,
               const InstrumentBank& bank, NotesFiles& files) {
    const std::vector<std::uint8_t> midi = midiFileOf(notes.sheet, row.name, bank);
    const std::vector<std::uint8_t> ibk = bank.ibkFile();
    const std::tuple<OutputFile*, const char*, std::string, const std::vector<std::uint8_t>*> outputs[] = {
        {files.midi, midiKind, midiPath, &midi}, {files.bank, bankKind, bankPathFor(midiPath), &ibk}};
    for (const auto& [file, kind, path, bytes] : outputs) {
        if (!file->writeAll({reinterpret_cast<const char*>(bytes->data()), bytes->size()})) {
            std::fprintf(stderr, "kestplay: Cannot write %s file '%s': %s\n", kind, printable(path).c_str(),
                         file->errorText().c_str());
            return 2;
        }
    }
    // Both are complete: only now do they replace what was there.
    if (files.set.commit())
        return 0;
    for (const auto& line : files.set.errors())
        std::fprintf(stderr, "kestplay: %s\n", line.c_str());
    return 2;
}

} // namespace

int cmd_notes(int argc, char** argv) {
    NotesOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    if (const auto status = startDataLayerFor({options.track}))
        return *status;
    const MusicTrackEntry& row = musicTracks[options.track];
    const auto music = programMusic(row.filename);
    NotesFiles files;
    if (options.midiFile)
        if (const auto status = createFiles(*options.midiFile, files))
            return *status;
    const TrackNotes notes = collectTrackNotes(row, *music, options.render, quitRequested);
    const InstrumentBank bank(notes.instruments);
    if (options.midiFile)
        return writeFiles(*options.midiFile, row, notes, bank, files);
    return printListing(options, row, notes, bank);
}
