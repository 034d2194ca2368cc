#pragma once

// Register scripts of native samples (RegisterScript.h, the native form), as the chip's
// reference renders give them, played on the chip.

#include "OplRenderWay.h"
#include "RegisterScript.h"
#include "opl/OplChip.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace opl_script {

using register_script::TimedWrite;

// Throw std::runtime_error on a token they do not know. `end`, when given, receives the
// native sample where the script's time ends: after its last write and its last @ or +.
inline std::vector<TimedWrite> parse(const std::string& text) {
    return register_script::parseNative(text).writes;
}
std::vector<TimedWrite> load(const std::string& path, std::uint64_t* end = nullptr);

// The chip's native output for the writes, from reset: `samples` values, one per native
// sample, computed the given way in calls of `callFrames` samples, through `stage`.
std::vector<std::int16_t> renderNative(const std::vector<TimedWrite>& writes, std::size_t samples,
                                       const opl_way::RenderWay& way = opl_way::allShortcuts(),
                                       std::uint32_t callFrames = 4096,
                                       opl::OutputStage stage = opl::OutputStage::linear);

// The output with its parts (OplChip::generateParts), a value a native sample.
struct Parts {
    std::vector<std::int16_t> mix;   // the output, of the voices heard
    std::vector<std::int16_t> whole; // every voice
    std::array<std::vector<std::int16_t>, opl::voice::count> voices;
};

// The writes' first `samples` native samples with their parts, computed the given way in
// calls of 1,000 samples, with the voices `heard` in the output, through `stage`.
Parts renderParts(const std::vector<TimedWrite>& writes, std::size_t samples, const opl_way::RenderWay& way,
                  std::uint16_t heard = 0x3FFF, opl::OutputStage stage = opl::OutputStage::linear);

} // namespace opl_script
