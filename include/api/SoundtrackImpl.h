#pragma once

#include "FileClasses/FileManager.h"
#include "FileClasses/adl/AdlFile.h"
#include "kestplay/Error.hpp"
#include "kestplay/Messages.hpp"
#include "kestplay/Options.hpp"
#include "kestplay/Soundtrack.hpp"
#include "misc/exceptions.h"
#include "music/MusicTracks.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Where the messages of a soundtrack's music go: the handler of the moment, which may be
// changed while music plays (the C API's callback). The music holds the relay, so it may
// outlive the soundtrack.
class MessageRelay : public std::enable_shared_from_this<MessageRelay> {
public:
    void setTarget(kestplay::MessageHandler handler);
    // A handler that passes each message on to the target of the moment.
    kestplay::MessageHandler handler();

private:
    std::mutex lock;
    std::shared_ptr<const kestplay::MessageHandler> target;
};

// Hidden: the library's own, though it is named inside the API's class.
struct __attribute__((visibility("hidden"))) kestplay::Soundtrack::Impl {
    explicit Impl(Options options);

    // The row's music, loaded once; throws io_error when it cannot be.
    std::shared_ptr<const AdlFile> musicOf(std::size_t row);
    std::shared_ptr<const AdlFile> musicNamed(const std::string& filename);
    // The paths of every file read so far: what no output of a run may be.
    std::vector<std::string> filesRead() const;

    std::shared_ptr<MessageRelay> relay = std::make_shared<MessageRelay>();
    // The file manager serves one thread at a time.
    mutable std::mutex lock;
    FileManager files;
    std::map<std::string, std::shared_ptr<const AdlFile>> music;   // by file name
};

namespace api {

// An error whose one line is all there is to tell, its detail too: what the API says of what
// it was asked (a track that is not there, options out of range), or a line of the core's
// that carries no more.
inline kestplay::Error plainError(const std::string& text) {
    return kestplay::Error(text, text);
}

// Lines of the core's that carry no more than they say, as errors.
inline std::vector<kestplay::Error> plainErrors(const std::vector<std::string>& lines) {
    std::vector<kestplay::Error> errors;
    errors.reserve(lines.size());
    for (const std::string& line : lines)
        errors.push_back(plainError(line));
    return errors;
}

// Runs `work`, turning whatever it throws into kestplay::Error.
template <typename Work>
decltype(auto) guarded(Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const kestplay::Error&) {
        throw;
    } catch (const std::exception& e) {
        throw publicError(e);
    }
}

// A row of the track table, or Error "There is no track N: the tracks are 0 to 31.".
const MusicTrackEntry& rowOf(std::size_t row);
// That error, for a track number as a caller gave it (a negative one too).
kestplay::Error noSuchTrack(long long track);

// Why options cannot be rendered with, in the words of the program's usage errors ("Invalid
// sample rate."); nothing when they can.
std::optional<std::string> problemWith(const kestplay::RenderOptions& options);
// Throws Error with that problem.
void check(const kestplay::RenderOptions& options);

} // namespace api
