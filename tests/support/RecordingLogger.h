#pragma once

#include "FileClasses/adl/AdlibLogger.h"

#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

struct LoggedWrite {
    std::uint32_t time;
    std::uint8_t reg;
    std::uint8_t val;
    bool operator==(const LoggedWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LoggedWrite& w) {
    return os << "{t=" << w.time << " reg=0x" << std::hex << int(w.reg) << " val=0x" << int(w.val) << std::dec << "}";
}

// A logger that keeps every write it is told about, with its tick's frame, and apart the
// frame of its own that the chip applies it at (WriteTimeline.h).
class RecordingLogger final : public AdlibLogger {
public:
    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override {
        logPlacedOPL(time, time, reg, val);
    }
    void logPlacedOPL(unsigned int time, unsigned int frame, unsigned char reg, unsigned char val) override {
        writes.push_back({time, reg, val});
        frames.push_back(frame);
    }
    std::vector<LoggedWrite> writes;
    std::vector<std::uint32_t> frames;
};
