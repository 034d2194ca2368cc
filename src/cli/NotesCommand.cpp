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
#include "recording/FileKinds.h"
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
    if (const auto kind = options.midiFile ? fileKindOf(*options.midiFile) : std::nullopt; kind && kind->kind != FileKind::Midi)
        return usageError(fmt::format("'{}' ends in {}, the extension of {} files: -o writes a MIDI file (.mid).\n",
                                      printable(*options.midiFile), extensionOf(*options.midiFile), kind->name)
                              .c_str());
    return readTrack(operands.front(), options.track);
}

// The bank beside the MIDI file: its name with the extension .ibk.
std::string bankPathFor(const std::string& midiPath) {
    return std::filesystem::path(midiPath).replace_extension(".ibk").string();
}

// A MIDI file on standard output, a device or a FIFO has no folder to keep a bank beside it.
bool bankBeside(const std::string& midiPath) {
    if (midiPath == "-")
        return false;
    std::error_code error;
    const auto status = std::filesystem::status(midiPath, error);
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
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
    return text + fmt::format("The time limit cuts the notes after {}: the song neither ends nor repeats before it.",
                              tickTime(notes.sheet.length));
}

int printListing(const NotesOptions& options, const MusicTrackEntry& row, const TrackNotes& notes,
                 const InstrumentBank& bank, NoteListingWriter& listing) {
    std::printf("%zu %s: %s\n", options.track, row.name, songSummary(row, notes).c_str());
    std::printf("Times in driver ticks, 72 a second; keys as MIDI numbers of the pitch the chip sounds (60 is C4).\n");
    const bool written = listing.finish([&](int instrument) { return bank.programOf(instrument); },
                                        [](std::string_view text) {
                                            return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
                                        });
    if (!written && !listing.errorText().empty()) {
        std::fprintf(stderr, "kestplay: %s\n", listing.errorText().c_str());
        return 2;
    }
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
    if (files.midi && !bankBeside(midiPath))
        return std::nullopt;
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
               const InstrumentBank& bank, NotesFiles& files, MidiFileWriter& midi) {
    const auto failed = [](const char* kind, const std::string& path, const std::string& why) {
        std::fprintf(stderr, "kestplay: Cannot write %s file '%s': %s\n", kind, printable(path).c_str(), why.c_str());
        return 2;
    };
    const bool midiWritten = midi.finish(row.name, bank, notes.sheet.loop, notes.sheet.length,
                                         [&](const std::uint8_t* data, std::size_t size) {
                                             return files.midi->writeAll({reinterpret_cast<const char*>(data), size});
                                         });
    if (!midiWritten)
        return failed(midiKind, midiPath, midi.errorText().empty() ? files.midi->errorText() : midi.errorText());
    const std::vector<std::uint8_t> ibk = bank.ibkFile();
    if (files.bank && !files.bank->writeAll({reinterpret_cast<const char*>(ibk.data()), ibk.size()}))
        return failed(bankKind, bankPathFor(midiPath), files.bank->errorText());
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
    // The notes go to temporary files as they come, and from there to the listing or the file.
    if (options.midiFile) {
        MidiFileWriter midi;
        const TrackNotes notes = streamTrackNotes(row, *music, options.render, midi, quitRequested);
        return writeFiles(*options.midiFile, row, notes, InstrumentBank(notes.instruments), files, midi);
    }
    NoteListingWriter listing;
    const TrackNotes notes = streamTrackNotes(row, *music, options.render, listing, quitRequested);
    return printListing(options, row, notes, InstrumentBank(notes.instruments), listing);
}
