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
    const std::uint32_t delta = takeDelta(loopStart);
    if (recorder == nullptr)
        return;
    if (delta != 0)
        recorder->writeWait(delta);
    recorder->markLoopStart();
}

void MyAdlibLogger::logOPL(unsigned int time, unsigned char reg, unsigned char val) {
    if (time >= recordingEnd)
        return;
    placeLoopMarkBefore(time);
    const std::uint32_t delta = takeDelta(time);
    if (recorder == nullptr)
        return;
    if (waitForRoom)
        recorder->writeRegWaiting(delta, reg, val);
    else
        recorder->writeReg(delta, reg, val);
}

void MyAdlibLogger::finishAt(std::uint32_t frame) {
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
