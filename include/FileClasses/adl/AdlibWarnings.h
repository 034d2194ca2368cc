#pragma once

#include "kestplay/Messages.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The warnings of one song's driver and sound file. The first time a message comes up it
// goes to the handler, as a warning; when it comes up again it is only counted, and at the
// end of the song (report(), or the destruction) one message tells how often each message
// handed on recurred. A song that keeps hitting the same fault thus tells of it once, not
// on every tick or rendering call.
//
// Used by the one thread that runs the driver. Without a handler (a silent instance)
// nothing is told at all: the loop finder's pass, whose messages the render itself tells.
class AdlibWarnings {
public:
    // Distinct messages remembered per song; further new ones are counted, not printed.
    static constexpr std::size_t maxDistinct = 64;

    explicit AdlibWarnings(kestplay::MessageHandler handler = {}) : handler(std::move(handler)) {}
    ~AdlibWarnings() { report(); }
    AdlibWarnings(const AdlibWarnings&) = delete;
    AdlibWarnings& operator=(const AdlibWarnings&) = delete;

    [[gnu::format(printf, 2, 3)]] void warn(const char* format, ...);

    // Where the messages go from now on.
    void sendTo(kestplay::MessageHandler newHandler) { handler = std::move(newHandler); }
    // From now on nothing is told (and nothing is counted).
    void silence() { handler = nullptr; }
    bool silent() const { return !handler; }

    // The end of a song: tells how often each message recurred, then forgets them all.
    void report();

private:
    struct Message {
        std::string text;
        std::uint64_t repeats = 0;
    };

    void tell(const std::string& text) const;

    kestplay::MessageHandler handler;
    std::vector<Message> messages;
    std::uint64_t notShown = 0;
};
