#include "cli/PlayCommand.h"

#include "DataLayer.h"
#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "misc/Verbosity.h"
#include "music/MusicTracks.h"
#include "realtime/ConsoleText.h"
#include "realtime/ProgressLine.h"
#include "realtime/RealTimePlayback.h"
#include "playback/TrackPreparation.h"
#include "realtime/WrittenFile.h"
#include "render/RenderPlan.h"
#include "render/TrackExport.h"
#include "misc/QuitRequest.h"
#include "misc/string_util.h"
#include "music/ADLPlayer.h"
#include "recording/AudioFileWriter.h"
#include "recording/FileKinds.h"
#include "recording/OutputFile.h"
#include "FileClasses/FileManager.h"

#include <SDL.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace {

struct PlayOptions {
    std::optional<std::string> vgmFile;
    std::optional<std::string> wavFile;
    RenderOptions render = renderOptionsFromSettings();
    VoiceChoice voices;
    bool timeLimitGiven = false;
    bool loopsGiven = false;
    std::size_t track = 0;

    bool offline() const { return vgmFile || wavFile; }
};

// Whether two paths name one file: the same name, existing or not, or one existing file
// under two names. Writing both would garble it.
bool sameFile(const std::string& a, const std::string& b) {
    const auto canonical = [](const std::string& path, std::error_code& error) {
        const auto absolute = std::filesystem::absolute(path, error);
        return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    };
    std::error_code errorA, errorB;
    const auto canonicalA = canonical(a, errorA);
    const auto canonicalB = canonical(b, errorB);
    if (errorA || errorB ? a == b : canonicalA == canonicalB)
        return true;
    const auto identityA = identityOf(a);
    return identityA && identityA == identityOf(b);
}

// Parses the command line; returns the exit status of a usage error, or nothing.
std::optional<int> parseOptions(int argc, char** argv, PlayOptions& options) {
    OptionParser parser(argc, argv, "V:W:t:",
                        withPlayingOptions({{"vgm", required_argument, nullptr, 'V'},
                                            {"audio", required_argument, nullptr, 'W'}}));
    for (int opt; (opt = parser.next()) != -1;) {
        switch (opt) {
        case 'V':
            options.vgmFile = parser.value();
            break;
        case 'W':
            options.wavFile = parser.value();
            break;
        default:
            if (const auto status = readSharedOption(opt, parser.value(), options.render, &options.voices))
                return status;
            options.loopsGiven = options.loopsGiven || opt == loopsOption;
            options.timeLimitGiven = options.timeLimitGiven || opt == timeLimitOption;
        }
    }
    const auto operands = parser.operands();
    if (operands.size() != 1)
        return operandCountError();
    if (const auto status = readTrack(operands.front(), options.track))
        return status;
    if (options.vgmFile && options.render.start > 0)
        return usageError("--start does not go with -V: a VGM file begins where the song begins.\n");
    if (options.vgmFile && options.wavFile && sameFile(*options.vgmFile, *options.wavFile))
        return usageError(
            TrackExport::sameFileMessage(AudioFileWriter::formatOf(*options.wavFile).value_or(AudioFileWriter::Format::Wav))
                .c_str());
    if (const auto kind = options.vgmFile ? fileKindOf(*options.vgmFile) : std::nullopt; kind && kind->kind != FileKind::Vgm)
        return usageError(fmt::format("'{}' ends in {}, the extension of {} files: -V writes a VGM file (.vgm, or .vgz "
                                      "compressed).\n",
                                      printable(*options.vgmFile), extensionOf(*options.vgmFile), kind->name)
                              .c_str());
    if (options.voices.given() && options.vgmFile && !options.wavFile)
        return usageError("--solo and --mute choose the voices of the audio; a VGM recording holds them all.\n");
    if (options.voices.heard().empty())
        return usageError("No voice is left to hear.\n");
    options.render.heard = options.voices.heard();
    if (options.voices.view && options.offline())
        return usageError("The view shows real-time playback; -V and -W render offline.\n");
    if (options.wavFile && !AudioFileWriter::formatOf(*options.wavFile)) {
        std::fprintf(stderr, "Unknown audio file type: '%s' (use %s).\n", options.wavFile->c_str(),
                     AudioFileWriter::acceptedExtensions());
        return usageError();
    }
    return std::nullopt;
}

// Real time plays as long as the song does, unless a time limit or a number of passes
// was given: a loop forever, a song that ends to its end.
RenderOptions realTimeOptions(const PlayOptions& options) {
    RenderOptions render = options.render;
    if (!options.loopsGiven)
        render.loops = std::numeric_limits<int>::max();
    if (!options.timeLimitGiven)
        render.timeLimit = std::numeric_limits<double>::infinity();
    return render;
}

// Renders the track offline into the files the options name, with the progress line.
int playOffline(const PlayOptions& options, const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music) {
    // Audio that would begin past the end is refused before any file is made; the length
    // of a song that ends is found as real time finds it.
    if (options.render.start > 0) {
        auto planned = planTrack(options.track, music, options.render, quitRequested);
        if (planned && planned->plan.ending == RenderPlan::Ending::Ends)
            planned->length = measureLength(*planned, quitRequested);
        if (const std::string past = planned ? startPastTheEnd(options.track, planned->plan, planned->length) : "";
            !past.empty()) {
            std::fprintf(stderr, "kestplay: %s\n", past.c_str());
            return 2;
        }
    }
    ProgressLine progress(stderr, progressWanted() && isatty(STDERR_FILENO) == 1);
    const auto started = std::chrono::steady_clock::now();
    const TrackExport* exporting = nullptr; // the export below, which calls the progress
    RenderControl control;
    control.stopRequested = quitRequested;
    control.progress = [&](std::uint32_t frames) {
        if (!progress.due())
            return;
        const double audio = static_cast<double>(frames) / musicRate;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::string title = ProgressLine::trackTitle(options.track);
        const std::string time = ConsoleText::clock(audio);
        const SongShape& shape = exporting->getPlan()->shape;
        StatusLine status;
        status.add(fmt::format("Rendering {}: {} of music", title, time), fmt::format("{}: {}", title, time), 2);
        if (const std::string loop = ProgressLine::loopPosition(shape, frames, musicRate); !loop.empty())
            status.add(loop, ProgressLine::loopPosition(shape, frames, musicRate, true), 1, 3);
        status.add(fmt::format("{:.0f}x real time", wall > 0 ? audio / wall : 0.0), {}, StatusLine::never, 1);
        progress.update(status);
    };

    TrackExport output(row, std::move(music), options.render,
                       {options.vgmFile, options.wavFile, dataFiles().getFilesRead()}, control);
    exporting = &output;
    if (!output.open()) {
        if (!output.refusal().empty())
            return usageError(output.refusal().c_str());
        for (const auto& line : output.errors())
            std::fprintf(stderr, "kestplay: %s\n", line.c_str());
        return 2;
    }
    SDL_Log("Now playing %s!", row.filename);
    // The file's name is shared by several tracks: which one this is, off a terminal too.
    SDL_Log("Rendering %s", ProgressLine::trackTitle(options.track).c_str());
    output.render();
    // The line told how far the render had come; what it made is told below.
    progress.clear();
    const bool written = output.finish();
    for (const auto& line : output.errors())
        std::fprintf(stderr, "kestplay: %s\n", line.c_str());
    for (const auto& line : output.notices())
        std::fprintf(stderr, "kestplay: %s\n", line.c_str());
    if (!written)
        return 2;
    if (options.vgmFile)
        SDL_Log("%s", writtenFileLine(*options.vgmFile, false, output.getOutcome(), options.render).c_str());
    if (options.wavFile)
        SDL_Log("%s", writtenFileLine(*options.wavFile, true, output.getOutcome(), options.render).c_str());
    return 0;
}

} // namespace

int cmd_play(int argc, char** argv) {
    PlayOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    if (const auto status = startDataLayerFor({options.track}))
        return *status;
    if (!options.offline())
        return playInRealTime({options.track}, realTimeOptions(options), false, programMusic, options.voices.view);
    const MusicTrackEntry& row = musicTracks[options.track];
    // Read once, before any output file exists: music that cannot be loaded ends the run
    // with nothing left behind, and the loop search and the render share the same bytes.
    std::shared_ptr<const AdlFile> music = programMusic(row.filename);
    return playOffline(options, row, std::move(music));
}
