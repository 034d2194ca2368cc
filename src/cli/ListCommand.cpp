#include "cli/ListCommand.h"

#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "console/QuitRequest.h"
#include "kestplay/Plan.hpp"
#include "kestplay/Rip.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int longOption = 'l';

// What the long listing tells of one track: its columns, or why they are not known.
struct TrackLine {
    std::string length = "-";
    std::string loopStart = "-";
    std::string loopLength = "-";
    std::string song;
    bool missing = false;
};

// Why a track's music is missing; nothing when it is there. Each file is read once, on
// this thread, before the lines are worked out (renders of one file may share it).
std::vector<std::optional<std::string>> missingMusicOfEveryTrack(const kestplay::Soundtrack& soundtrack) {
    std::vector<std::optional<std::string>> missing;
    for (std::size_t row = 0; row < kestplay::trackCount(); ++row) {
        try {
            soundtrack.loadMusic(row);
            missing.emplace_back();
        } catch (const kestplay::Error& e) {
            missing.emplace_back(e.userText());
        }
    }
    return missing;
}

// The track as the rip renders it with its defaults: a song that loops lasts its intro,
// its passes and the fade; one that ends, to the end of its tail (found by rendering it
// once, unheard); one that does neither, up to the time limit.
TrackLine lineOf(const kestplay::Soundtrack& soundtrack, std::size_t row, const std::optional<std::string>& missing) {
    TrackLine line;
    if (missing) {
        line.song = "music missing: " + *missing;
        line.missing = true;
        return line;
    }
    auto planned = soundtrack.planTrack(row, kestplay::RenderOptions{}, quitRequested);
    if (planned && !planned->length)
        planned->length = soundtrack.measureLength(*planned, quitRequested);
    if (!planned || !planned->length) {
        line.song = "stopped";
        return line;
    }
    const kestplay::RenderPlan& plan = planned->plan;
    line.length = kestplay::durationText(*planned->length);
    if (plan.loops()) {
        line.loopStart = kestplay::durationText(plan.shape.loopStart);
        line.loopLength = kestplay::durationText(plan.shape.loopLength());
    }
    line.song = kestplay::songOf(plan);
    return line;
}

// Every track's line, worked out on as many threads as may run at once, from the music
// loaded before (which renders of one file may share).
std::vector<TrackLine> linesOfEveryTrack(const kestplay::Soundtrack& soundtrack) {
    const std::vector<std::optional<std::string>> missing = missingMusicOfEveryTrack(soundtrack);
    std::vector<TrackLine> lines(kestplay::trackCount());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t row; (row = next.fetch_add(1)) < lines.size();)
            lines[row] = lineOf(soundtrack, row, missing[row]);
    };
    std::vector<std::thread> workers;
    const unsigned count = std::min<unsigned>(kestplay::usableProcessors(), static_cast<unsigned>(lines.size()));
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(work);
    for (auto& worker : workers)
        worker.join();
    return lines;
}

// One line of the table, its heading too: the columns of Kest.txt's.
void printTableLine(std::string_view number, std::string_view title, std::string_view length, std::string_view loopStart,
                    std::string_view loopLength, std::string_view song) {
    std::fputs(fmt::format("{:>2}  {:<12}{:<13}{:<13}{:<13}{}\n", number, title, length, loopStart, loopLength, song)
                   .c_str(),
               stdout);
}

// The table; false when the music of a track is missing (its row says so).
bool printLongListing(const kestplay::Soundtrack& soundtrack) {
    const std::vector<TrackLine> lines = linesOfEveryTrack(soundtrack);
    printTableLine("#", "Title", "Length", "Loop start", "Loop length", "Song");
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const TrackLine& line = lines[row];
        printTableLine(std::to_string(row), kestplay::track(row).name, line.length, line.loopStart, line.loopLength,
                       line.song);
    }
    return std::none_of(lines.begin(), lines.end(), [](const TrackLine& line) { return line.missing; });
}

} // namespace

int cmd_list(int argc, char** argv) {
    bool longListing = false;
    OptionParser parser(argc, argv, "l", {{"long", no_argument, nullptr, longOption}});
    for (int opt; (opt = parser.next()) != -1;) {
        if (opt != longOption)
            return usageError();
        longListing = true;
    }
    if (!parser.operands().empty())
        return operandCountError();
    // The archives are listed (and an archive that cannot be read is an error) as for
    // every command that needs the data.
    const kestplay::Soundtrack soundtrack = openSoundtrack();
    if (longListing) {
        if (const auto status = refuseWithoutMusic(soundtrack, everyRow()))
            return *status;
        return printLongListing(soundtrack) ? 0 : 2;
    }
    for (std::size_t i = 0; i < kestplay::trackCount(); ++i)
        std::printf("%zu - %s\n", i, kestplay::track(i).name);
    return 0;
}
