#include "FileClasses/adl/OplVoices.h"

#include "opl/OplGlossary.h"

#include <algorithm>
#include <cmath>

namespace oplvoice {

namespace {

// A table of the five drums in their order, each from the emulator's map.
template <typename T, typename Of>
constexpr std::array<T, drumCount> perDrum(Of of) {
    std::array<T, drumCount> table{};
    for (int drum = 0; drum < drumCount; ++drum)
        table[static_cast<std::size_t>(drum)] = static_cast<T>(of(static_cast<Drum>(drum)));
    return table;
}

struct DrumPlace {
    int channel;
    int op;   // the operator it is heard through
    unsigned key;
};

constexpr DrumPlace placeOf(Drum drum) {
    namespace d = opl::drum;
    switch (drum) {
    case bassDrum: return {d::bassDrumChannel, d::bassDrumCarrier, d::bassDrumKey};
    case snare: return {d::hiHatChannel, d::snare, d::snareKey};
    case tomTom: return {d::tomTomChannel, d::tomTom, d::tomTomKey};
    case cymbal: return {d::tomTomChannel, d::cymbal, d::cymbalKey};
    case hiHat: break;
    }
    return {d::hiHatChannel, d::hiHat, d::hiHatKey};
}

// The chip's clock over 72: the rate at which it computes its samples and steps its phases.
constexpr double nativeRate = 3579545.0 / 72.0;

} // namespace

constinit const std::array<std::uint8_t, drumCount> drumKeyBit =
    perDrum<std::uint8_t>([](Drum d) { return placeOf(d).key; });
constinit const std::array<int, drumCount> drumChannel = perDrum<int>([](Drum d) { return placeOf(d).channel; });
constinit const std::array<std::uint8_t, drumCount> drumSlot =
    perDrum<std::uint8_t>([](Drum d) { return opl::slotOf(placeOf(d).op); });
constinit const std::array<std::uint8_t, melodicCount> modulatorSlot = opl::modulatorSlots;

double midiPitch(unsigned fnum, unsigned block) {
    if (fnum == 0)
        return 0.0;
    // At multiplier 1 the phase steps by (fnum << block) / 2 each sample, of a cycle of 2^19.
    const double hertz = fnum * nativeRate / static_cast<double>(1u << (20 - std::min(block, 7u)));
    // An fnum of 580 in block 4 gives about 440 Hz, hence pitch 69.
    return std::clamp(69.0 + 12.0 * std::log2(hertz / 440.0), 0.0, 127.0);
}

} // namespace oplvoice
