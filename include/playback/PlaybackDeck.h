#pragma once

#include "render/TrackRenderer.h"
#include "playback/VoiceMonitor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// What the audio thread plays from: the current track's renderer and, ready behind it,
// the one that follows when it ends, so that the next track begins in the very block in
// which the last one ended. A seek hands over a renderer of the current track that was
// rendered ahead elsewhere; the deck brings it to the exact frame (where the current one
// stands, moved by the seek) before it takes its place, so that the sound jumps by
// exactly the seek and goes on as a render from the start would.
//
// The main thread hands renderers over and takes the spent ones back to free them; the
// audio thread renders. They share one lock, which neither holds for longer than a block.
class PlaybackDeck {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    struct Track {
        std::unique_ptr<TrackRenderer> renderer;
        std::size_t index = none;   // in the playlist
    };

    // From the main thread. `play`: at once, in place of what plays, what follows and
    // any seek, and no longer paused.
    void play(Track track);
    // Next, when the current track ends.
    void follow(Track track);
    bool hasFollower() const;
    // Plays the follower at once; false when there is none.
    bool skipToFollower();
    // The current track moved by `offset` frames, once `renderer` has caught up.
    void seek(std::unique_ptr<TrackRenderer> renderer, std::int64_t offset);
    void dropFollowerAndSeek();
    void setPaused(bool paused);
    void setVolume(double volume) { listenerVolume.store(volume, std::memory_order_relaxed); }
    // The voices heard, from the next block on, in whatever track plays.
    void setHeardVoices(oplvoice::VoiceSet heard) { heardVoices.store(heard.mask(), std::memory_order_relaxed); }
    // After every block, what plays goes to `monitor` (not owned; set before playback
    // starts), while `watching`.
    void watchVoices(VoiceMonitor* monitor, bool watching) {
        voiceMonitor = monitor;
        watchingVoices.store(watching, std::memory_order_relaxed);
    }
    // The renderers the audio thread is done with.
    std::vector<std::unique_ptr<TrackRenderer>> takeSpent();

    // From the audio thread: the next `frames` frames. Silence where nothing plays.
    void render(std::int16_t* out, std::uint32_t frames);

    // What plays, readable from any thread.
    std::size_t index() const { return currentIndex.load(std::memory_order_acquire); }
    std::uint32_t position() const { return currentPosition.load(std::memory_order_relaxed); }
    bool isPaused() const { return paused.load(std::memory_order_relaxed); }
    bool seekPending() const { return seeking.load(std::memory_order_acquire); }
    // The current track has ended and none follows.
    bool isOver() const;
    // Blocks of silence handed to the device since then.
    int silentBlocksSinceOver() const { return silentBlocks.load(std::memory_order_relaxed); }

    // The track that gave way to another last: where it stood, and whether at its end.
    struct Left {
        std::size_t index = none;
        std::uint32_t position = 0;
        bool ended = false;
    };
    Left lastLeft() const;

private:
    void makeCurrent(Track track);
    void takeUpSeek();
    void publish();

    mutable std::mutex lock;
    Track current;
    Track follower;
    std::unique_ptr<TrackRenderer> seekRenderer;
    std::int64_t seekOffset = 0;
    std::vector<std::unique_ptr<TrackRenderer>> spent;
    Left left;

    std::atomic<std::size_t> currentIndex{none};
    std::atomic<std::uint32_t> currentPosition{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> seeking{false};
    std::atomic<bool> over{false};
    std::atomic<int> silentBlocks{0};
    std::atomic<double> listenerVolume{1.0};
    std::atomic<std::uint16_t> heardVoices{oplvoice::VoiceSet::all().mask()};
    VoiceMonitor* voiceMonitor = nullptr;
    std::atomic<bool> watchingVoices{false};
};
