#pragma once

// Observer of every OPL register write the driver makes. `time` is the number of output
// frames rendered when the write happened: its tick's frame.
class AdlibLogger {
public:
    virtual ~AdlibLogger() = default;
    virtual void logOPL(unsigned int time, unsigned char reg, unsigned char val) = 0;
    // The same write with the frame of its own that the chip applies it at (WriteTimeline.h):
    // loggers that keep each write's timing (the VGM recording) take this one; to the
    // others it is the write of its tick.
    virtual void logPlacedOPL(unsigned int time, unsigned int frame, unsigned char reg, unsigned char val) {
        (void)frame;
        logOPL(time, reg, val);
    }
    // Channel `channel`'s program loaded instrument `instrument` (0 to 255) into its voice;
    // the register writes of the instrument follow. Told for what the writes cannot say:
    // which of the song's instruments a voice plays.
    virtual void logInstrument(unsigned int /*time*/, int /*channel*/, int /*instrument*/) {}
};

class NullAdlibLogger final : public AdlibLogger {
public:
    void logOPL(unsigned int, unsigned char, unsigned char) override {}
};

// Shared by every driver that has no other logger; it has no state.
extern NullAdlibLogger nullAdlibLogger;

// Tells two loggers (neither owned) everything, the first one first.
class TeeAdlibLogger final : public AdlibLogger {
public:
    TeeAdlibLogger(AdlibLogger& first, AdlibLogger& second) : first(first), second(second) {}
    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override {
        first.logOPL(time, reg, val);
        second.logOPL(time, reg, val);
    }
    void logPlacedOPL(unsigned int time, unsigned int frame, unsigned char reg, unsigned char val) override {
        first.logPlacedOPL(time, frame, reg, val);
        second.logPlacedOPL(time, frame, reg, val);
    }
    void logInstrument(unsigned int time, int channel, int instrument) override {
        first.logInstrument(time, channel, instrument);
        second.logInstrument(time, channel, instrument);
    }

private:
    AdlibLogger& first;
    AdlibLogger& second;
};
