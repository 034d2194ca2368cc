#pragma once

#include "FileClasses/adl/Copl.h"
#include <cstdint>
#include <memory>

namespace opl {
class OplChip;
}

// The chip adapter over our OPL emulator. Emulates a single chip: while another chip is
// selected, writes are dropped.
//
// Each data write keeps the real chip busy for longer than one of its native samples
// (about 23 us against 20.1 us), so the chip sees every write on a sample of its own:
// writes arriving at one sample position are applied one native sample apart, in order.
// A key bit cleared and set again by two writes at one position thus retriggers the note.
class CWemuopl final : public Copl {
public:
    explicit CWemuopl(int rate);
    ~CWemuopl() override;

    void write(int reg, int val) override;
    void init() override;
    void update(short* buffer, int frames) override;
    bool allOperatorsSilent() const override;
    void setHeardVoices(oplvoice::VoiceSet heard) override;
    void updateParts(short* buffer, int frames, const Parts& parts) override;
    std::array<double, oplvoice::count> takeVoicePeaks() override;

private:
    // The emulator stays behind this interface: nothing above the driver sees it.
    std::unique_ptr<opl::OplChip> chip;
    std::uint64_t nextWriteSample = 0; // the earliest native sample the next write may come before
};
