#include "FileClasses/adl/OplVoices.h"

#include <algorithm>
#include <cmath>

namespace oplvoice {

namespace {

// The chip's clock over 72: the rate at which it computes its samples and steps its phases.
constexpr double nativeRate = 3579545.0 / 72.0;

} // namespace

double midiPitch(unsigned fnum, unsigned block) {
    if (fnum == 0)
        return 0.0;
    // At multiplier 1 the phase steps by (fnum << block) / 2 each sample, of a cycle of 2^19.
    const double hertz = fnum * nativeRate / static_cast<double>(1u << (20 - std::min(block, 7u)));
    return std::clamp(69.0 + 12.0 * std::log2(hertz / 440.0), 0.0, 127.0);
}

} // namespace oplvoice
