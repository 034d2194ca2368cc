#include "cli/NotesCommand.h"

#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "cli/StandardOutput.h"
#include "console/ConsoleText.h"
#include "console/QuitRequest.h"
#include "console/Verbosity.h"
#include "kestplay/Files.hpp"
#include "kestplay/Notes.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// --opl-keys: the MIDI file's keys for an OPL synthesiser that plays the bank.
constexpr int oplKeysOption = 0x130;

struct NotesOptions {
    std::optional<std::string> midiFile;
    kestplay::MidiNotes::Keys keys = kestplay::MidiNotes::Keys::Sounding;
    kestplay::RenderOptions render = kestplay::defaultRenderOptions();
    std::size_t track = 0;
};

std::optional<int> parseOptions(int argc, char** argv, NotesOptions& options) {
    OptionParser parser(argc, argv, "o:t:",
                        {{"output", required_argument, nullptr, 'o'},
                         {"time", required_argument, nullptr, timeLimitOption},
                         {"opl-keys", no_argument, nullptr, oplKeysOption}});
    for (int opt; (opt = parser.next()) != -1;) {
        switch (opt) {
        case 'o':
            options.midiFile = parser.value();
            break;
        case oplKeysOption:
            options.keys = kestplay::MidiNotes::Keys::Registers;
            break;
        default:
            if (const auto status = readSharedOption(opt, parser.value(), options.render))
                return status;
        }
    }
    const auto operands = parser.operands();
    if (operands.size() != 1)
        return operandCountError();
    if (options.midiFile && ConsoleText::endsWithIgnoringCase(*options.midiFile, ".ibk"))
        return usageError("The MIDI file's name must not end in .ibk: that is its instrument bank's.\n");
    if (const auto kind = options.midiFile ? kestplay::fileKindOf(*options.midiFile) : std::nullopt;
        kind && kind->kind != kestplay::FileKind::Midi)
        return usageError(fmt::format("'{}' ends in {}, the extension of {} files: -o writes a MIDI file (.mid).\n",
                                      kestplay::printableName(*options.midiFile),
                                      kestplay::fileExtension(*options.midiFile), kind->name)
                              .c_str());
    if (const auto status = readTrack(operands.front(), options.track))
        return status;
    if (options.keys == kestplay::MidiNotes::Keys::Registers && !options.midiFile)
        return usageError("--opl-keys chooses the keys of the MIDI file: it goes with -o.\n");
    return std::nullopt;
}

// The bank beside the MIDI file: its name with the extension .ibk.
std::string bankPathFor(const std::string& midiPath) {
    // "out/song.mid" gives "out/song.ibk"; a name without an extension, such as "song", gets it
    // appended.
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

void tell(const kestplay::Error& error) {
    std::fprintf(stderr, "kestplay: %s\n", userMessage(error).c_str());
}

// What a file that could not be written says of it, the last of the set's errors.
int failedFile(const kestplay::FileSet& files) {
    if (const auto errors = files.errors(); !errors.empty())
        tell(errors.back());
    return 2;
}

int printListing(const NotesOptions& options, kestplay::NoteTable& table) {
    std::printf("%zu %s: %s\n", options.track, kestplay::track(options.track).name, table.summary().c_str());
    std::printf("Times in driver ticks, 72 a second; keys as MIDI numbers of the pitch the chip sounds (60 is C4).\n");
    if (table.write(writeStandardOutput))
        return 0;
    // A failed standard output is told when the program ends.
    const auto errors = table.errors();
    if (errors.empty())
        return 0;
    tell(errors.back());
    return 2;
}

constexpr const char* midiKind = "MIDI";
constexpr const char* bankKind = "instrument bank";

// The MIDI file and the bank, made before the notes are collected: each is checked against
// the files the run reads and against the other. The exit status when they cannot be made.
std::optional<int> createFiles(const std::string& midiPath, kestplay::FileSet& files) {
    const bool midiMade = files.create(midiKind, midiPath).has_value();
    if (midiMade && (!bankBeside(midiPath) || files.create(bankKind, bankPathFor(midiPath))))
        return std::nullopt;
    if (const std::string refusal = files.refusal(); !refusal.empty())
        return usageError(refusal.c_str());
    return failedFile(files);
}

// Both files, or neither.
int writeFiles(const std::string& midiPath, kestplay::MidiNotes& notes, kestplay::FileSet& files) {
    constexpr std::size_t midiFile = 0;
    constexpr std::size_t bankFile = 1;
    if (!notes.write([&](const std::uint8_t* data, std::size_t size) { return files.write(midiFile, data, size); })) {
        // The notes' own temporary files failed, or the MIDI file did.
        const auto errors = notes.errors();
        if (errors.empty())
            return failedFile(files);
        std::fprintf(stderr, "kestplay: Cannot write %s file '%s': %s\n", midiKind,
                     kestplay::printableName(midiPath).c_str(), userMessage(errors.back()).c_str());
        return 2;
    }
    if (bankBeside(midiPath) && !files.write(bankFile, notes.bankFile()))
        return failedFile(files);
    // Both are complete: only now do they replace what was there.
    if (files.commit())
        return 0;
    for (const auto& error : files.errors())
        tell(error);
    return 2;
}

} // namespace

int cmd_notes(int argc, char** argv) {
    NotesOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    int status = 0;
    const auto soundtrack = openSoundtrackFor({options.track}, status);
    if (!soundtrack)
        return status;
    soundtrack->loadMusic(options.track);
    if (options.midiFile) {
        kestplay::FileSet files(*soundtrack, quitRequested);
        if (const auto status = createFiles(*options.midiFile, files))
            return *status;
        // The notes go to temporary files as they come, and from there into the file.
        kestplay::MidiNotes notes(*soundtrack, options.track, options.render, options.keys, quitRequested);
        return writeFiles(*options.midiFile, notes, files);
    }
    // The notes go to temporary files as they come, and from there to the listing.
    kestplay::NoteTable table(*soundtrack, options.track, options.render, quitRequested);
    return printListing(options, table);
}
