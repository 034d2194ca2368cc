#include "cli/MissingMusic.h"

#include "DataLayer.h"
#include "FileClasses/FileManager.h"
#include "music/MusicTracks.h"
#include "realtime/ProgressLine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>

std::optional<int> refuseWithoutMusic(const std::vector<std::size_t>& rows) {
    std::vector<std::string> names;
    for (const std::size_t row : rows) {
        const std::string name = musicTracks[row].filename;
        if (dataFiles().has(name))
            return std::nullopt;
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (names.empty())
        return std::nullopt;
    // KEST0.ADL, KEST1.ADL, ..., KEST20.ADL: the numbers in their order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    const std::string what = rows.size() == 1
                                 ? fmt::format("Cannot find {}, the music of {}.", names.front(),
                                               ProgressLine::trackTitle(rows.front()))
                                 : std::string("Cannot find the game's music.");
    std::fflush(stdout);
    std::fprintf(stderr, "kestplay: %s\n%s", what.c_str(), dataFiles().describeSearch(names).c_str());
    return 2;
}

std::optional<int> startDataLayerFor(const std::vector<std::size_t>& rows) {
    startDataLayer();
    return refuseWithoutMusic(rows);
}
