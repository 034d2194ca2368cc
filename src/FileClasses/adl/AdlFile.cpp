/*
 * Loads a music file from an SDL stream into an immutable, shared AdlFile. Both load functions go
 * through read, which checks the size, reads the bytes and reports a failure as a Problem. One
 * load passes the matching text to the message handler, the other returns a text for the user in a
 * string.
 */
#include "FileClasses/adl/AdlFile.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

// SDL_RWread may deliver a stream's bytes in several parts; 0 means the end or an error.
bool readFully(SDL_RWops* stream, std::uint8_t* into, std::size_t count) {
    while (count > 0) {
        // An element size of 1 makes the result a byte count, so a partial delivery can be
        // continued at the right place.
        const std::size_t got = SDL_RWread(stream, into, 1, count);
        if (got == 0)
            return false;
        into += got;
        count -= got;
    }
    return true;
}

void tell(const kestplay::MessageHandler& messages, const std::string& text) {
    // An empty handler is allowed; the text is then dropped.
    if (messages)
        messages(kestplay::Message{kestplay::MessageKind::Notice, text});
}

} // namespace

// What the messages say of a file that cannot be loaded, and what a user is told ({0}: the
// file's size, {1}: the size of the track table).
const AdlFile::ProblemText& AdlFile::problemText(Problem problem) {
    static constexpr ProblemText texts[] = {
        {Problem::UnknownSize, "SoundAdlibPC::internalLoadFile(): Cannot determine size of SDL_RWop!",
         "its size cannot be determined"},
        {Problem::Empty, "SoundAdlibPC::internalLoadFile(): Cannot determine size of SDL_RWop!", "it is empty"},
        {Problem::TooShort, "SoundAdlibPC::internalLoadFile(): File is too short to hold a track table!",
         "it is too short to be music ({0} bytes; its track table alone takes {1})"},
        {Problem::CutShort, "SoundAdlibPC::internalLoadFile(): Cannot read from SDL_RWop!",
         "it ends before its size says (the file is cut short)"},
    };
    // The result is dereferenced unchecked, so each problem passed in needs a row above.
    // Problem::None has none; callers ask only after a failure.
    return *std::find_if(std::begin(texts), std::end(texts), [&](const ProblemText& text) { return text.problem == problem; });
}

// The stream must not be null; both callers check that first. problem and size are set on every
// path, so a caller can put the size into its text even when nothing was loaded.
std::shared_ptr<const AdlFile> AdlFile::read(SDL_RWops* stream, Problem& problem, std::int64_t& size,
                                             const kestplay::MessageHandler& messages) {
    problem = Problem::None;
    size = SDL_RWsize(stream);
    if (size <= 0) {
        problem = size == 0 ? Problem::Empty : Problem::UnknownSize;
        return nullptr;
    }
    if (static_cast<std::uint64_t>(size) < trackTableSize) {
        problem = Problem::TooShort;
        return nullptr;
    }
    // A longer file is not refused: it is cut to this length and a notice is sent.
    constexpr std::size_t reachable = trackTableSize + maxSoundDataSize;
    if (static_cast<std::uint64_t>(size) > reachable)
        tell(messages, fmt::format("SoundAdlibPC::internalLoadFile(): File is longer than 16-bit offsets reach; only "
                                   "its first {} bytes are read.",
                                   reachable));

    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), reachable));
    if (!readFully(stream, bytes.data(), bytes.size())) {
        problem = Problem::CutShort;
        return nullptr;
    }
    return std::make_shared<const AdlFile>(Key{}, std::move(bytes), messages);
}

std::shared_ptr<const AdlFile> AdlFile::load(SDL_RWops* stream, const kestplay::MessageHandler& messages) {
    // A null stream is the one failure that sends no message.
    if (stream == nullptr)
        return nullptr;
    Problem problem;
    std::int64_t size;
    auto music = read(stream, problem, size, messages);
    if (problem != Problem::None)
        tell(messages, problemText(problem).logged);
    return music;
}

std::shared_ptr<const AdlFile> AdlFile::load(SDL_RWops* stream, std::string& problem,
                                             const kestplay::MessageHandler& messages) {
    // Cleared first, so an empty string after the call means success even if the caller reuses the
    // variable.
    problem.clear();
    if (stream == nullptr) {
        problem = "it cannot be opened";
        return nullptr;
    }
    Problem found;
    std::int64_t size;
    auto music = read(stream, found, size, messages);
    // The format is picked from a table at run time, hence fmt::runtime. Texts without
    // placeholders simply ignore the two arguments.
    if (found != Problem::None)
        problem = fmt::format(fmt::runtime(problemText(found).told), size, trackTableSize);
    return music;
}
