/*
 * Opens the soundtrack for a command and refuses to go on when none of the music it wants is
 * there. openSoundtrackFor() joins both steps and passes the exit status out through a reference.
 * One file found is enough to continue, so a caller may still meet rows whose music is missing.
 */
#include "cli/MissingMusic.h"

#include "console/Verbosity.h"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>

kestplay::Soundtrack openSoundtrack() {
    kestplay::Soundtrack::Options options;
    options.messages = programMessages();
    // Without the listing no archive is read whole at start (a checksum is made when asked).
    const bool listing = !isQuiet();
    if (listing) {
        // The heading is logged before the soundtrack is constructed, so that it stands above the
        // archives' lines.
        logLine("\nFileManager is loading PAK-Files...");
        logLine("\nMD5-Checksum                      Filename");
        options.listArchive = [](const std::string& path, const std::string& md5) { logLine(md5 + "  " + path); };
    }
    kestplay::Soundtrack soundtrack(std::move(options));
    if (listing)
        logLine("");
    return soundtrack;
}

std::optional<int> refuseWithoutMusic(const kestplay::Soundtrack& soundtrack, const std::vector<std::size_t>& rows) {
    std::vector<std::string> names;
    for (const std::size_t row : rows) {
        const std::string name = kestplay::track(row).musicFile;
        // The first file found ends the search; names matter only when all are missing.
        if (soundtrack.has(name))
            return std::nullopt;
        // Rows can share a music file, which is then named once in the message.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    // Empty rows refuse nothing, and names.front() below is sure to exist.
    if (names.empty())
        return std::nullopt;
    // KEST0.ADL, KEST1.ADL, ..., KEST20.ADL: the numbers in their order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    const std::string what = rows.size() == 1
                                 ? fmt::format("Cannot find {}, the music of {}.", names.front(),
                                               kestplay::trackTitle(rows.front()))
                                 : std::string("Cannot find the game's music.");
    // Flushed first, so that output already printed comes before the error when both streams go to
    // one place.
    std::fflush(stdout);
    std::fprintf(stderr, "kestplay: %s\n%s", what.c_str(), soundtrack.describeSearch(names).c_str());
    return 2;
}

std::optional<kestplay::Soundtrack> openSoundtrackFor(const std::vector<std::size_t>& rows, int& status) {
    kestplay::Soundtrack soundtrack = openSoundtrack();
    if (const auto refused = refuseWithoutMusic(soundtrack, rows)) {
        // Written on refusal only; otherwise the caller's value stays.
        status = *refused;
        return std::nullopt;
    }
    return soundtrack;
}
