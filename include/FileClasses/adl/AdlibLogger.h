#pragma once

// Observer of every OPL register write the driver makes. `time` is the number of output
// frames rendered when the write happened.
class AdlibLogger {
public:
    virtual ~AdlibLogger() = default;
    virtual void logOPL(unsigned int time, unsigned char reg, unsigned char val) = 0;
};

class NullAdlibLogger final : public AdlibLogger {
public:
    void logOPL(unsigned int, unsigned char, unsigned char) override {}
};

// Shared by every driver that has no other logger; it has no state.
extern NullAdlibLogger nullAdlibLogger;
