/*
 * Holds the game's files and the music loaded from them, for the other API classes to share.
 * Soundtrack is a thin handle on an Impl, whose lock guards the file manager and the music cache.
 * musicNamed() loads a file on first use and keeps it; musicOf() does the same by row. The `api`
 * helpers check rows and render options for the callers, and MessageRelay carries loading messages
 * to whichever handler is set at the time.
 */
#include "kestplay/Soundtrack.hpp"

#include "api/SoundtrackImpl.h"
#include "music/MusicFile.h"
#include "playback/TrackPreparation.h"

#include <fmt/format.h>

#include <cmath>

void MessageRelay::setTarget(kestplay::MessageHandler handler) {
    // An unset handler becomes null, which drops messages. The shared_ptr keeps a handler alive
    // while it is being called, even if another is set meanwhile.
    auto next = handler ? std::make_shared<const kestplay::MessageHandler>(std::move(handler)) : nullptr;
    std::lock_guard guard(lock);
    target = std::move(next);
}

kestplay::MessageHandler MessageRelay::handler() {
    // The music may outlive the soundtrack: the relay lives as long as the music does.
    return [self = shared_from_this()](const kestplay::Message& message) {
        // Copied under the lock but called outside it, so a handler may itself set a new one
        // without blocking. A handler just replaced may still finish a message it has been given.
        std::shared_ptr<const kestplay::MessageHandler> now;
        {
            std::lock_guard guard(self->lock);
            now = self->target;
        }
        if (now)
            (*now)(message);
    };
}

namespace {

FileManager::SearchPath searchPathOf(const kestplay::Soundtrack::Options& options) {
    // A given data folder stands alone: the program's usual folders are not added to it.
    if (options.dataDir)
        return {{*options.dataDir}, {}};
    return FileManager::programSearchPath();
}

} // namespace

kestplay::Soundtrack::Impl::Impl(Options options) : files(searchPathOf(options), options.listArchive) {
    relay->setTarget(std::move(options.messages));
}

std::shared_ptr<const AdlFile> kestplay::Soundtrack::Impl::musicOf(std::size_t row) {
    // The cache goes by file name, so rows of the same file share one loaded copy. A row beyond
    // the table throws from rowOf().
    return musicNamed(api::rowOf(row).filename);
}

std::shared_ptr<const AdlFile> kestplay::Soundtrack::Impl::musicNamed(const std::string& filename) {
    // Held through the load, so two threads that want the same file load it once: the second waits
    // and finds it in the cache.
    std::lock_guard guard(lock);
    if (const auto found = music.find(filename); found != music.end())
        return found->second;
    // If this throws, nothing is cached and the next call tries again.
    auto loaded = loadMusicFile(files, filename, relay->handler());
    music.emplace(filename, loaded);
    return loaded;
}

std::vector<std::string> kestplay::Soundtrack::Impl::filesRead() const {
    std::lock_guard guard(lock);
    return files.getFilesRead();
}

namespace api {

// With 10 tracks, asking for row 10 gives "There is no track 10: the tracks are 0 to 9."
kestplay::Error noSuchTrack(long long track) {
    return plainError(fmt::format("There is no track {}: the tracks are 0 to {}.", track, musicTracks.size() - 1));
}

const MusicTrackEntry& rowOf(std::size_t row) {
    if (row >= musicTracks.size())
        throw noSuchTrack(static_cast<long long>(row));
    return musicTracks[row];
}

// Gives the first problem found, or nothing if the options can be used. The comparisons are
// written as !(x >= 0) rather than x < 0 so that NaN is refused: every ordered comparison with NaN
// is false.
std::optional<std::string> problemWith(const kestplay::RenderOptions& options) {
    // The native rate is accepted by itself, whether or not it lies between the lowest and the
    // highest.
    const bool rateKnown = options.rate == kestplay::nativeRate ||
                           (options.rate >= kestplay::lowestRate && options.rate <= kestplay::highestRate);
    if (!rateKnown)
        return "Invalid sample rate.";
    if (options.loops < 0)
        return "Invalid loop count.";
    if (!(options.fadeSeconds >= 0))
        return "Invalid fade length.";
    // No limit at all is one too: infinity.
    if (!(options.timeLimit > 0))
        return "Invalid time limit.";
    // Infinity would pass the first test, so it is ruled out separately; unlike a time limit, a
    // start has to be a real moment.
    if (!(options.start >= 0 && std::isfinite(options.start)))
        return "Invalid start time.";
    if (!(options.volume >= 0 && options.volume <= 1))
        return "Invalid volume.";
    if (options.heard.empty())
        return "No voice is left to hear.";
    return std::nullopt;
}

void check(const kestplay::RenderOptions& options) {
    if (const auto problem = problemWith(options))
        throw plainError(*problem);
}

} // namespace api

namespace kestplay {

Soundtrack::Soundtrack(Options options) : self(api::guarded([&] { return std::make_shared<Impl>(std::move(options)); })) {}

Soundtrack::Soundtrack() : Soundtrack(Options{}) {}

// Exports, players, renders and rips hold their own share of the Impl, so they go on working after
// this object is gone.
Soundtrack::~Soundtrack() = default;
Soundtrack::Soundtrack(Soundtrack&&) noexcept = default;
Soundtrack& Soundtrack::operator=(Soundtrack&&) noexcept = default;

std::vector<std::string> Soundtrack::programSearchPath() {
    return api::guarded([] { return FileManager::programSearchPath().folders; });
}

void Soundtrack::setMessageHandler(MessageHandler handler) {
    self->relay->setTarget(std::move(handler));
}

const std::vector<std::string>& Soundtrack::searchPath() const {
    return self->files.getSearchPath();
}

std::vector<std::string> Soundtrack::archives() const {
    std::lock_guard guard(self->lock);
    std::vector<std::string> paths;
    for (const auto& archive : self->files.getArchives())
        paths.push_back(archive->getPath());
    return paths;
}

std::string Soundtrack::archiveChecksum(std::size_t index) const {
    return api::guarded([&] {
        std::lock_guard guard(self->lock);
        return self->files.archiveChecksum(index);
    });
}

bool Soundtrack::has(const std::string& file) const {
    return api::guarded([&] {
        std::lock_guard guard(self->lock);
        return self->files.has(file);
    });
}

std::string Soundtrack::whereIs(const std::string& file) const {
    return api::guarded([&] {
        std::lock_guard guard(self->lock);
        return self->files.whereIs(file);
    });
}

std::string Soundtrack::describeSearch(const std::vector<std::string>& files) const {
    return api::guarded([&] {
        std::lock_guard guard(self->lock);
        return self->files.describeSearch(files);
    });
}

std::vector<std::string> Soundtrack::filesRead() const {
    return self->filesRead();
}

void Soundtrack::loadMusic(std::size_t row) const {
    // The result is dropped but stays in the cache, so a load error shows here and later uses need
    // not load again.
    api::guarded([&] { self->musicOf(row); });
}

std::optional<TrackPlan> Soundtrack::planTrack(std::size_t row, const RenderOptions& options,
                                               const StopFunction& stop) const {
    return api::guarded([&]() -> std::optional<TrackPlan> {
        auto planned = ::planTrack(row, self->musicOf(row), options, stop);
        if (!planned)
            return std::nullopt;
        // The music is left out of the public plan; measureLength() finds it again by row.
        return TrackPlan{planned->row, planned->plan, planned->length};
    });
}

std::optional<std::uint32_t> Soundtrack::measureLength(const TrackPlan& plan, const StopFunction& stop) const {
    return api::guarded([&] {
        // Music already loaded by planTrack() on this soundtrack comes from the cache, so putting
        // the internal plan together again costs little.
        const PlannedTrack planned{plan.row, self->musicOf(plan.row), plan.plan, plan.length};
        return ::measureLength(planned, stop);
    });
}

} // namespace kestplay
