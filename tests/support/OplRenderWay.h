#pragma once

// The ways the OPL chip can compute its samples, by name: the per-sample model, the fast
// renderer with all its shortcuts, with none, and with each shortcut alone. Every way must
// give the same samples; a test run over all of them names the way that does not.

#include "opl/OplChip.h"
#include "opl/OplShortcuts.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace opl_way {

struct RenderWay {
    std::string name; // "plain", "allShortcuts", "noShortcuts" or "only" and a shortcut's name
    bool plain = false;
    opl::Shortcuts shortcuts;

    void applyTo(opl::OplChip& chip) const;
    friend void PrintTo(const RenderWay& way, std::ostream* os) { *os << way.name; }
};

RenderWay plainModel();
RenderWay allShortcuts();
// The plain model first, then the fast renderer with all shortcuts, with none, and with
// each one alone.
std::vector<RenderWay> everyWay();

// Where two renders first differ, in values [from, to): "value 86 is 96, not 94"; "" when
// they are equal there (or in size).
std::string firstDifference(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& expected,
                            std::size_t from = 0, std::size_t to = SIZE_MAX);

} // namespace opl_way
