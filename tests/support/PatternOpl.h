#pragma once

#include "FileClasses/adl/Copl.h"

#include <cstdint>
#include <vector>

// A chip whose output is a fixed, repeating list of sample values, so that what the
// renderer does to samples can be checked exactly. Counts the frames asked for.
class PatternOpl final : public Copl {
public:
    explicit PatternOpl(std::vector<std::int16_t> pattern) : pattern(std::move(pattern)) {}

    void write(int, int) override {}
    void init() override {}
    void update(short* buffer, int frames) override {
        for (int i = 0; i < 2 * frames; ++i) {
            buffer[i] = pattern[next];
            next = (next + 1) % pattern.size();
        }
        framesRendered += frames;
    }

    std::vector<std::int16_t> pattern;
    std::size_t next = 0;
    long long framesRendered = 0;
};
