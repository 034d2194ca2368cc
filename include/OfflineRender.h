#pragma once

#include "MusicTracks.h"
#include "music/ADLPlayer.h"
#include "music/LoopFinder.h"

#include <cstdint>
#include <optional>
#include <string>

class MyAdlibLogger;
class ProgressLine;
class WAVwriter;

// What offline rendering produces: a VGM recording, a WAV file, or both.
struct OfflineOutputs {
    bool vgm = false;
    WAVwriter* wav = nullptr;   // null: no WAV file
    double timeLimit = 600.0;   // seconds of music at most, for songs that neither end nor repeat
};

// Renders row `row` of `music` (its file, loaded once: the loop search and the render run
// on the same bytes) offline into the logger (and so the recorder) and the WAV file: a song
// that ends is rendered to its end; a looping song once through its loop for the VGM
// recording, and twice with a fade-out for the WAV file; anything else up to the time
// limit, which no render outlasts whatever the plan. A quit request stops it early, also
// during the loop search; the files are still finished by their owners.
void renderOffline(ADLPlayer& player, const MusicTrackEntry& row, const AdlFile& music, const OfflineOutputs& outputs,
                   MyAdlibLogger& logger, ProgressLine& progress);
