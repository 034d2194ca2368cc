#pragma once

#include "FileClasses/adl/AdlibLogger.h"

#include <cstdint>
#include <deque>
#include <limits>

class VGMrecorder;

// The play command's logger: turns the frames of the driver's writes into distances
// between writes and hands the writes to the recorder, when one is bound. Each write is
// recorded at its own frame of the write timeline (WriteTimeline.h), where the chip
// applies it, one frame after the write before it in the same tick. For a recording that
// covers only part of a song it also places the loop mark and cuts the recording off.
//
// A write placed past the frame its tick was made at waits until the render is known to
// have passed it (a later tick, or the end of the recording): a recording cut off within
// a burst holds none of the writes the chip had not applied yet.
class MyAdlibLogger final : public AdlibLogger {
public:
    static constexpr std::uint32_t never = std::numeric_limits<std::uint32_t>::max();

    // `waitForRoom`: offline rendering may wait for the recorder's queue instead of losing
    // a write; the real-time audio thread never waits.
    explicit MyAdlibLogger(VGMrecorder* recorder = nullptr, bool waitForRoom = false)
        : recorder(recorder), waitForRoom(waitForRoom) {}

    // A write at frame `time`, as the render reaches it.
    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override { logPlacedOPL(time, time, reg, val); }
    void logPlacedOPL(unsigned int time, unsigned int frame, unsigned char reg, unsigned char val) override;

    // Frames since the previous logged write (the first write gets 0), advancing the clock.
    std::uint32_t takeDelta(std::uint32_t time);

    // The recorded song loops back to frame `frame`: the mark goes before the first
    // command from that frame on.
    void setLoopStart(std::uint32_t frame) { loopStart = frame; }
    // Writes from frame `frame` on are not recorded.
    void setRecordingEnd(std::uint32_t frame) { recordingEnd = frame; }
    // The recording lasts up to `frame`: places a loop mark still due and waits out the
    // time after the last write.
    void finishAt(std::uint32_t frame);
    // The loop was not reached after all: the recording is one plain song.
    void dropLoop();

private:
    struct Write {
        std::uint32_t frame;
        unsigned char reg;
        unsigned char val;
    };

    void record(const Write& write);
    // The render has reached frame `now`: the writes waiting before it are in the recording.
    void releaseBefore(std::uint32_t now);
    void placeLoopMarkBefore(std::uint32_t time);

    VGMrecorder* recorder;
    bool waitForRoom;
    bool haveLastTime = false;
    std::uint32_t lastTime = 0;
    std::uint32_t loopStart = never;
    bool loopMarked = false;
    std::uint32_t recordingEnd = never;
    std::deque<Write> waiting; // placed past the render, in order
};
