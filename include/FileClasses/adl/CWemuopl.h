#pragma once

#include "FileClasses/adl/Copl.h"
#include "FileClasses/adl/WriteTimeline.h"

#include <cstdint>
#include <memory>

namespace opl {
class OplChip;
}

// The chip adapter over our OPL emulator. Emulates a single chip: while another chip is
// selected, writes are dropped.
//
// Each write is applied at its frame of the write timeline (WriteTimeline.h): the driver
// gives it (writeAt); a write without a frame takes the first free one from the frames
// rendered so far on. A write at frame f is applied just before the first native sample
// that output frame f needs, and after the native sample of the write before it, so that
// the chip sees every write on a sample of its own at any output rate. A key bit cleared
// and set again by two writes of one tick thus retriggers the note.
class CWemuopl final : public Copl {
public:
    explicit CWemuopl(int rate);
    ~CWemuopl() override;

    void write(int reg, int val) override;
    void writeAt(std::uint32_t frame, int reg, int val) override;
    void init() override;
    void update(short* buffer, int frames) override;
    bool allOperatorsSilent() const override;
    void setHeardVoices(oplvoice::VoiceSet heard) override;
    void updateParts(short* buffer, int frames, const Parts& parts) override;
    std::array<double, oplvoice::count> takeVoicePeaks() override;

private:
    // The emulator stays behind this interface: nothing above the driver sees it.
    std::unique_ptr<opl::OplChip> chip;
    WriteTimeline timeline;
    std::uint32_t framesRendered = 0;
    std::uint64_t nextWriteSample = 0; // the earliest native sample the next write may come before
};
