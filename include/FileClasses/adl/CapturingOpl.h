#pragma once

#include "FileClasses/adl/Copl.h"

#include <cstdint>
#include <memory>
#include <vector>

// Passes everything on to the chip inside and keeps the register writes made until
// takeCaptured(). A sound file sets its chip up while it is built, before any logger can
// see it; taking those writes puts them at the head of a recording, so that a player whose
// chip starts from reset hears what the driver set up.
class CapturingOpl final : public Copl {
public:
    struct Write {
        std::uint32_t frame; // of the write timeline
        std::uint8_t reg;
        std::uint8_t val;
    };

    explicit CapturingOpl(std::unique_ptr<Copl> chip) : chip(std::move(chip)) {}

    // A write without a frame is taken for one at frame 0: the set-up comes before any
    // frame is rendered.
    void write(int reg, int val) override;
    void writeAt(std::uint32_t frame, int reg, int val) override;
    void setchip(int chipNumber) override { chip->setchip(chipNumber); }
    int getchip() override { return chip->getchip(); }
    void init() override { chip->init(); }
    void update(short* buffer, int frames) override { chip->update(buffer, frames); }
    void advance(int frames, const PartSet& parts) override { chip->advance(frames, parts); }
    bool allOperatorsSilent() const override { return chip->allOperatorsSilent(); }
    void setHeardVoices(oplvoice::VoiceSet heard) override { chip->setHeardVoices(heard); }
    void updateParts(short* buffer, int frames, const Parts& parts) override { chip->updateParts(buffer, frames, parts); }
    std::array<double, oplvoice::count> takeVoicePeaks() override { return chip->takeVoicePeaks(); }

    // The writes made so far, in order; from now on nothing more is kept.
    std::vector<Write> takeCaptured();

private:
    std::unique_ptr<Copl> chip;
    std::vector<Write> captured;
    bool capturing = true;
};
