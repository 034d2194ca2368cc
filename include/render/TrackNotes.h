#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "music/MusicTracks.h"
#include "recording/InstrumentBank.h"
#include "recording/NoteSheet.h"
#include "recording/NoteSink.h"
#include "render/RenderPlan.h"

#include <functional>
#include <vector>

// The notes of one track, as `kestplay notes` lists them and writes them as MIDI, with the
// instruments the song loads.
struct TrackNotes {
    RenderPlan plan;
    // The notes: streamed to a sink, only the song's length, loop, instruments (and the
    // tempo changes, the voices' notes when collected whole).
    NoteSheet sheet;
    std::vector<InstrumentBank::Instrument> instruments; // in the order the song loads them
    bool interrupted = false;
};

// Runs the track's driver, without synthesis, over what its VGM recording holds: the
// intro and one pass of a loop, a song that ends to its end, a song that does neither up
// to the time limit. The notes come from the driver's register writes as the chip gets
// them, each told to `sink` as it comes, with the song's tempo (the driver's global tempo;
// while that is 0, the tempo of the first melodic channel that runs a program) at the end
// of every tick; `cancel`, asked now and then, stops the run early with the notes so far.
TrackNotes streamTrackNotes(const MusicTrackEntry& row, const AdlFile& music, const RenderOptions& options,
                            NoteSink& sink, const std::function<bool()>& cancel = {});

// The same, the notes collected whole into the sheet.
TrackNotes collectTrackNotes(const MusicTrackEntry& row, const AdlFile& music, const RenderOptions& options,
                             const std::function<bool()>& cancel = {});
