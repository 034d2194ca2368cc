#pragma once

#include "kestplay/Error.hpp"
#include "kestplay/Export.hpp"
#include "kestplay/Exports.h"
#include "kestplay/Options.hpp"
#include "kestplay/Plan.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Voices.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestplay {

// The processors the calling thread may run on (its affinity: fewer than the machine has
// under `taskset`, in a container or a cgroup's cpuset), at least 1: as many tracks render
// at once by default.
KESTPLAY_API unsigned usableProcessors();

// The whole soundtrack rendered into one directory, as VGM packs are published: for every
// row of the track table "NN Title.vgz" (what `play -V` writes), with audio "NN Title.flac"
// (what `play -W` writes), with stems a file per voice that sounds, and the index files:
// the playlists and the info text. The tracks render in parallel on worker threads, the
// longest first; the files are the same whatever the number of workers.
//
// In order: lockDirectory() (if wanted), load(), refusal(), run(), writeIndex(). What fails
// on the way is reported, not thrown: each track's in tracks(), the index's in errors().
// Error is thrown for what stops the rip as a whole (out of memory). One thread at a time,
// but for the progress (tracksDone(), framesRendered()), which any thread may read while
// run() works. The rip keeps what it needs of the soundtrack.
class KESTPLAY_API Rip {
public:
    struct Options {
        std::string directory;
        std::optional<AudioFormat> audio;   // the album's format; none: the VGZ pack alone
        bool stems = false;                 // with audio: a file per voice of each track too
        RenderOptions render;
        // Tracks rendered at once; 0: as many as the processors the program may run on.
        unsigned jobs = 0;
    };

    // What became of one row.
    struct Track {
        std::size_t row = 0;
        std::string vgmFile;              // file names inside the directory
        std::string audioFile;            // empty without audio
        VoiceSet stems;                   // the voices whose stem was written
        bool musicMissing = false;        // skipped: its music could not be loaded
        bool written = false;             // its files are complete, all of them this rip's
        bool stopped = false;             // the rip was called off before it was done
        bool stoppedByFailure = false;    // ... because another track's files failed
        bool keptFromBefore = false;      // not written, but its files from an earlier rip are there
        RenderOutcome outcome;            // when written
        // Why it is not written, in order.
        std::vector<Error> errors;
        // What else the user should hear of its files, one line each.
        std::vector<std::string> notices;
    };

    // A lock on the directory that one rip at a time holds, while the object lives.
    enum class Lock { Taken, HeldElsewhere, Unavailable };

    // Makes nothing yet: the directory is the caller's to make. Throws Error when the
    // render options are out of range.
    Rip(const Soundtrack& soundtrack, Options options);
    ~Rip();
    Rip(const Rip&) = delete;
    Rip& operator=(const Rip&) = delete;

    // Takes the directory's lock without waiting; Unavailable where its file system has no
    // such locks (the rip then goes on without).
    Lock lockDirectory();
    // Loads every music file the table names, once each. Rows whose music cannot be loaded
    // are skipped, with the reason in their errors.
    void load();
    // Why the rip may not write its files (one of them, or of the index, is a file the run
    // reads): whole lines; empty when it may. Known once the music is loaded.
    std::string refusal() const;
    // Renders the rows on the worker threads; returns when all are done or `stop` (asked
    // on the workers, and from several at once) has called the rip off: tracks in flight
    // are left out, their files removed. A failed write stops the rip too.
    void run(const StopFunction& stop = {});
    // Writes the playlists and the info text into the directory, all of them or none.
    // False, with the reasons in errors(), when they could not be written.
    bool writeIndex(const StopFunction& stop = {});

    // Each row of the track table, in its order, as it stands.
    std::vector<Track> tracks() const;
    // What failed of the rip's own files, the index's, in order.
    std::vector<Error> errors() const;
    // Tracks rendered at once (the options', or the processors').
    unsigned jobs() const;
    // Progress, readable from any thread while run() works.
    std::size_t tracksDone() const;
    std::uint64_t framesRendered() const;

    // "NN Title": the row's number as two digits and its name, characters that are unsafe
    // in file names replaced by '_'.
    static std::string fileStem(std::size_t row);

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

} // namespace kestplay
