#include "cli/NotesCommand.h"

#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "cli/StandardOutput.h"
#include "console/ConsoleText.h"
#include "console/QuitRequest.h"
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
    kestplay::Notes::Keys keys = kestplay::Notes::Keys::Sounding;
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
            options.keys = kestplay::Notes::Keys::Registers;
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
    if (options.keys == kestplay::Notes::Keys::Registers && !options.midiFile)
        return usageError("--opl-keys chooses the keys of the MIDI file: it goes with -o.\n");
    return std::nullopt;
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

int printListing(const NotesOptions& options, kestplay::Notes& notes) {
    std::printf("%zu %s: %s\n", options.track, kestplay::track(options.track).name, notes.summary().c_str());
    std::printf("Times in driver ticks, 72 a second; keys as MIDI numbers of the pitch the chip sounds (60 is C4).\n");
    const bool written = notes.writeTable(writeStandardOutput);
    if (!written && !notes.errorText().empty()) {
        std::fprintf(stderr, "kestplay: %s\n", notes.errorText().c_str());
        return 2;
    }
    return 0;
}

constexpr const char* midiKind = "MIDI";
constexpr const char* bankKind = "instrument bank";

// The MIDI file and the bank, made before the notes are collected: each is checked against
// the files the run reads and against the other. The exit status when they cannot be made.
std::optional<int> createFiles(const std::string& midiPath, kestplay::FileSet& files) {
    const bool midiMade = files.create(midiKind, midiPath).has_value();
    if (midiMade && (!bankBeside(midiPath) || files.create(bankKind, bankPathFor(midiPath))))
        return std::nullopt;
    if (!files.refused().empty())
        return usageError(files.refused().c_str());
    std::fprintf(stderr, "kestplay: %s\n", files.errors().back().c_str());
    return 2;
}

// Both files, or neither.
int writeFiles(const std::string& midiPath, kestplay::Notes& notes, kestplay::FileSet& files) {
    constexpr std::size_t midiFile = 0;
    constexpr std::size_t bankFile = 1;
    const auto failed = [](const char* kind, const std::string& path, const std::string& why) {
        std::fprintf(stderr, "kestplay: Cannot write %s file '%s': %s\n", kind, kestplay::printableName(path).c_str(),
                     why.c_str());
        return 2;
    };
    if (!notes.writeMidi([&](const std::uint8_t* data, std::size_t size) { return files.write(midiFile, data, size); }))
        return failed(midiKind, midiPath, notes.errorText().empty() ? files.errorText(midiFile) : notes.errorText());
    if (bankBeside(midiPath) && !files.write(bankFile, notes.bankFile()))
        return failed(bankKind, bankPathFor(midiPath), files.errorText(bankFile));
    // Both are complete: only now do they replace what was there.
    if (files.commit())
        return 0;
    for (const auto& line : files.errors())
        std::fprintf(stderr, "kestplay: %s\n", line.c_str());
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
    kestplay::FileSet files(*soundtrack, quitRequested);
    if (options.midiFile)
        if (const auto status = createFiles(*options.midiFile, files))
            return *status;
    // The notes go to temporary files as they come, and from there to the listing or the file.
    const auto form = options.midiFile ? kestplay::Notes::Form::Midi : kestplay::Notes::Form::Table;
    kestplay::Notes notes(*soundtrack, options.track, options.render, form, quitRequested, options.keys);
    if (options.midiFile)
        return writeFiles(*options.midiFile, notes, files);
    return printListing(options, notes);
}
