/*
 * Rips the soundtrack's tracks into a directory and reports how each one fared. The options are
 * parsed and the soundtrack opened before the directory is made, probed and locked; the music is
 * loaded next, and only then does a second thread render while the calling one draws progress.
 * Once that thread is joined, the flags and messages left in the tracks decide what is printed and
 * the exit status. The index is written after that, and the summary comes last.
 */
#include "cli/RipCommand.h"

#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "console/ConsoleText.h"
#include "console/ProgressLine.h"
#include "console/QuitRequest.h"
#include "console/Verbosity.h"
#include "kestplay/Export.hpp"
#include "kestplay/Files.hpp"
#include "kestplay/Rip.hpp"
#include "kestplay/Tracks.hpp"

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
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr long mostJobs = 256;
constexpr auto progressInterval = std::chrono::milliseconds(100);

// -f, --format and --audio share one value and so one case below. The value for --stems lies above
// the range of a char, so it cannot collide with a short option's letter.
constexpr int formatOption = 'f';
constexpr int stemsOption = 0x200;

// The audio format a word names, in any letter case: "flac", "FLAC".
std::optional<kestplay::AudioFormat> formatNamed(std::string_view word) {
    return kestplay::audioFormatNamed(ConsoleText::lowerCase(word));
}

// Parses the command line; returns the exit status of a usage error, or nothing.
std::optional<int> parseOptions(int argc, char** argv, kestplay::Rip::Options& options) {
    // Set before parsing, so that an option on the command line replaces its default.
    options.render = kestplay::defaultRenderOptions();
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
                std::fprintf(stderr, "Unknown audio format: '%s' (use flac, wav or ogg).\n",
                             kestplay::printableName(parser.value()).c_str());
                return usageError();
            }
            break;
        case 'j': {
            // The range check bounds the value to 1 to 256, so the cast to unsigned below loses
            // nothing.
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
            // No voice choice is passed along: a rip's option table has no --solo or --mute.
            if (const auto status = readSharedOption(opt, parser.value(), options.render))
                return status;
        }
    }
    const auto operands = parser.operands();
    if (operands.size() != 1)
        return operandCountError();
    // Refused here as a usage error; otherwise an empty name would get as far as
    // prepareDirectory() and fail there, after the soundtrack was opened.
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
    // An existing directory is no error to create_directories. The second test catches a path that
    // is something else without an error having been set, and the message then falls back to
    // not_a_directory.
    if (error || !fs::is_directory(directory)) {
        std::fprintf(stderr, "kestplay: Cannot create directory '%s': %s\n",
                     kestplay::printableName(directory.string()).c_str(),
                     (error ? error : std::make_error_code(std::errc::not_a_directory)).message().c_str());
        return false;
    }
    // Making a real file tests the directory more surely than reading its permissions, which say
    // nothing of a read-only file system. mkstemp writes the chosen name over the X's in place, so
    // the probe is a writable string and afterwards holds the name to unlink.
    std::string probe = (directory / ".kestplay-rip-XXXXXX").string();
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0) {
        std::fprintf(stderr, "kestplay: Cannot write into directory '%s': %s\n",
                     kestplay::printableName(directory.string()).c_str(),
                     std::strerror(errno));
        return false;
    }
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

// Runs the rip on its workers while this thread keeps the progress line up to date.
void runWithProgress(kestplay::Rip& rip) {
    ProgressLine progress(stderr, progressWanted() && isatty(STDERR_FILENO) == 1);
    const auto started = std::chrono::steady_clock::now();
    // The thread uses rip by reference, so this function must not return before the join.
    std::thread runner([&] { rip.run(quitRequested); });
    const std::size_t total = kestplay::trackCount();
    // The loop ends only when tracksDone() reaches the track count. Skipped, failed and stopped
    // tracks therefore have to count as done too, or the join below is never reached.
    while (rip.tracksDone() < total) {
        std::this_thread::sleep_for(progressInterval);
        if (!progress.due())
            continue;
        // The rate is seconds of music per second of wall time, shown as a clock: 600 s of music
        // after 20 s gives 30, written "0:30 of music per second". The test for wall > 0 keeps the
        // division from a zero divisor.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double music = static_cast<double>(rip.framesRendered()) / kestplay::musicRate;
        progress.update(fmt::format("rip: {}/{} tracks, {} of music per second, {} rendered", rip.tracksDone(), total,
                                    ConsoleText::clock(wall > 0 ? music / wall : 0.0),
                                    ConsoleText::clock(music)));
    }
    // After the join the runner no longer changes the rip, so the caller can read its results.
    runner.join();
    progress.finish();
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

// The rip's last line, on a terminal or not, however it ended: what was written, where, on
// how many workers, and what was not.
std::string summary(const kestplay::Rip& rip, const kestplay::Rip::Options& options) {
    // The first flag that matches decides, so a track is counted once and the five counts add up
    // to the total. stoppedByFailure is tested before stopped because a track may carry both; what
    // matches no flag has failed.
    std::size_t written = 0, skipped = 0, stopped = 0, givenUp = 0, failed = 0;
    const auto tracks = rip.tracks();
    for (const auto& track : tracks) {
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
    const std::size_t total = tracks.size();
    // No more workers are told than there were tracks to render: 8 jobs with 10 tracks, 7 of them
    // skipped, gives 3. With everything skipped the result would be 0 and is raised to 1.
    const auto workers = std::max<std::size_t>(1, std::min<std::size_t>(rip.jobs(), total - skipped));
    // Counts of zero add nothing after this part, as in "Ripped 9 of 10 tracks into 'out' on 4
    // workers; 1 track failed."
    std::string line = fmt::format("Ripped {} of {} into '{}' on {}", written, counted(total, "track", "tracks"),
                                   kestplay::printableName(options.directory), counted(workers, "worker", "workers"));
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
    kestplay::Rip::Options options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    int status = 0;
    const auto soundtrack = openSoundtrackFor(everyRow(), status);
    if (!soundtrack)
        return status;
    // Comes after the soundtrack has opened, so a failure to open it leaves no new directory
    // behind.
    if (!prepareDirectory(options.directory))
        return 2;
    kestplay::Rip rip(*soundtrack, options);
    // Held to the end: two rips into one folder would mix their files.
    if (rip.lockDirectory() == kestplay::Rip::Lock::HeldElsewhere) {
        std::fprintf(stderr, "kestplay: Another rip is writing into '%s'; wait for it to end or choose another folder.\n",
                     kestplay::printableName(options.directory).c_str());
        return 2;
    }

    rip.load();
    if (const std::string refused = rip.refusal(); !refused.empty())
        return usageError(refused.c_str());
    // Before the rendering starts, the errors held by the tracks come from loading.
    for (const auto& track : rip.tracks())
        for (const auto& error : track.errors)
            std::fprintf(stderr, "kestplay: Skipping %s: %s\n", kestplay::Rip::fileStem(track.row).c_str(),
                         userMessage(error).c_str());

    runWithProgress(rip);

    // Tracks whose music was missing were reported before the work; failed ones now.
    std::size_t givenUp = 0;
    for (const auto& track : rip.tracks()) {
        for (const auto& line : track.notices)
            std::fprintf(stderr, "kestplay: %s\n", line.c_str());
        givenUp += track.stoppedByFailure ? 1 : 0;
        // A written track, or one stopped with no failure behind it, leaves the exit status alone.
        // The rest set it to 2, missing music included, though its errors are not printed a second
        // time.
        if (track.written || (track.stopped && !track.stoppedByFailure))
            continue;
        status = 2;
        if (!track.musicMissing)
            for (const auto& error : track.errors)
                std::fprintf(stderr, "kestplay: %s\n", userMessage(error).c_str());
    }
    // The plural is split across the argument: "1 more track was not ripped", "3 more tracks were
    // not ripped".
    if (givenUp > 0)
        std::fprintf(stderr, "kestplay: The rip was given up after that failure: %zu more track%s not ripped.\n",
                     givenUp, givenUp == 1 ? " was" : "s were");
    // The index is attempted even when tracks failed, and its own failure also makes the status 2.
    if (!rip.writeIndex(quitRequested)) {
        for (const auto& error : rip.errors())
            std::fprintf(stderr, "kestplay: %s\n", userMessage(error).c_str());
        status = 2;
    }
    if (!isQuiet())
        std::fprintf(stderr, "%s\n", summary(rip, options).c_str());
    return status;
}
