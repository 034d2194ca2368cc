#include "cli/ListCommand.h"

#include "DataLayer.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "misc/Processors.h"
#include "misc/QuitRequest.h"
#include "misc/exceptions.h"
#include "music/MusicTracks.h"
#include "playback/TrackPreparation.h"
#include "render/OfflineRender.h"
#include "render/RipIndex.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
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

// The music of a track, or why there is none.
struct TrackMusic {
    std::shared_ptr<const AdlFile> file;
    std::string problem;
};

// Every track's music, each file read once: the data files are read on this thread alone.
std::vector<TrackMusic> musicOfEveryTrack() {
    std::map<std::string, TrackMusic> files;
    std::vector<TrackMusic> music;
    for (const MusicTrackEntry& row : musicTracks) {
        auto [file, added] = files.try_emplace(row.filename);
        if (added) {
            try {
                file->second.file = programMusic(row.filename);
            } catch (const std::exception& e) {
                file->second.problem = reasonOf(e);
            }
        }
        music.push_back(file->second);
    }
    return music;
}

// The track as the rip renders it with its defaults: a song that loops lasts its intro,
// its passes and the fade; one that ends, to the end of its tail (found by rendering it
// once, unheard); one that does neither, up to the time limit.
TrackLine lineOf(std::size_t row, const TrackMusic& music) {
    TrackLine line;
    if (!music.file) {
        line.song = "music missing: " + music.problem;
        line.missing = true;
        return line;
    }
    auto planned = planTrack(row, music.file, RenderOptions{}, quitRequested);
    if (planned && !planned->length)
        planned->length = measureLength(*planned, quitRequested);
    if (!planned || !planned->length) {
        line.song = "stopped";
        return line;
    }
    const RenderPlan& plan = planned->plan;
    line.length = durationText(*planned->length);
    if (plan.loops()) {
        line.loopStart = durationText(plan.shape.loopStart);
        line.loopLength = durationText(plan.shape.loopLength());
    }
    line.song = RipIndex::songOf(plan);
    return line;
}

// Every track's line, worked out on as many threads as may run at once, from the music
// loaded before (which renders of one file may share).
std::vector<TrackLine> linesOfEveryTrack() {
    const std::vector<TrackMusic> music = musicOfEveryTrack();
    std::vector<TrackLine> lines(musicTracks.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t row; (row = next.fetch_add(1)) < lines.size();)
            lines[row] = lineOf(row, music[row]);
    };
    std::vector<std::thread> workers;
    const unsigned count = std::min<unsigned>(usableProcessors(), static_cast<unsigned>(lines.size()));
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(work);
    for (auto& worker : workers)
        worker.join();
    return lines;
}

// The table; false when the music of a track is missing (its row says so).
bool printLongListing() {
    const std::vector<TrackLine> lines = linesOfEveryTrack();
    std::printf("%s", fmt::format("{:>2}  {:<12}{:<13}{:<13}{:<13}{}\n", "#", "Title", "Length", "Loop start",
                                  "Loop length", "Song")
                          .c_str());
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const TrackLine& line = lines[row];
        std::printf("%s", fmt::format("{:>2}  {:<12}{:<13}{:<13}{:<13}{}\n", row, musicTracks[row].name, line.length,
                                      line.loopStart, line.loopLength, line.song)
                              .c_str());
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
    startDataLayer();
    if (longListing) {
        std::vector<std::size_t> rows(musicTracks.size());
        for (std::size_t row = 0; row < rows.size(); ++row)
            rows[row] = row;
        if (const auto status = refuseWithoutMusic(rows))
            return *status;
        return printLongListing() ? 0 : 2;
    }
    for (std::size_t i = 0; i < musicTracks.size(); ++i)
        std::printf("%zu - %s\n", i, musicTracks[i].name);
    return 0;
}
