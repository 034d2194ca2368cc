#pragma once

#include "kestplay/Exports.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestplay {

// How the chip's samples leave it, before the volume, the fade and the rate of a render:
// as the OPL2 hands them to its DAC, in a floating-point format of a 10-bit mantissa and a
// 3-bit exponent that drops a loud sample's lowest bits (the default), or as the linear sum
// of the chip's voices, which no OPL2 ever put out but which the die-level reference renders
// hold (and kestplay's audio before the DAC's format). In C: 0 and 1.
enum class DacFormat : std::uint8_t { opl2 = 0, linear = 1 };

// The names of the formats, as --dac takes them: "opl2", "linear".
KESTPLAY_API const char* dacFormatName(DacFormat format);
KESTPLAY_API std::optional<DacFormat> dacFormatNamed(std::string_view name);

} // namespace kestplay
