#pragma once

// Register scripts of native samples (RegisterScript.h, the native form), as the chip's
// reference renders give them, played on the chip.

#include "OplRenderWay.h"
#include "RegisterScript.h"
#include "opl/OplChip.h"

#include <cstdint>
#include <string>
#include <vector>

namespace opl_script {

using register_script::TimedWrite;

// Throw std::runtime_error on a token they do not know.
inline std::vector<TimedWrite> parse(const std::string& text) {
    return register_script::parseNative(text);
}
std::vector<TimedWrite> load(const std::string& path);

// The chip's native output for the writes, from reset: `samples` values, one per native
// sample, computed the given way in calls of `callFrames` samples, through `stage`.
std::vector<std::int16_t> renderNative(const std::vector<TimedWrite>& writes, std::size_t samples,
                                       const opl_way::RenderWay& way = opl_way::allShortcuts(),
                                       std::uint32_t callFrames = 4096,
                                       opl::OutputStage stage = opl::OutputStage::linear);

} // namespace opl_script
