#pragma once

#include "kestplay/Exports.h"

#include <cstddef>
#include <string>

// The soundtrack's tracks, built into the library: known without opening any data. Constant:
// safe from any thread.
namespace kestplay {

struct TrackInfo {
    const char* name;        // as `kestplay list` shows it, without its number: "Menu"
    const char* musicFile;   // the ADL file that holds it: "KEST7.ADL"
    int fileTrack;           // its track in that file's track table
};

// 32: the rows are numbered 0 to 31, as `kestplay list` numbers them.
KESTPLAY_API std::size_t trackCount();
// Throws std::out_of_range beyond the last row.
KESTPLAY_API const TrackInfo& track(std::size_t row);
// The row's number and name as `list` shows them: "16 Menu". Throws std::out_of_range
// beyond the last row.
KESTPLAY_API std::string trackTitle(std::size_t row);

} // namespace kestplay
