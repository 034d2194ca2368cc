#pragma once

#include "FileClasses/adl/Copl.h"
#include "opl/OplChip.h"

// The chip adapter over our OPL emulator. Emulates a single chip: while another chip is
// selected, writes are dropped.
class CWemuopl final : public Copl {
public:
    explicit CWemuopl(int rate);

    void write(int reg, int val) override;
    void init() override;
    void update(short* buffer, int frames) override;
    bool allOperatorsSilent() const override { return chip.allOperatorsSilent(); }

private:
    opl::OplChip chip;
};
