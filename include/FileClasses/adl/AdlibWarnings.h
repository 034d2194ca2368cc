#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The warnings of one song's driver and sound file. The first time a message comes up it
// is printed, as a line on its stream; when it comes up again it is only counted, and at
// the end of the song (report(), or the destruction) one line tells how often each printed
// message recurred. A song that keeps hitting the same fault thus prints its message once,
// not on every tick or rendering call.
//
// Used by the one thread that runs the driver. A silent instance prints nothing at all:
// the loop finder's pass, whose messages the render itself prints.
class AdlibWarnings {
public:
    // Distinct messages remembered per song; further new ones are counted, not printed.
    static constexpr std::size_t maxDistinct = 64;

    explicit AdlibWarnings(std::FILE* out = stderr) : out(out) {}
    ~AdlibWarnings() { report(); }
    AdlibWarnings(const AdlibWarnings&) = delete;
    AdlibWarnings& operator=(const AdlibWarnings&) = delete;

    [[gnu::format(printf, 2, 3)]] void warn(const char* format, ...);

    // From now on nothing is printed (and nothing is counted).
    void silence() { out = nullptr; }
    bool silent() const { return out == nullptr; }

    // The end of a song: prints how often each message recurred, then forgets them all.
    void report();

private:
    struct Message {
        std::string text;
        std::uint64_t repeats = 0;
    };

    std::FILE* out;
    std::vector<Message> messages;
    std::uint64_t notShown = 0;
};
