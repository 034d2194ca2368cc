/*
 * Builds the status line of real-time playback from the current state. Parts are added in the
 * order they are read, with a shorter wording and ranks where they may give way. Loop and fade
 * need a plan; without one they are left out.
 */
#include "console/PlaybackStatus.h"

#include "console/ConsoleText.h"
#include "console/ProgressLine.h"
#include "kestplay/Plan.hpp"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>

namespace {

// The order in which the parts give way on a narrow terminal.
enum Rank : int {
    // The values run on from 10, so the shortening ranks (9 to 15) all lie below the dropping
    // ranks (16 to 19). Time, seeking and muted voices have no rank for dropping.
    shortenMuted = 9,
    shortenVolume = 10,
    shortenFade,
    shortenLoop,
    shortenTitle,
    shortenTime,
    shortenSeeking,
    dropVolume,
    dropFade,
    dropLoop,
    dropTitle,
};

std::string clockOf(std::uint32_t frames) {
    return ConsoleText::clock(static_cast<double>(frames) / kestplay::musicRate);
}

} // namespace

StatusLine PlaybackStatus::line() const {
    StatusLine status;
    const std::string title = kestplay::trackTitle(row);
    status.add("Playing " + title, title, shortenTitle, dropTitle);
    const std::string time = clockOf(position);
    // Until the length is known, the position stands alone.
    if (length)
        status.add(time + " of " + clockOf(*length), time + "/" + clockOf(*length), shortenTime);
    else
        status.add(time);
    if (seekingTo)
        status.add("seeking to " + clockOf(*seekingTo), "to " + clockOf(*seekingTo), shortenSeeking);
    if (plan != nullptr) {
        if (const std::string loop = ProgressLine::loopPosition(plan->shape, position, kestplay::musicRate); !loop.empty())
            status.add(loop, ProgressLine::loopPosition(plan->shape, position, kestplay::musicRate, true), shortenLoop,
                       dropLoop);
        // Only while a fade sounds: none is there with --fade 0, and none once the audio ended.
        if (length && plan->ending != kestplay::RenderPlan::Ending::Ends && position >= plan->fadeStart &&
            position < plan->audioEnd)
            status.add("fading out", "fade", shortenFade, dropFade);
    }
    status.add(fmt::format("volume {}%", volumePercent), fmt::format("vol {}%", volumePercent), shortenVolume,
               dropVolume);
    if (!muted.empty()) {
        // When one voice is left, naming it is shorter than naming the muted ones. Otherwise the
        // short form gives just their number, as in "2 muted".
        const kestplay::VoiceSet heard = muted.complement();
        const bool solo = heard.size() == 1;
        const std::string voices = solo ? heard.describe() : muted.describe();
        status.add(fmt::format("{} {}", solo ? "solo" : "muted", voices),
                   solo ? fmt::format("solo {}", voices) : fmt::format("{} muted", muted.size()), shortenMuted);
    }
    if (paused)
        status.add("(paused)");
    return status;
}
