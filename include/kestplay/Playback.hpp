#pragma once

#include "kestplay/Error.hpp"
#include "kestplay/Plan.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestplay {

// Where real-time playback stands with the track of its playlist that plays.
struct TrackStatus {
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    std::size_t index = none;                 // in the playlist
    std::size_t row = 0;                      // of the track table
    std::uint32_t position = 0;               // frames of music time played
    std::optional<std::uint32_t> seekingTo;   // where a seek on its way goes
    RenderPlan plan;
    std::optional<std::uint32_t> length;      // frames the track lasts, where it has an end
    bool paused = false;
};

// What real-time playback tells the program that steers it, in the order it happened.
struct PlaybackEvent {
    enum class Kind {
        // The track before gave way to another: its status as it stood then.
        TrackEnded,
        // A track of the playlist began to sound (`index`).
        TrackBegan,
        // A track could not be played (its music or its plan): it is skipped, and the
        // next one taken instead.
        Error,
        // The track was to begin later than its audio lasts (`status`: its plan, and the
        // length of its audio): it is skipped too.
        StartPastTheEnd,
    };
    Kind kind = Kind::TrackBegan;
    std::size_t index = TrackStatus::none;
    std::optional<TrackStatus> status;   // TrackEnded, StartPastTheEnd
    std::optional<Error> error;          // Error
};

} // namespace kestplay
