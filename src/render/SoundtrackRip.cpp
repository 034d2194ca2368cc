/*
 * Rips the soundtrack's tracks on several threads, from loading the music to committing the
 * finished files. The music must be loaded before the run, and before asking for a refusal, since
 * both pass over tracks whose music is missing. The run first finds the songs' shapes, then uses
 * them to order the tracks and render them. Workers share the loaded music, which they only read,
 * and atomic counters and a failure flag; everything else they write belongs to the track they
 * hold. A failed write makes the tracks not yet begun give up.
 */
#include "render/SoundtrackRip.h"

#include "render/StemExport.h"

#include "music/MusicTracks.h"
#include "render/RipIndex.h"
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

// Row 7 with the title "A/B" gives "07 A_B". The row number comes first, so two tracks with the
// same title still get different names.
std::string SoundtrackRip::fileStem(std::size_t row) {
    std::string stem = fmt::format("{:02} {}", row, musicTracks[row].name);
    // Without the cast, bytes above 0x7F would be negative where char is signed, and would be
    // replaced as control characters.
    for (char& c : stem)
        if (static_cast<unsigned char>(c) < 0x20 || unsafeInNames.find(c) != std::string_view::npos)
            c = '_';
    return stem;
}

SoundtrackRip::SoundtrackRip(Options options) : options(std::move(options)) {
    // The parameter has been moved from by now, so the body must read this->options. With zero
    // jobs onWorkers would start no thread and the run would return with nothing done.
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
        auto found = music.find(filename);
        // Several tracks can share one music file, so the source is asked once for each filename
        // and its answer kept, a failure included. Each track that needs a missing file gets the
        // error.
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
    // This pass must be finished for all tracks before the next step, because the order depends on
    // the shapes and ripTrack dereferences them.
    onWorkers(rows, [&](Track& track) {
        if (!track.musicMissing)
            track.shape = OfflineRender::findShape(musicTracks[track.row], *music.at(musicTracks[track.row].filename).file,
                                                   options.render, stop);
    });
    // Starting the longest tracks first keeps one from running on alone at the end while the other
    // workers stand idle.
    renderOrder = longestFirst();
    onWorkers(renderOrder, [&](Track& track) {
        if (!track.musicMissing) {
            if (stop()) {
                track.stopped = true;
            } else if (writeFailed.load()) {
                track.stopped = true;
                track.stoppedByFailure = true;
            } else {
                ripTrack(track, stop);
            }
        }
        // Also reached by tracks with missing music and by those whose rip failed, so the index
        // can tell what is still there.
        if (!track.written)
            noteEarlierFiles(track);
        // Counts tracks that are dealt with, whatever came of them, so a stopped rip still reaches
        // the full number.
        done.fetch_add(1);
    });
}

// The files of a track not written that an earlier rip left: none is new or a file the run
// reads (a link to the archive is no recording of it).
void SoundtrackRip::noteEarlierFiles(Track& track) const {
    const OutputSet check(options.inputs);
    for (const std::string* name : {&track.vgmFile, &track.audioFile}) {
        std::error_code error;
        const fs::path path = options.directory / *name;
        // The name is empty when no audio is made. With the error code given, a path that cannot
        // be examined counts as no file instead of throwing.
        if (name->empty() || std::find(track.newFiles.begin(), track.newFiles.end(), *name) != track.newFiles.end() ||
            !fs::is_regular_file(path, error) || !check.refusal("", path.string()).empty())
            continue;
        track.earlierFiles.push_back(*name);
    }
    // With audio both files must be there, without it the recording alone is enough. One new file
    // is enough to rule it out, since the set would then mix two rips.
    track.keptFromBefore = track.newFiles.empty() && track.earlierFiles.size() == (track.audioFile.empty() ? 1u : 2u);
}

// The recording must stay first, as refusal tells it from the audio files by its index. All voices
// are named here, since which of them sound is known only after a render.
std::vector<std::string> SoundtrackRip::fileNames(const Track& track) const {
    std::vector<std::string> names{track.vgmFile};
    if (!options.audio)
        return names;
    names.push_back(track.audioFile);
    if (options.stems)
        for (int voice = 0; voice < oplvoice::count; ++voice)
            names.push_back(stemFileStem(track.row, voice) + AudioFileWriter::extensionOf(*options.audio));
    return names;
}

// Gives the first refusal among the names the rip could write, or an empty string, and so can be
// asked before time is spent on rendering.
std::string SoundtrackRip::refusal() const {
    const OutputSet check(options.inputs);
    std::vector<std::pair<std::string, std::string>> outputs{{"playlist", RipIndex::playlistName},
                                                             {"info", RipIndex::infoName}};
    if (options.audio)
        outputs.push_back({"playlist", RipIndex::audioPlaylistName(*options.audio)});
    for (const Track& track : tracks) {
        if (track.musicMissing)
            continue;
        const std::vector<std::string> names = fileNames(track);
        // Names after the first exist only when an audio format is set, so the format is
        // dereferenced only then.
        for (std::size_t i = 0; i < names.size(); ++i)
            outputs.push_back({i == 0 ? "VGM" : AudioFileWriter::formatName(*options.audio), names[i]});
    }
    for (const auto& [kind, name] : outputs)
        if (std::string refused = check.refusal(kind, (options.directory / name).string()); !refused.empty())
            return refused;
    return {};
}

// Each track is one worker's alone, so results need no lock; the join publishes them.
void SoundtrackRip::onWorkers(const std::vector<std::size_t>& order, const std::function<void(Track&)>& job) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // fetch_add hands out each index once, so no two workers get the same place in the order.
        // Each worker stops at its first index past the end: three tracks and two workers leave
        // next at 5.
        for (std::size_t i; (i = next.fetch_add(1)) < order.size();)
            job(tracks[order[i]]);
    };
    std::vector<std::thread> workers;
    const unsigned count = std::min<unsigned>(options.jobs, static_cast<unsigned>(order.size()));
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(work);
    // The threads hold references to next, order and job, so they must be joined before this
    // returns.
    for (auto& worker : workers)
        worker.join();
}

// The tracks by the frames their render goes through, the longest first; ties in table
// order.
std::vector<std::size_t> SoundtrackRip::longestFirst() const {
    std::vector<std::pair<std::uint64_t, std::size_t>> work;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::uint64_t frames = 0;
        // Tracks without a shape, those with missing music, count as 0 frames and go last.
        if (tracks[i].shape) {
            const RenderPlan plan = planRender(*tracks[i].shape, options.render, musicRate);
            // A song that ends by itself has an endless recordingEnd, which would put all such
            // songs in front whatever their length, so the song's end stands in for it.
            const std::uint32_t recording = plan.ending == RenderPlan::Ending::Ends ? plan.songEnd : plan.recordingEnd;
            frames = std::max<std::uint64_t>(recording, options.audio && plan.loops() ? plan.audioEnd : 0);
        }
        work.push_back({frames, i});
    }
    // Only the frames are compared; the stable sort keeps the order of ties. Lengths of 500, 900
    // and 500 give the rows 1, 0, 2.
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> order;
    for (const auto& [frames, index] : work)
        order.push_back(index);
    return order;
}

// Needs the track's shape and its music. The track counts as written only at the very end, after
// the commit; each earlier return leaves it unwritten, with the reason in its errors or its
// stopped flag.
void SoundtrackRip::ripTrack(Track& track, const std::function<bool()>& stop) {
    const MusicTrackEntry& row = musicTracks[track.row];
    TrackExport::Paths paths;
    paths.vgm = (options.directory / track.vgmFile).string();
    if (options.audio)
        paths.audio = (options.directory / track.audioFile).string();

    // The control's progress callback keeps a reference to this, so it must outlive the render.
    std::uint32_t reported = 0;
    const RenderControl control = countedControl(stop, reported);
    // The track's files, committed together once all are complete.
    OutputSet files(options.inputs, stop);
    TrackExport output(row, music.at(row.filename).file, options.render, std::move(paths), control, &files);
    output.useShape(*track.shape);
    if (!output.open()) {
        // Nothing was rendered; what the export created goes with it. A refused file is
        // this track's matter; a file that cannot be made means the disk or folder fails.
        if (!output.refusal().empty()) {
            track.errors = {output.refusal().substr(0, output.refusal().find('\n'))};
            return;
        }
        track.errors = output.errors();
        writeFailed.store(true);
        return;
    }
    track.outcome = output.render();
    // A track cut short by the stop is left out altogether: the rip holds whole tracks.
    const bool finished = output.finish(false);
    track.stopped = track.outcome.interrupted;
    track.errors = output.errors();
    track.outcome = output.getOutcome();
    track.notices = output.notices();
    // Tested before the stop, so a file that could not be completed ends the whole rip even if the
    // render was also interrupted.
    if (!finished) {
        writeFailed.store(true);
        return;
    }
    if (track.stopped)
        return;
    // The stems go into the same set as the recording and the audio, so that one commit puts all
    // of them in place.
    if (options.stems && !ripStems(track, stop, files)) {
        // A refused stem or a stop concerns this track alone. Anything else is a failed write,
        // which the other tracks would meet too.
        if (files.refused().empty() && !track.stopped)
            writeFailed.store(true);
        return;
    }
    if (track.stopped)
        return;
    if (!files.commit()) {
        track.errors.insert(track.errors.end(), files.errors().begin(), files.errors().end());
        // A commit can fail after some files were already renamed into place. Those are noted as
        // new, which also keeps noteEarlierFiles from taking them for an earlier rip's.
        for (const auto& placed : files.outputs())
            if (placed.file->isPlaced())
                track.newFiles.push_back(fs::path(placed.path).filename().string());
        track.stems = {};
        writeFailed.store(true);
        return;
    }
    track.written = true;
}

// A render's control: `stop` calls it off, and the frames it renders count into the rip's
// (`reported`: how many of this render's were counted so far).
RenderControl SoundtrackRip::countedControl(const std::function<bool()>& stop, std::uint32_t& reported) {
    RenderControl control;
    control.stopRequested = stop;
    // The position counts from the render's start, so only the growth since the last call is
    // added: positions 100 and 250 add 100 and 150. Relaxed order is enough, as the sum guards no
    // other data.
    control.progress = [this, &reported](std::uint32_t position) {
        frames.fetch_add(position - reported, std::memory_order_relaxed);
        reported = position;
    };
    return control;
}

// A second render of the track, its output taken apart voice by voice.
bool SoundtrackRip::ripStems(Track& track, const std::function<bool()>& stop, OutputSet& files) {
    const MusicTrackEntry& row = musicTracks[track.row];
    std::uint32_t reported = 0;
    const RenderControl control = countedControl(stop, reported);
    // The stems take the format of the track's audio, so options.audio must be set when stems are
    // asked for.
    const std::string extension = AudioFileWriter::extensionOf(*options.audio);
    StemExport stems(row, music.at(row.filename).file, options.render, *options.audio,
                     [&](int voice) { return (options.directory / (stemFileStem(track.row, voice) + extension)).string(); },
                     control, *track.shape, files);
    if (!stems.open()) {
        track.errors = stems.errors();
        return false;
    }
    // An interrupted render can still finish its files properly, so the caller must look at this
    // flag as well as the result.
    track.stopped = stems.render().interrupted;
    const bool finished = stems.finish(false);
    track.stems = stems.kept();
    // Added to the errors of the first render, which would otherwise be lost.
    track.errors.insert(track.errors.end(), stems.errors().begin(), stems.errors().end());
    return finished;
}

// Gives the name without its extension, in the two patterns that the info text explains to the
// reader; they must change together.
std::string SoundtrackRip::stemFileStem(std::size_t row, int voice) {
    const std::string name(oplvoice::name(voice));
    return fileStem(row) + " - " + (oplvoice::isDrum(voice) ? name : "voice " + name);
}
