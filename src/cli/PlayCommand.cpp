#include "cli/PlayCommand.h"

#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "console/ConsoleText.h"
#include "console/ProgressLine.h"
#include "console/QuitRequest.h"
#include "console/RealTimePlayback.h"
#include "console/Verbosity.h"
#include "console/WrittenFile.h"
#include "kestplay/Export.hpp"
#include "kestplay/Files.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

struct PlayOptions {
    std::optional<std::string> vgmFile;
    std::optional<std::string> wavFile;
    kestplay::RenderOptions render = kestplay::defaultRenderOptions();
    VoiceChoice voices;
    bool timeLimitGiven = false;
    bool loopsGiven = false;
    std::size_t track = 0;

    bool offline() const { return vgmFile || wavFile; }
};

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
    if (options.vgmFile && options.wavFile && kestplay::Export::sameFile(*options.vgmFile, *options.wavFile))
        return usageError(
            kestplay::Export::sameFileMessage(kestplay::audioFormatOf(*options.wavFile).value_or(kestplay::AudioFormat::Wav))
                .c_str());
    if (const auto kind = options.vgmFile ? kestplay::fileKindOf(*options.vgmFile) : std::nullopt;
        kind && kind->kind != kestplay::FileKind::Vgm)
        return usageError(fmt::format("'{}' ends in {}, the extension of {} files: -V writes a VGM file (.vgm, or .vgz "
                                      "compressed).\n",
                                      kestplay::printableName(*options.vgmFile),
                                      kestplay::fileExtension(*options.vgmFile), kind->name)
                              .c_str());
    if (options.voices.given() && options.vgmFile && !options.wavFile)
        return usageError("--solo and --mute choose the voices of the audio; a VGM recording holds them all.\n");
    if (options.voices.heard().empty())
        return usageError("No voice is left to hear.\n");
    options.render.heard = options.voices.heard();
    if (options.voices.view && options.offline())
        return usageError("The view shows real-time playback; -V and -W render offline.\n");
    if (options.wavFile && !kestplay::audioFormatOf(*options.wavFile)) {
        std::fprintf(stderr, "Unknown audio file type: '%s' (use %s).\n",
                     kestplay::printableName(*options.wavFile).c_str(),
                     kestplay::acceptedAudioExtensions());
        return usageError();
    }
    return std::nullopt;
}

// Real time plays as long as the song does, unless a time limit or a number of passes
// was given: a loop forever, a song that ends to its end.
kestplay::RenderOptions realTimeOptions(const PlayOptions& options) {
    kestplay::RenderOptions render = options.render;
    if (!options.loopsGiven)
        render.loops = std::numeric_limits<int>::max();
    if (!options.timeLimitGiven)
        render.timeLimit = std::numeric_limits<double>::infinity();
    return render;
}

// Renders the track offline into the files the options name, with the progress line.
int playOffline(const PlayOptions& options, const kestplay::Soundtrack& soundtrack) {
    // Audio that would begin past the end is refused before any file is made; the length
    // of a song that ends is found as real time finds it.
    if (options.render.start > 0) {
        auto planned = soundtrack.planTrack(options.track, options.render, quitRequested);
        if (planned && planned->plan.ending == kestplay::RenderPlan::Ending::Ends)
            planned->length = soundtrack.measureLength(*planned, quitRequested);
        if (const std::string past = planned ? startPastTheEnd(options.track, planned->plan, planned->length) : "";
            !past.empty()) {
            std::fprintf(stderr, "kestplay: %s\n", past.c_str());
            return 2;
        }
    }
    ProgressLine progress(stderr, progressWanted() && isatty(STDERR_FILENO) == 1);
    const auto started = std::chrono::steady_clock::now();
    const kestplay::Export* exporting = nullptr; // the export below, which calls the progress
    kestplay::WorkControl control;
    control.stop = quitRequested;
    control.progress = [&](std::uint32_t frames) {
        if (!progress.due())
            return;
        const double audio = static_cast<double>(frames) / kestplay::musicRate;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::string title = kestplay::trackTitle(options.track);
        const std::string time = ConsoleText::clock(audio);
        const kestplay::SongShape& shape = exporting->plan().shape;
        StatusLine status;
        status.add(fmt::format("Rendering {}: {} of music", title, time), fmt::format("{}: {}", title, time), 2);
        if (const std::string loop = ProgressLine::loopPosition(shape, frames, kestplay::musicRate); !loop.empty())
            status.add(loop, ProgressLine::loopPosition(shape, frames, kestplay::musicRate, true), 1, 3);
        status.add(fmt::format("{:.0f}x real time", wall > 0 ? audio / wall : 0.0), {}, StatusLine::never, 1);
        progress.update(status);
    };

    kestplay::Export output(soundtrack, options.track, options.render, {options.vgmFile, options.wavFile}, control);
    exporting = &output;
    if (!output.open()) {
        if (!output.refusal().empty())
            return usageError(output.refusal().c_str());
        for (const auto& error : output.errors())
            std::fprintf(stderr, "kestplay: %s\n", userMessage(error).c_str());
        return 2;
    }
    logLine(std::string("Now playing ") + kestplay::track(options.track).musicFile + "!");
    // The file's name is shared by several tracks: which one this is, off a terminal too.
    logLine("Rendering " + kestplay::trackTitle(options.track));
    output.render();
    // The line told how far the render had come; what it made is told below.
    progress.clear();
    const bool written = output.commit();
    for (const auto& error : output.errors())
        std::fprintf(stderr, "kestplay: %s\n", userMessage(error).c_str());
    for (const auto& line : output.notices())
        std::fprintf(stderr, "kestplay: %s\n", line.c_str());
    if (!written)
        return 2;
    if (options.vgmFile)
        logLine(writtenFileLine(*options.vgmFile, false, output.outcome(), options.render));
    if (options.wavFile)
        logLine(writtenFileLine(*options.wavFile, true, output.outcome(), options.render));
    return 0;
}

} // namespace

int cmd_play(int argc, char** argv) {
    PlayOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    int status = 0;
    const auto soundtrack = openSoundtrackFor({options.track}, status);
    if (!soundtrack)
        return status;
    if (!options.offline())
        return playInRealTime(*soundtrack, {options.track}, realTimeOptions(options), false, options.voices.view);
    // Read once, before any output file exists: music that cannot be loaded ends the run
    // with nothing left behind, and the loop search and the render share the same bytes.
    soundtrack->loadMusic(options.track);
    return playOffline(options, *soundtrack);
}
