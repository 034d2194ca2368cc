/*
 * Offers the soundtrack's tracks as a table built at compile time from musicTracks, with the
 * program's version strings and render options whose volume is taken from the settings.
 */
#include "kestplay/Tracks.hpp"
#include "kestplay/Options.hpp"
#include "kestplay/Version.hpp"

#include "Version.h"
#include "api/SoundtrackImpl.h"
#include "music/MusicTracks.h"
#include "settings.h"

#include <fmt/format.h>

#include <array>
#include <stdexcept>

namespace {

constexpr auto publicTable = [] {
    std::array<kestplay::TrackInfo, musicTracks.size()> table{};
    for (std::size_t row = 0; row < musicTracks.size(); ++row)
        table[row] = {musicTracks[row].name, musicTracks[row].filename, musicTracks[row].track};
    return table;
}();

} // namespace

namespace kestplay {

std::size_t trackCount() {
    return publicTable.size();
}

const TrackInfo& track(std::size_t row) {
    // at() throws std::out_of_range for a row of trackCount() or more, and trackTitle() lets that
    // exception through.
    return publicTable.at(row);
}

std::string trackTitle(std::size_t row) {
    // Row 16, named Menu, gives "16 Menu", a form that parseTrack() reads back.
    return fmt::format("{} {}", row, track(row).name);
}

const char* version() {
    return kestplayVersion;
}

const char* nameAndVersion() {
    return kestplayNameAndVersion;
}

RenderOptions defaultRenderOptions() {
    RenderOptions options;
    options.volume = musicVolume(initSettings());
    return options;
}

} // namespace kestplay
