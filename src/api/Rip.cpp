/*
 * Rips the soundtrack's tracks into a folder through SoundtrackRip. load() supplies the music and
 * the list of input files and so comes before run(), which makes the tracks; writeIndex() then
 * describes the result together with the archives' checksums. tracks() reports each track with its
 * own errors, while errors() holds only those of the index. The caller takes the folder's lock
 * with lockDirectory(), as the other methods do not do it.
 */
#include "kestplay/Rip.hpp"

#include "api/SoundtrackImpl.h"
#include "misc/Processors.h"
#include "recording/FolderLock.h"
#include "render/OfflineRender.h"
#include "render/RipIndex.h"
#include "render/SoundtrackRip.h"

#include <filesystem>
#include <map>

namespace {

SoundtrackRip::Options internalOptions(const kestplay::Rip::Options& options) {
    SoundtrackRip::Options internal;
    internal.directory = options.directory;
    internal.audio = options.audio;
    internal.stems = options.stems;
    internal.render = options.render;
    // Zero asks for one job per usable processor: where usableProcessors() gives 8, 0 becomes 8,
    // while 3 stays 3.
    internal.jobs = options.jobs != 0 ? options.jobs : usableProcessors();
    return internal;
}

} // namespace

struct __attribute__((visibility("hidden"))) kestplay::Rip::Impl {
    Impl(std::shared_ptr<Soundtrack::Impl> soundtrack, const Options& options)
        : soundtrack(std::move(soundtrack)), rip(internalOptions(options)) {}

    std::shared_ptr<Soundtrack::Impl> soundtrack;
    SoundtrackRip rip;
    // A member, so that the lock object lives as long as the rip.
    FolderLock lock;
    // Filled by load() and read by tracks(), to give back the full error where the rip itself
    // keeps only text.
    std::map<std::string, Error> loadErrors;   // by music file
    std::vector<Error> indexErrors;
};

namespace kestplay {

Rip::Rip(const Soundtrack& soundtrack, Options options)
    : self(api::guarded([&] {
          api::check(options.render);
          return std::make_unique<Impl>(soundtrack.self, options);
      })) {}

Rip::~Rip() = default;

Rip::Lock Rip::lockDirectory() {
    // Unavailable leaves the switch for the return at the end, which also serves a value not
    // listed.
    switch (self->lock.take(self->rip.getOptions().directory.string())) {
    case FolderLock::Result::Taken:
        return Lock::Taken;
    case FolderLock::Result::HeldElsewhere:
        return Lock::HeldElsewhere;
    case FolderLock::Result::Unavailable:
        break;
    }
    return Lock::Unavailable;
}

void Rip::load() {
    api::guarded([&] {
        // A file that fails to load is answered with null music and a text rather than an
        // exception, so the exception does not end the whole load.
        self->rip.load([&](const std::string& filename) -> SoundtrackRip::Music {
            try {
                return {self->soundtrack->musicNamed(filename), {}};
            } catch (const std::exception& e) {
                const Error error = publicError(e);
                // If a file is asked for again and fails again, the latest error replaces the
                // earlier one.
                self->loadErrors.insert_or_assign(filename, error);
                return {nullptr, error.userText()};
            }
        });
        // After loading, since the list of files read grows with it.
        self->rip.setInputs(self->soundtrack->filesRead());
    });
}

std::string Rip::refusal() const {
    return api::guarded([&] { return self->rip.refusal(); });
}

void Rip::run(const StopFunction& stop) {
    // An unset stop function becomes one that never stops, so the rip can call it without testing
    // it.
    api::guarded([&] { self->rip.run(stop ? stop : [] { return false; }); });
}

bool Rip::writeIndex(const StopFunction& stop) {
    return api::guarded([&] {
        std::vector<RipIndex::Archive> archives;
        {
            // The file manager is shared with music loading, hence the lock. The block releases it
            // before the index is written, so other users of the soundtrack need not wait for
            // that.
            std::lock_guard guard(self->soundtrack->lock);
            const FileManager& files = self->soundtrack->files;
            for (std::size_t i = 0; i < files.getArchives().size(); ++i)
                archives.push_back({std::filesystem::path(files.getArchives()[i]->getPath()).filename().string(),
                                    files.archiveChecksum(i)});
        }
        const std::vector<Error> failed = api::plainErrors(RipIndex::write(self->rip, archives, stop));
        // Added to the errors of earlier calls, whereas the return value speaks only of this one.
        self->indexErrors.insert(self->indexErrors.end(), failed.begin(), failed.end());
        return failed.empty();
    });
}

std::vector<Rip::Track> Rip::tracks() const {
    std::vector<Track> tracks;
    for (const SoundtrackRip::Track& internal : self->rip.getTracks()) {
        Track track;
        track.row = internal.row;
        track.vgmFile = internal.vgmFile;
        track.audioFile = internal.audioFile;
        track.stems = internal.stems;
        track.musicMissing = internal.musicMissing;
        track.written = internal.written;
        track.stopped = internal.stopped;
        track.stoppedByFailure = internal.stoppedByFailure;
        track.keptFromBefore = internal.keptFromBefore;
        track.outcome = internal.outcome;
        track.notices = internal.notices;
        // Looked up by file name, so rows that share a music file find the same error.
        const auto loadError = self->loadErrors.find(musicTracks.at(internal.row).filename);
        for (const std::string& line : internal.errors) {
            // For missing music the line is only the text of the load error, so the stored Error
            // takes its place. Other lines exist as text alone and are wrapped.
            if (internal.musicMissing && loadError != self->loadErrors.end())
                track.errors.push_back(loadError->second);
            else
                track.errors.push_back(api::plainError(line));
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<Error> Rip::errors() const {
    return self->indexErrors;
}

unsigned Rip::jobs() const {
    return self->rip.getOptions().jobs;
}

std::size_t Rip::tracksDone() const {
    return self->rip.tracksDone();
}

std::uint64_t Rip::framesRendered() const {
    return self->rip.framesRendered();
}

unsigned usableProcessors() {
    // The leading :: reaches the global function; without it this would call itself.
    return ::usableProcessors();
}

const char* songOf(const RenderPlan& plan) {
    return RipIndex::songOf(plan);
}

std::string durationText(std::uint32_t frames) {
    return ::durationText(frames);
}

std::string Rip::fileStem(std::size_t row) {
    return SoundtrackRip::fileStem(row);
}

} // namespace kestplay
