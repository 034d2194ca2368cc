#include "cli/RipCommand.h"

#include "DataLayer.h"
#include "cli/CommandLineValues.h"
#include "FileClasses/FileManager.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "misc/Verbosity.h"
#include "misc/exceptions.h"
#include "misc/string_util.h"
#include "music/MusicTracks.h"
#include "realtime/ConsoleText.h"
#include "realtime/ProgressLine.h"
#include "render/RipIndex.h"
#include "render/SoundtrackRip.h"
#include "misc/Processors.h"
#include "misc/QuitRequest.h"
#include "music/ADLPlayer.h"
#include "recording/FolderLock.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr long mostJobs = 256;
constexpr auto progressInterval = std::chrono::milliseconds(100);

constexpr int formatOption = 'f';
constexpr int stemsOption = 0x200;

// The audio format a word names, in any letter case: "flac", "FLAC".
std::optional<AudioFileWriter::Format> formatNamed(std::string_view word) {
    return AudioFileWriter::formatNamed(lowerCase(word));
}

// Parses the command line; returns the exit status of a usage error, or nothing.
std::optional<int> parseOptions(int argc, char** argv, SoundtrackRip::Options& options) {
    options.jobs = usableProcessors();
    options.render = renderOptionsFromSettings();
    // "--audio F" is the format's old spelling, kept: a rip writes into a directory, so
    // the word can be no file name here.
    OptionParser parser(argc, argv, "f:t:j:",
                        {{"format", required_argument, nullptr, formatOption},
                         {"audio", required_argument, nullptr, formatOption},
                         {"jobs", required_argument, nullptr, 'j'},
                         {"time", required_argument, nullptr, timeLimitOption},
                         {"loops", required_argument, nullptr, loopsOption},
                         {"fade", required_argument, nullptr, fadeOption},
                         {"rate", required_argument, nullptr, rateOption},
                         {"dac", required_argument, nullptr, dacOption},
                         {"stems", no_argument, nullptr, stemsOption}});
    for (int opt; (opt = parser.next()) != -1;) {
        switch (opt) {
        case stemsOption:
            options.stems = true;
            break;
        case formatOption:
            options.audio = formatNamed(parser.value());
            if (!options.audio) {
                std::fprintf(stderr, "Unknown audio format: '%s' (use flac, wav or ogg).\n", parser.value());
                return usageError();
            }
            break;
        case 'j': {
            const auto jobs = parseWholeNumber(parser.value(), 1, mostJobs);
            if (!jobs)
                return usageError(refusedValue("-j", parser.value(),
                                               fmt::format("a whole number of tracks at once from 1 to {}", mostJobs)
                                                   .c_str())
                                      .c_str());
            options.jobs = static_cast<unsigned>(*jobs);
            break;
        }
        default:
            if (const auto status = readSharedOption(opt, parser.value(), options.render))
                return status;
        }
    }
    const auto operands = parser.operands();
    if (operands.size() != 1)
        return operandCountError();
    if (*operands.front() == '\0')
        return usageError("The directory name is empty: give the directory to rip into.\n");
    options.directory = operands.front();
    if (options.stems && !options.audio)
        return usageError("--stems are audio files: give their format with --format (flac, wav or ogg).\n");
    return std::nullopt;
}

// The directory exists (made when missing) and takes files: known before any work.
bool prepareDirectory(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error || !fs::is_directory(directory)) {
        std::fprintf(stderr, "kestplay: Cannot create directory '%s': %s\n", directory.c_str(),
                     (error ? error : std::make_error_code(std::errc::not_a_directory)).message().c_str());
        return false;
    }
    std::string probe = (directory / ".kestplay-rip-XXXXXX").string();
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0) {
        std::fprintf(stderr, "kestplay: Cannot write into directory '%s': %s\n", directory.c_str(),
                     std::strerror(errno));
        return false;
    }
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

SoundtrackRip::Music loadMusic(const std::string& filename) {
    try {
        return {programMusic(filename), {}};
    } catch (const std::exception& e) {
        return {nullptr, userMessage(e)};
    }
}

std::vector<RipIndex::Archive> archivesUsed() {
    std::vector<RipIndex::Archive> archives;
    const auto& opened = dataFiles().getArchives();
    for (std::size_t i = 0; i < opened.size(); ++i)
        archives.push_back({fs::path(opened[i]->getPath()).filename().string(), dataFiles().archiveChecksum(i)});
    return archives;
}

// Runs the rip on its workers while this thread keeps the progress line up to date.
void runWithProgress(SoundtrackRip& rip) {
    ProgressLine progress(stderr, progressWanted() && isatty(STDERR_FILENO) == 1);
    const auto started = std::chrono::steady_clock::now();
    std::thread runner([&] { rip.run(quitRequested); });
    const std::size_t total = rip.getTracks().size();
    while (rip.tracksDone() < total) {
        std::this_thread::sleep_for(progressInterval);
        if (!progress.due())
            continue;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double music = static_cast<double>(rip.framesRendered()) / musicRate;
        progress.update(fmt::format("rip: {}/{} tracks, {} of music per second, {} rendered", rip.tracksDone(), total,
                                    ConsoleText::clock(wall > 0 ? music / wall : 0.0),
                                    ConsoleText::clock(music)));
    }
    runner.join();
    progress.finish();
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

// The rip's last line, on a terminal or not, however it ended: what was written, where, on
// how many workers, and what was not.
std::string summary(const SoundtrackRip& rip, const SoundtrackRip::Options& options) {
    std::size_t written = 0, skipped = 0, stopped = 0, givenUp = 0, failed = 0;
    for (const auto& track : rip.getTracks()) {
        if (track.written)
            ++written;
        else if (track.musicMissing)
            ++skipped;
        else if (track.stoppedByFailure)
            ++givenUp;
        else if (track.stopped)
            ++stopped;
        else
            ++failed;
    }
    const std::size_t total = rip.getTracks().size();
    const auto workers = std::max<std::size_t>(1, std::min<std::size_t>(options.jobs, total - skipped));
    std::string line = fmt::format("Ripped {} of {} into '{}' on {}", written, counted(total, "track", "tracks"),
                                   options.directory.string(), counted(workers, "worker", "workers"));
    if (skipped > 0)
        line += fmt::format("; {} skipped, its music missing", counted(skipped, "track", "tracks"));
    if (failed > 0)
        line += fmt::format("; {} failed", counted(failed, "track", "tracks"));
    if (givenUp > 0)
        line += fmt::format("; {} given up", counted(givenUp, "track", "tracks"));
    if (stopped > 0)
        line += fmt::format("; stopped before {}", counted(stopped, "track", "tracks"));
    return line + ".";
}

} // namespace

int cmd_rip(int argc, char** argv) {
    SoundtrackRip::Options options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    std::vector<std::size_t> rows(musicTracks.size());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    if (const auto status = startDataLayerFor(rows))
        return *status;
    if (!prepareDirectory(options.directory))
        return 2;
    // Held to the end: two rips into one folder would mix their files.
    FolderLock lock;
    if (lock.take(options.directory.string()) == FolderLock::Result::HeldElsewhere) {
        std::fprintf(stderr, "kestplay: Another rip is writing into '%s'; wait for it to end or choose another folder.\n",
                     options.directory.c_str());
        return 2;
    }

    SoundtrackRip rip(options);
    rip.load(loadMusic);
    rip.setInputs(dataFiles().getFilesRead());
    if (const std::string refused = rip.refusal(); !refused.empty())
        return usageError(refused.c_str());
    for (const auto& track : rip.getTracks())
        for (const auto& line : track.errors)
            std::fprintf(stderr, "kestplay: Skipping %s: %s\n", SoundtrackRip::fileStem(track.row).c_str(), line.c_str());

    runWithProgress(rip);

    // Tracks whose music was missing were reported before the work; failed ones now.
    int status = 0;
    std::size_t givenUp = 0;
    for (const auto& track : rip.getTracks()) {
        for (const auto& line : track.notices)
            std::fprintf(stderr, "kestplay: %s\n", line.c_str());
        givenUp += track.stoppedByFailure ? 1 : 0;
        if (track.written || (track.stopped && !track.stoppedByFailure))
            continue;
        status = 2;
        if (!track.musicMissing)
            for (const auto& line : track.errors)
                std::fprintf(stderr, "kestplay: %s\n", line.c_str());
    }
    if (givenUp > 0)
        std::fprintf(stderr, "kestplay: The rip was given up after that failure: %zu more track%s not ripped.\n",
                     givenUp, givenUp == 1 ? " was" : "s were");
    for (const auto& line : RipIndex::write(rip, archivesUsed(), quitRequested)) {
        std::fprintf(stderr, "kestplay: %s\n", line.c_str());
        status = 2;
    }
    if (!isQuiet())
        std::fprintf(stderr, "%s\n", summary(rip, options).c_str());
    return status;
}
