#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "render/RenderPlan.h"
#include "render/TrackRenderer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// A track worked out before it plays: its shape and plan, and how long it lasts where it
// has an end: as its plan cuts it, or for a song that ends by itself, with the release tail
// that is played, once measured (measureLength).
struct PlannedTrack {
    std::size_t row = 0;
    std::shared_ptr<const AdlFile> music;
    RenderPlan plan;
    std::optional<std::uint32_t> length;
};

// A track ready to be played: planned, and its renderer advanced to where playback begins.
struct PreparedTrack {
    PlannedTrack planned;
    std::unique_ptr<TrackRenderer> renderer;
};

// Asked now and then by the work below: true calls it off.
using CalledOff = std::function<bool()>;

// Plans row `row` of the track table from its music, as `options` say: the loop search,
// no sound. Nothing when `stop` calls it off.
std::optional<PlannedTrack> planTrack(std::size_t row, std::shared_ptr<const AdlFile> music,
                                      const RenderOptions& options, const CalledOff& stop);

// The length of a song that ends by itself, with its tail: found by listening to the chip,
// the song rendered once, unheard. Nothing when `stop` calls it off.
std::optional<std::uint32_t> measureLength(const PlannedTrack& track, const CalledOff& stop);

// A renderer of the planned track at the volume and rate of `options`, rendered silently
// up to the music frame that
// `target` names (asked again as it goes: the frame may move on meanwhile) or to the
// track's end, whichever comes first. Nothing when `stop` calls it off. The sound from
// there on is that of a render from the start.
std::unique_ptr<TrackRenderer> renderTo(const PlannedTrack& track, const RenderOptions& options,
                                        const std::function<std::uint32_t()>& target, const CalledOff& stop);

// Renders `renderer` silently until its audio reaches music frame `frame`, or its end.
void skipTo(TrackRenderer& renderer, std::uint32_t frame);
