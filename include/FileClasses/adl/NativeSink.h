#pragma once

#include "FileClasses/adl/OplVoices.h"

#include <array>
#include <cstdint>

// The chip's own samples for a stretch of the driver's frames, 49716 a second, mono: its
// output (the heard voices), and the parts asked for (Copl::PartSet; null when not asked).
struct NativeBlock {
    const std::int16_t* output = nullptr;
    const std::int16_t* whole = nullptr;
    std::array<const std::int16_t*, oplvoice::count> voices{};
    std::uint32_t count = 0;
};

// Where the chip's own samples go, as they are computed.
class NativeSink {
public:
    virtual void take(const NativeBlock& block) = 0;

protected:
    ~NativeSink() = default;
};
