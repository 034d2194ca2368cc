#pragma once

// Register scripts: writes placed at native samples of the OPL chip, as the chip's reference
// renders give them.
//
// Whitespace-separated tokens; `#` starts a comment to the end of the line. `@N` sets the
// current native sample to N, `+N` advances it by N; `RR=VV` writes hex value VV to hex
// register RR just before the current sample.

#include "OplRenderWay.h"
#include "opl/OplChip.h"

#include <cstdint>
#include <string>
#include <vector>

namespace opl_script {

struct TimedWrite {
    std::uint64_t sample;
    std::uint16_t reg;
    std::uint8_t value;
};

// Throws std::runtime_error on a token it does not know.
std::vector<TimedWrite> parse(const std::string& text);
std::vector<TimedWrite> load(const std::string& path);

// The chip's native output for the writes, from reset: `samples` values, one per native
// sample, computed the given way in calls of `callFrames` samples, through `stage`.
std::vector<std::int16_t> renderNative(const std::vector<TimedWrite>& writes, std::size_t samples,
                                       const opl_way::RenderWay& way = opl_way::allShortcuts(),
                                       std::uint32_t callFrames = 4096,
                                       opl::OutputStage stage = opl::OutputStage::linear);

} // namespace opl_script
