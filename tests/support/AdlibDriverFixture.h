#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "AdlBuilder.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "MessageLog.h"
#include "RecordingOpl.h"

// A driver on a recording chip, playing sound data made with `adl`. Tests add programs
// and instruments to `adl`, call load() and then start programs and tick. The driver's
// warnings go to standard error, as the program prints them.
class AdlibDriverFixture : public ::testing::Test {
protected:
    AdlibDriverFixture() {
        auto recorder = std::make_unique<RecordingOpl>();
        chip = recorder.get();
        driver = std::make_unique<AdlibDriver>(44100, std::move(recorder));
        driver->warnings.sendTo(messagesOnStandardError());
    }

    // Hands the sound data to the driver the way the sound file does, and forgets the
    // writes of that set-up.
    void load() { load(adl.soundData()); }
    void load(const Bytes& bytes) {
        data = bytes;
        driver->callback(2);
        driver->callback(16, 4);
        driver->callback(8, -1);
        driver->callback(4, data.data(), static_cast<int>(data.size()));
        chip->writes.clear();
    }

    void start(int program) { driver->callback(6, program); }

    // The writes of one tick.
    std::vector<OplWrite> tick() {
        chip->writes.clear();
        driver->callback();
        return chip->take();
    }

    // The writes of `count` ticks, together.
    std::vector<OplWrite> ticks(int count) {
        chip->writes.clear();
        for (int i = 0; i < count; ++i)
            driver->callback();
        return chip->take();
    }

    // Loads a single program 1 on `channel` and runs its first tick; returns that tick's
    // writes without those of the program start.
    std::vector<OplWrite> runProgram(std::uint8_t channel, const Bytes& code) {
        adl.program(1, channel, 0, code);
        load();
        start(1);
        auto writes = tick();
        const std::size_t startWrites = (channel <= 8 && !(driver->rhythmBits && channel > 5)) ? 6 : 0;
        writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(std::min(startWrites, writes.size())));
        return writes;
    }

    bool playing(int channel) { return driver->callback(7, channel) != 0; }

    AdlBuilder adl;
    Bytes data;
    RecordingOpl* chip = nullptr;
    std::unique_ptr<AdlibDriver> driver;
};

using Instrument = std::array<std::uint8_t, 11>;

// The writes that load instrument `i` at operator offset `offset` on channel `chan`, with
// no level offsets.
inline std::vector<OplWrite> instrumentWrites(int offset, int chan, const Instrument& i) {
    return {{0x20 + offset, i[0]}, {0x23 + offset, i[1]}, {0xC0 + chan, i[2]}, {0xE0 + offset, i[3]},
            {0xE3 + offset, i[4]}, {0x40 + offset, i[5]}, {0x43 + offset, i[6]}, {0x60 + offset, i[7]},
            {0x63 + offset, i[8]}, {0x80 + offset, i[9]}, {0x83 + offset, i[10]}};
}

// The writes that start a program on voice `c` (fast envelopes, key off, key on at block 0).
inline std::vector<OplWrite> programStartWrites(int c) {
    const int o = AdlibDriver::_regOffset[c];
    return {{0x60 + o, 0xFF}, {0x63 + o, 0xFF}, {0x80 + o, 0xFF}, {0x83 + o, 0xFF}, {0xB0 + c, 0x00}, {0xB0 + c, 0x20}};
}
