/*
 * Rips the whole soundtrack on several threads. load() must come first, as it fetches the music
 * that the workers then share. run() makes two passes: the first finds each song's shape, and the
 * second renders the tracks, longest first, with a further render for stems when asked. A worker
 * writes its results into its own track, while the progress counters and the flag for a failed
 * write are atomic. After a failed write, tracks not yet begun are given up.
 */
#include "render/SoundtrackRip.h"

#include "render/StemExport.h"

#include "music/MusicTracks.h"
#include "render/TrackExport.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Characters that some file system or shell cannot take in a name.
constexpr std::string_view unsafeInNames = "/\\:*?\"<>|";

} // namespace

std::string SoundtrackRip::fileStem(std::size_t row) {
    std::string stem = fmt::format("{:02} {}", row, musicTracks[row].name);
    // The cast keeps bytes from 0x80 up out of the control characters where char is signed, so
    // UTF-8 titles survive. Row 3 with the title "A/B" gives "03 A_B".
    for (char& c : stem)
        if (static_cast<unsigned char>(c) < 0x20 || unsafeInNames.find(c) != std::string_view::npos)
            c = '_';
    return stem;
}

SoundtrackRip::SoundtrackRip(Options options) : options(std::move(options)) {
    // With no jobs onWorkers() would start no thread and do nothing. `this->` is needed, as the
    // parameter of the same name has been moved from.
    this->options.jobs = std::max(this->options.jobs, 1u);
    for (std::size_t row = 0; row < musicTracks.size(); ++row) {
        Track track;
        track.row = row;
        track.vgmFile = fileStem(row) + ".vgz";
        if (this->options.audio)
            track.audioFile = fileStem(row) + AudioFileWriter::extensionOf(*this->options.audio);
        tracks.push_back(std::move(track));
    }
}

void SoundtrackRip::load(const MusicSource& source) {
    for (Track& track : tracks) {
        const std::string filename = musicTracks[track.row].filename;
        // Several tracks can share a file, so the source is asked once per name. A failed load is
        // stored as well, and its error goes to each track that needs the file.
        auto found = music.find(filename);
        if (found == music.end())
            found = music.emplace(filename, source(filename)).first;
        if (!found->second.file) {
            track.musicMissing = true;
            track.errors.push_back(found->second.error);
        }
    }
}

void SoundtrackRip::run(const std::function<bool()>& stop) {
    std::vector<std::size_t> rows(tracks.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    onWorkers(rows, [&](Track& track) {
        if (!track.musicMissing)
            track.shape = OfflineRender::findShape(musicTracks[track.row], *music.at(musicTracks[track.row].filename).file,
                                                   options.render, stop);
    });
    // Needs the shapes, so the first pass must have been joined by now.
    renderOrder = longestFirst();
    onWorkers(renderOrder, [&](Track& track) {
        if (!track.musicMissing) {
            if (stop()) {
                track.stopped = true;
            } else if (writeFailed.load()) {
                // Both flags are set, so that the track counts as stopped while the index can
                // still tell the cause. Tracks already being rendered are not broken off by this.
                track.stopped = true;
                track.stoppedByFailure = true;
            } else {
                ripTrack(track, stop);
            }
        }
        // Files from an earlier rip may still stand in for a track that was not written now.
        if (!track.written)
            track.keptFromBefore = filesExist(track);
        done.fetch_add(1);
    });
}

bool SoundtrackRip::filesExist(const Track& track) const {
    std::error_code error;
    // The error code keeps a failed lookup from throwing; it counts as a missing file. The audio
    // file is asked for only when the rip has one.
    return fs::is_regular_file(options.directory / track.vgmFile, error) &&
           (track.audioFile.empty() || fs::is_regular_file(options.directory / track.audioFile, error));
}

// Each track is one worker's alone, so results need no lock; the join publishes them.
void SoundtrackRip::onWorkers(const std::vector<std::size_t>& order, const std::function<void(Track&)>& job) {
    // Fetching and adding in one step hands out each place in `order` once, and a worker leaves
    // when the places run out. Eight jobs with three rows start three threads. `job` must not let
    // an exception out, since that would end the program.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < order.size();)
            job(tracks[order[i]]);
    };
    std::vector<std::thread> workers;
    const unsigned count = std::min<unsigned>(options.jobs, static_cast<unsigned>(order.size()));
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(work);
    for (auto& worker : workers)
        worker.join();
}

// The tracks by the frames their render goes through, the longest first; ties in table
// order.
std::vector<std::size_t> SoundtrackRip::longestFirst() const {
    std::vector<std::pair<std::uint64_t, std::size_t>> work;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::uint64_t frames = 0;
        if (tracks[i].shape) {
            const RenderPlan plan = planRender(*tracks[i].shape, options.render, musicRate);
            // The recording end of a song that ends by itself is endless and would put it before
            // all others, so the song's end is used. A loop recorded to 5000 with audio up to 9200
            // counts as 9200, or as 5000 without audio. Tracks with no shape count as 0 and come
            // last.
            const std::uint32_t recording = plan.ending == RenderPlan::Ending::Ends ? plan.songEnd : plan.recordingEnd;
            frames = std::max<std::uint64_t>(recording, options.audio && plan.loops() ? plan.audioEnd : 0);
        }
        work.push_back({frames, i});
    }
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> order;
    for (const auto& [frames, index] : work)
        order.push_back(index);
    return order;
}

void SoundtrackRip::ripTrack(Track& track, const std::function<bool()>& stop) {
    const MusicTrackEntry& row = musicTracks[track.row];
    TrackExport::Paths paths;
    paths.vgm = (options.directory / track.vgmFile).string();
    if (options.audio)
        paths.audio = (options.directory / track.audioFile).string();
    paths.inputs = options.inputs;

    // Declared before the export, whose control keeps a reference to it.
    std::uint32_t reported = 0;
    const RenderControl control = countedControl(stop, reported);
    TrackExport output(row, music.at(row.filename).file, options.render, std::move(paths), control);
    output.useShape(*track.shape);
    if (!output.open()) {
        // Nothing was rendered; what the export created goes with it.
        track.errors = output.errors();
        writeFailed.store(true);
        return;
    }
    track.outcome = output.render();
    // A track cut short by the stop is left out altogether: the rip holds whole tracks.
    const bool finished = output.finish(false);
    track.stopped = track.outcome.interrupted;
    track.errors = output.errors();
    // Stems are made only for a finished track that was not stopped; otherwise this is true, so
    // that skipped stems do not count as a failed write. ripStems() can set `stopped` itself,
    // which is why the next line reads it again.
    const bool stemsWritten = !finished || track.stopped || !options.stems || ripStems(track, stop);
    track.written = finished && !track.stopped && stemsWritten;
    if (!finished || !stemsWritten)
        writeFailed.store(true);
}

// A render's control: `stop` calls it off, and the frames it renders count into the rip's
// (`reported`: how many of this render's were counted so far).
RenderControl SoundtrackRip::countedControl(const std::function<bool()>& stop, std::uint32_t& reported) {
    RenderControl control;
    control.stopRequested = stop;
    control.progress = [this, &reported](std::uint32_t position) {
        // Positions are totals, so only the growth is added: 1000 and then 2500 add 1000 and 1500.
        // Relaxed order is enough for a plain counter.
        frames.fetch_add(position - reported, std::memory_order_relaxed);
        reported = position;
    };
    return control;
}

// A second render of the track, its output taken apart voice by voice.
bool SoundtrackRip::ripStems(Track& track, const std::function<bool()>& stop) {
    const MusicTrackEntry& row = musicTracks[track.row];
    std::uint32_t reported = 0;
    const RenderControl control = countedControl(stop, reported);
    const std::string extension = AudioFileWriter::extensionOf(*options.audio);
    StemExport stems(row, music.at(row.filename).file, options.render, *options.audio,
                     [&](int voice) { return (options.directory / (stemFileStem(track.row, voice) + extension)).string(); },
                     control, *track.shape);
    if (!stems.open()) {
        track.errors = stems.errors();
        return false;
    }
    track.stopped = stems.render().interrupted;
    const bool finished = stems.finish(false);
    track.stems = stems.kept();
    // Added to the errors of the first render, which would otherwise be lost.
    track.errors.insert(track.errors.end(), stems.errors().begin(), stems.errors().end());
    return finished;
}

std::string SoundtrackRip::stemFileStem(std::size_t row, int voice) {
    const std::string name(oplvoice::name(voice));
    // Gives "07 Title - voice N" for a melodic voice, while a drum goes by its name alone.
    return fileStem(row) + " - " + (oplvoice::isDrum(voice) ? name : "voice " + name);
}
