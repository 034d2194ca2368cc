#include "FileClasses/adl/VoicePitch.h"

#include "opl/OplTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace oplvoice {

namespace {

constexpr double attenuationStep = 0.1875; // dB
// An operator at full level moves the phase of the one it modulates by up to 4084 steps
// of the 1024 of a cycle: a modulation index of 2 pi 4084 / 1024.
constexpr double fullModulationIndex = 2 * std::numbers::pi * 4084.0 / 1024.0;
// What counts as a partial of the sound: within 30 dB of the strongest.
const double audibleRatio = std::pow(10.0, -30.0 / 20.0);
// A partial further from the carrier than this many modulator frequencies past the
// modulation index is far below every threshold.
constexpr int sidebandMargin = 12;

struct Operator {
    int halves = 0;       // frequency, in halves of the channel's
    double amplitude = 0; // of a full-level operator
};

Operator operatorOf(std::uint8_t flags, std::uint8_t level, std::uint8_t attack, std::uint8_t wave,
                    const PitchRegisters& r) {
    Operator op;
    op.halves = opl::multiplierTimesTwo[flags & 0x0F];
    // The absolute sine and the pulsed sine repeat every half cycle.
    if (r.waveSelect && (wave & 3) >= 2)
        op.halves *= 2;
    // An attack rate of 0 never moves the envelope from silence.
    if ((attack >> 4) != 0)
        op.amplitude = std::pow(10.0, -attenuationStep * levelAttenuation(level, r.fnum, r.block) / 20.0);
    return op;
}

// The lowest frequency of `partials` (amplitude by frequency, DC first) within 30 dB of the strongest.
int lowestAudible(const std::vector<double>& partials) {
    double strongest = 0;
    for (std::size_t f = 1; f < partials.size(); ++f)
        strongest = std::max(strongest, std::abs(partials[f]));
    for (std::size_t f = 1; f < partials.size(); ++f)
        if (strongest > 0 && std::abs(partials[f]) >= strongest * audibleRatio)
            return static_cast<int>(f);
    return 0;
}

int frequencyModulated(const Operator& modulator, const Operator& carrier) {
    const double index = fullModulationIndex * modulator.amplitude;
    const int reach = static_cast<int>(std::ceil(index)) + sidebandMargin;
    std::vector<double> partials(static_cast<std::size_t>(carrier.halves + reach * modulator.halves) + 1, 0.0);
    for (int order = -reach; order <= reach; ++order) {
        const int frequency = carrier.halves + order * modulator.halves;
        // J(-n) = (-1)^n J(n); a negative frequency folds over with its sign turned.
        const double bessel = std::cyl_bessel_j(std::abs(order), index) * (order < 0 && order % 2 != 0 ? -1 : 1);
        partials[static_cast<std::size_t>(std::abs(frequency))] += frequency < 0 ? -bessel : bessel;
    }
    const int lowest = lowestAudible(partials);
    return lowest != 0 ? lowest : carrier.halves;
}

int additive(const Operator& modulator, const Operator& carrier) {
    const double louder = std::max(modulator.amplitude, carrier.amplitude);
    int lowest = 0;
    for (const Operator& op : {modulator, carrier})
        if (op.amplitude > 0 && op.amplitude >= louder * audibleRatio && (lowest == 0 || op.halves < lowest))
            lowest = op.halves;
    return lowest != 0 ? lowest : carrier.halves;
}

} // namespace

unsigned levelAttenuation(std::uint8_t levelRegister, unsigned fnum, unsigned block) {
    // Key scale level: 6 dB per octave of the full slope from a base that rises with the
    // F-number's top bits; register value 1 takes half of it, 2 a quarter.
    const int slope = opl::keyScaleLevelTable[(fnum >> 6) & 15] * 4 - static_cast<int>(8 - std::min(block, 7u)) * 32;
    const unsigned keyScale = static_cast<unsigned>(std::max(slope, 0)) >> opl::keyScaleLevelShift[levelRegister >> 6];
    return (levelRegister & 0x3Fu) * 4 + keyScale;
}

int fundamentalHalves(const PitchRegisters& r) {
    const Operator modulator = operatorOf(r.modulatorFlags, r.modulatorLevel, r.modulatorAttack, r.modulatorWave, r);
    const Operator carrier = operatorOf(r.carrierFlags, r.carrierLevel, r.carrierAttack, r.carrierWave, r);
    return (r.connection & 1) != 0 ? additive(modulator, carrier) : frequencyModulated(modulator, carrier);
}

} // namespace oplvoice
