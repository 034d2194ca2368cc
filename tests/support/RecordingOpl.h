#pragma once

#include <cstdio>
#include <ostream>
#include <vector>

#include "FileClasses/adl/Copl.h"

// One register write as the chip saw it.
struct OplWrite {
    int reg;
    int val;
    bool operator==(const OplWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const OplWrite& w) {
    char text[24];
    std::snprintf(text, sizeof text, "{0x%02X, 0x%02X}", w.reg, w.val);
    return out << text;
}

// A chip that keeps every write, for checking exactly what the driver wrote.
class RecordingOpl final : public Copl {
public:
    void write(int reg, int val) override { writes.push_back({reg, val}); }
    void init() override {}

    // The writes so far, leaving none behind.
    std::vector<OplWrite> take() {
        std::vector<OplWrite> out;
        out.swap(writes);
        return out;
    }

    std::vector<OplWrite> writes;
};

