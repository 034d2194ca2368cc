#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "render/OfflineRender.h"
#include "recording/AudioFileWriter.h"
#include "recording/OutputSet.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The whole soundtrack rendered into one directory: for every row of the track table, in
// table order, "NN Title.vgz" (what `play -V` writes for it) and, when audio is asked for,
// "NN Title.<ext>" (what `play -W` writes). The tracks render in parallel on worker
// threads, each from the music loaded once and shared read-only; every file comes out as
// a single-threaded run makes it.
class SoundtrackRip {
public:
    struct Options {
        std::filesystem::path directory;
        std::optional<AudioFileWriter::Format> audio;
        bool stems = false;                // with audio: a file per voice of each track too
        RenderOptions render;
        unsigned jobs = 1;
        // Files the run reads: no output may be one of them.
        std::vector<std::string> inputs;
    };

    // What became of one row.
    struct Track {
        std::size_t row = 0;
        std::string vgmFile;               // file names inside the directory
        std::string audioFile;             // empty without audio
        oplvoice::VoiceSet stems;          // the voices whose stem was written
        bool musicMissing = false;         // skipped: its music could not be loaded
        bool written = false;              // its files are complete, all of them this rip's
        bool stopped = false;              // the rip was called off before it was done
        bool stoppedByFailure = false;     // ... because another track's files failed
        bool keptFromBefore = false;       // not written, but its files from an earlier rip are there
        // Not written: its files that this rip put in place all the same (the renaming of
        // its files failed part way), and those an earlier rip left, by name.
        std::vector<std::string> newFiles;
        std::vector<std::string> earlierFiles;
        std::optional<SongShape> shape;    // found before the track renders
        RenderOutcome outcome;             // when written
        std::vector<std::string> errors;   // why it is not
        std::vector<std::string> notices;  // what else a user is to know of it
    };

    // Music for the rows: the row's file, or null with the reason when it cannot be had.
    struct Music {
        std::shared_ptr<const AdlFile> file;
        std::string error;
    };
    using MusicSource = std::function<Music(const std::string& filename)>;

    explicit SoundtrackRip(Options options);

    // Loads every music file the table names, once each, on the calling thread. Rows whose
    // music cannot be loaded are skipped, with the reason in their errors.
    void load(const MusicSource& source);
    // The files the run reads, known once the music is loaded.
    void setInputs(std::vector<std::string> files) { options.inputs = std::move(files); }

    // Renders the rows on the worker threads; returns when all are done or `stop` has
    // called the rip off (tracks in flight are then left out, their files removed). A
    // failed write stops the rip too: the disk is full, or the directory has gone.
    //
    // The loop searches come first, all of them: they tell how long each track takes, and
    // the longest tracks then start first, so that the rip is over as soon as possible
    // after its longest track.
    //
    // A track's files (recording, audio, stems) are completed all before the first of them
    // replaces a file of an earlier rip. A track not written keeps the files an earlier rip
    // left, and is noted as such.
    void run(const std::function<bool()>& stop);

    // Why the rip may not write its files: one of them, or of the index, is a file the run
    // reads (through a link, say). A whole line; empty when it may.
    std::string refusal() const;
    // The names of a track's files in the directory: recording, audio, stems.
    std::vector<std::string> fileNames(const Track& track) const;

    const std::vector<Track>& getTracks() const { return tracks; }
    // The rows in the order run() handed them to the workers to render.
    const std::vector<std::size_t>& getRenderOrder() const { return renderOrder; }
    // Progress, readable from any thread while run() works.
    std::size_t tracksDone() const { return done.load(std::memory_order_relaxed); }
    std::uint64_t framesRendered() const { return frames.load(std::memory_order_relaxed); }
    const Options& getOptions() const { return options; }
    // The music files the rip played, by name.
    const std::map<std::string, Music>& getMusic() const { return music; }

    // "NN Title": the row's number as two digits and its name, characters that are unsafe
    // in file names replaced by '_'.
    static std::string fileStem(std::size_t row);
    // "NN Title - voice 3", "NN Title - snare": the file name of a voice's stem, without
    // its extension.
    static std::string stemFileStem(std::size_t row, int voice);

private:
    // Runs `job` on the workers for the tracks in `order`, each once.
    void onWorkers(const std::vector<std::size_t>& order, const std::function<void(Track&)>& job);
    std::vector<std::size_t> longestFirst() const;
    void ripTrack(Track& track, const std::function<bool()>& stop);
    bool ripStems(Track& track, const std::function<bool()>& stop, OutputSet& files);
    RenderControl countedControl(const std::function<bool()>& stop, std::uint32_t& reported);
    void noteEarlierFiles(Track& track) const;

    Options options;
    std::map<std::string, Music> music;
    std::vector<Track> tracks;
    std::vector<std::size_t> renderOrder;
    std::atomic<std::size_t> done{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<bool> writeFailed{false};
};
