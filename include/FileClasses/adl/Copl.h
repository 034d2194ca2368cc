#pragma once

#include <cstdint>

// The OPL chip as the driver and the renderer see it. Shaped for hardware with up to two
// chips: writes go to the selected one.
class Copl {
public:
    virtual ~Copl() = default;

    // One combined register-select and data write.
    virtual void write(int reg, int val) = 0;
    // The same write at output frame `frame` of the write timeline (WriteTimeline.h): at
    // or after the frames rendered so far. A chip that keeps no time takes it at once.
    virtual void writeAt(std::uint32_t /*frame*/, int reg, int val) { write(reg, val); }

    virtual void setchip(int chipNumber) {
        if (chipNumber <= 1)
            selectedChip = chipNumber;
    }
    virtual int getchip() { return selectedChip; }

    virtual void init() = 0;

    // Renders `frames` interleaved stereo frames (2 x frames values). A chip without
    // emulation produces nothing.
    virtual void update(short* /*buffer*/, int /*frames*/) {}

    // Every voice has died away: until the next key-on the chip sounds as an idle one. A
    // chip without emulation has nothing sounding.
    virtual bool allOperatorsSilent() const { return true; }

protected:
    int selectedChip = 0;
};
