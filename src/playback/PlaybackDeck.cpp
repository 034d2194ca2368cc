/*
 * Plays one track after another into the audio callback's blocks, with at most one follower and
 * one seek waiting. Control calls queue or swap renderers under the lock, and render takes up a
 * waiting seek first, then fills the block from the current track and runs on into the follower.
 * Replaced renderers collect in a spent list until takeSpent hands them out, so the audio thread
 * does not destroy them. Position, index and end state are published as atomics after each change
 * of track and each block.
 */
#include "playback/PlaybackDeck.h"

#include "playback/TrackPreparation.h"

#include <algorithm>
#include <utility>

void PlaybackDeck::play(Track track) {
    std::lock_guard guard(lock);
    if (follower.renderer)
        spent.push_back(std::move(follower.renderer));
    follower = {};
    if (seekRenderer)
        spent.push_back(std::move(seekRenderer));
    seeking.store(false, std::memory_order_release);
    paused.store(false, std::memory_order_relaxed);
    makeCurrent(std::move(track));
}

void PlaybackDeck::follow(Track track) {
    std::lock_guard guard(lock);
    if (follower.renderer)
        spent.push_back(std::move(follower.renderer));
    follower = std::move(track);
}

bool PlaybackDeck::hasFollower() const {
    std::lock_guard guard(lock);
    return follower.renderer != nullptr;
}

bool PlaybackDeck::isOver() const {
    // Under the lock: the audio thread may be taking up the follower right now.
    std::lock_guard guard(lock);
    // A follower queued after the end leaves the flag set until the next publish, so the follower
    // is checked as well.
    return over.load(std::memory_order_relaxed) && !follower.renderer;
}

bool PlaybackDeck::skipToFollower() {
    std::lock_guard guard(lock);
    if (!follower.renderer)
        return false;
    // A waiting seek was meant for the track being left, so it must not reach the next one.
    if (seekRenderer)
        spent.push_back(std::move(seekRenderer));
    seeking.store(false, std::memory_order_release);
    paused.store(false, std::memory_order_relaxed);
    makeCurrent(std::move(follower));
    follower = {};
    return true;
}

void PlaybackDeck::seek(std::unique_ptr<TrackRenderer> renderer, std::int64_t offset) {
    std::lock_guard guard(lock);
    if (seekRenderer)
        spent.push_back(std::move(seekRenderer));
    seekRenderer = std::move(renderer);
    seekOffset = offset;
    // A null renderer cancels the waiting seek.
    seeking.store(seekRenderer != nullptr, std::memory_order_release);
}

void PlaybackDeck::dropFollowerAndSeek() {
    std::lock_guard guard(lock);
    for (auto* renderer : {&follower.renderer, &seekRenderer}) {
        if (*renderer)
            spent.push_back(std::move(*renderer));
    }
    follower = {};
    seeking.store(false, std::memory_order_release);
}

void PlaybackDeck::setPaused(bool value) {
    paused.store(value, std::memory_order_relaxed);
}

PlaybackDeck::Left PlaybackDeck::lastLeft() const {
    std::lock_guard guard(lock);
    return left;
}

std::vector<std::unique_ptr<TrackRenderer>> PlaybackDeck::takeSpent() {
    std::lock_guard guard(lock);
    // The list is emptied under the lock, but its renderers are destroyed by the caller after the
    // lock is released.
    return std::exchange(spent, {});
}

// Under the lock.
void PlaybackDeck::makeCurrent(Track track) {
    if (current.renderer) {
        // Read before the renderer is moved away. A seek does not come through here, so it leaves
        // this record alone.
        left = {current.index, current.renderer->position(), current.renderer->finished()};
        spent.push_back(std::move(current.renderer));
    }
    current = std::move(track);
    publish();
}

void PlaybackDeck::publish() {
    currentPosition.store(current.renderer ? current.renderer->audioPosition() : 0, std::memory_order_relaxed);
    currentIndex.store(current.index, std::memory_order_release);
    const bool ended = !current.renderer || current.renderer->finished();
    if (!ended)
        silentBlocks.store(0, std::memory_order_relaxed);
    // Callers move the follower out before this runs, so a track just taken up does not count as
    // its own follower.
    over.store(ended && !follower.renderer, std::memory_order_release);
}

// Under the lock: the seek's renderer, brought from where it was rendered to the frame
// the seek asks for now, takes the current one's place.
void PlaybackDeck::takeUpSeek() {
    if (!seekRenderer || !current.renderer)
        return;
    // The offset counts from where the current track is now: at frame 1000 with offset 500, a
    // renderer at 1200 skips on to 1500, while one already at 1600 is dropped. Seeking back past
    // the start gives frame 0.
    const std::int64_t wanted = std::max<std::int64_t>(0, std::int64_t{current.renderer->audioPosition()} + seekOffset);
    if (seekRenderer->audioPosition() > wanted) {
        // Rendered past the frame (the current track was held back meanwhile): no use.
        spent.push_back(std::move(seekRenderer));
    } else {
        skipTo(*seekRenderer, static_cast<std::uint32_t>(std::min<std::int64_t>(wanted, RenderPlan::endless)));
        spent.push_back(std::move(current.renderer));
        current.renderer = std::move(seekRenderer);
    }
    seeking.store(false, std::memory_order_release);
    publish();
}

void PlaybackDeck::render(std::int16_t* out, std::uint32_t frames) {
    // The mixer has filled the block with silence: whatever is not rendered stays silent.
    std::lock_guard guard(lock);
    // Counts only blocks that begin after the end; the block in which the track ends is not
    // included.
    if (over.load(std::memory_order_relaxed))
        silentBlocks.fetch_add(1, std::memory_order_relaxed);
    // Comes before the pause check, so a seek also lands while paused.
    takeUpSeek();
    if (!paused.load(std::memory_order_relaxed)) {
        const double volume = listenerVolume.load(std::memory_order_relaxed);
        const auto heard = oplvoice::VoiceSet::ofMask(heardVoices.load(std::memory_order_relaxed));
        for (std::uint32_t done = 0; done < frames;) {
            if (current.renderer && !current.renderer->finished()) {
                // Mutes take effect at once: from this block on.
                current.renderer->setHeardVoices(heard);
                const std::uint32_t rendered = current.renderer->render(out + 2 * std::size_t{done}, frames - done, volume);
                // Without this, a renderer that gives no frames yet is not finished would keep the
                // loop running forever.
                if (rendered == 0 && !current.renderer->finished())
                    break; // nothing more of it to hear
                done += rendered;
                continue;
            }
            if (!follower.renderer)
                break;
            // The follower starts in the same block without a gap: if the track ends after 200 of
            // 512 frames, it fills the remaining 312.
            makeCurrent(std::move(follower));
            follower = {};
        }
        if (voiceMonitor != nullptr && watchingVoices.load(std::memory_order_relaxed) && current.renderer)
            voiceMonitor->publish(current.renderer->voiceRegisters(), current.renderer->takeVoicePeaks());
    }
    publish();
}
