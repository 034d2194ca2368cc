#pragma once

#include "console/StatusLine.h"
#include "kestplay/Plan.hpp"
#include "kestplay/Voices.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

// What the status line of real-time playback tells: the track, the time reached and the
// length where there is one, where a seek on its way goes, where a looping song stands in
// its loop, the fade, the volume and the pause. On a narrow terminal the volume gives way
// first, then the loop and the fade, then the words around the track and the time; the time
// and the pause stay.
struct PlaybackStatus {
    std::size_t row = 0;
    std::uint32_t position = 0;             // frames played
    const kestplay::RenderPlan* plan = nullptr;
    std::optional<std::uint32_t> length;    // frames the track lasts, when it has an end
    int volumePercent = 100;
    bool paused = false;
    std::optional<std::uint32_t> seekingTo; // where a seek on its way goes
    kestplay::VoiceSet muted;               // voices the listener does not hear

    StatusLine line() const;
};
