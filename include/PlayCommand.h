#pragma once

#include "FileClasses/adl/AdlibLogger.h"

#include <cstdint>

class VGMrecorder;

// `play [-V file] n`: argv starts at the subcommand word. Returns the exit status.
int cmd_play(int argc, char** argv);

// The play command's logger: turns the driver's absolute frame times into distances
// between writes and hands the writes to the recorder, when one is bound.
class MyAdlibLogger final : public AdlibLogger {
public:
    // `waitForRoom`: offline rendering may wait for the recorder's queue instead of losing
    // a write; the real-time audio thread never waits.
    explicit MyAdlibLogger(VGMrecorder* recorder = nullptr, bool waitForRoom = false)
        : recorder(recorder), waitForRoom(waitForRoom) {}

    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override;

    // Frames since the previous logged write (the first write gets 0), advancing the clock.
    std::uint32_t takeDelta(std::uint32_t time);

private:
    VGMrecorder* recorder;
    bool waitForRoom;
    bool haveLastTime = false;
    std::uint32_t lastTime = 0;
};
