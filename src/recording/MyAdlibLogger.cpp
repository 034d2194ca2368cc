/*
 * Passes register writes to a recorder as delays since the previous entry. Writes placed in the
 * future wait in a queue until logging passes their frame, and the loop mark is slipped in at its
 * own time. Without a recorder the clock still advances.
 */
#include "recording/MyAdlibLogger.h"

#include "recording/VGMrecorder.h"

std::uint32_t MyAdlibLogger::takeDelta(std::uint32_t time) {
    const std::uint32_t delta = haveLastTime ? time - lastTime : 0;
    lastTime = time;
    haveLastTime = true;
    return delta;
}

void MyAdlibLogger::placeLoopMarkBefore(std::uint32_t time) {
    if (loopMarked || loopStart == never || time < loopStart)
        return;
    loopMarked = true;
    // The mark splits a delay: with the last write at 100, the loop start at 150 and the next
    // write at 180, the recorder gets a wait of 50, the mark, then a delay of 30.
    const std::uint32_t delta = takeDelta(loopStart);
    if (recorder == nullptr)
        return;
    if (delta != 0)
        recorder->writeWait(delta);
    recorder->markLoopStart();
}

void MyAdlibLogger::logPlacedOPL(unsigned int time, unsigned int frame, unsigned char reg, unsigned char val) {
    releaseBefore(time);
    if (frame >= recordingEnd)
        return;
    if (frame > time)
        waiting.push_back({frame, reg, val});
    else
        record({frame, reg, val});
}

void MyAdlibLogger::releaseBefore(std::uint32_t now) {
    // Only the front is tested, so frames must be queued in ascending order.
    while (!waiting.empty() && waiting.front().frame < now) {
        record(waiting.front());
        waiting.pop_front();
    }
}

void MyAdlibLogger::record(const Write& write) {
    placeLoopMarkBefore(write.frame);
    const std::uint32_t delta = takeDelta(write.frame);
    if (recorder == nullptr)
        return;
    if (waitForRoom)
        recorder->writeRegWaiting(delta, write.reg, write.val);
    else
        recorder->writeReg(delta, write.reg, write.val);
}

void MyAdlibLogger::finishAt(std::uint32_t frame) {
    releaseBefore(frame);
    // Writes due at or after the end are discarded.
    waiting.clear();
    placeLoopMarkBefore(frame);
    if (!haveLastTime || frame <= lastTime)
        return;
    const std::uint32_t delta = takeDelta(frame);
    if (recorder != nullptr)
        recorder->writeWait(delta);
}

void MyAdlibLogger::dropLoop() {
    loopStart = never;
    if (loopMarked && recorder != nullptr)
        recorder->cancelLoopStart();
    loopMarked = false;
}
