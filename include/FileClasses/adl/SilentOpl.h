#pragma once

#include "FileClasses/adl/Copl.h"

// A chip that ignores every write and renders nothing: for running the driver alone, when
// only its register writes and its state matter.
class SilentOpl final : public Copl {
public:
    void write(int, int) override {}
    void init() override {}
};
