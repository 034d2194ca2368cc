#pragma once

// How the chip's samples leave it: as the OPL2 hands them to its DAC, in a floating-point
// format (a 10-bit mantissa and a 3-bit exponent) that drops a loud sample's lowest bits,
// or as the linear sum of the chip's voices, which no OPL2 ever put out but which the
// die-level reference renders hold.

#include <cstdint>
#include <optional>
#include <string_view>

enum class DacFormat : std::uint8_t { opl2, linear };

// The names the listener gives (--dac): "opl2", "linear".
const char* dacName(DacFormat format);
std::optional<DacFormat> dacNamed(std::string_view name);
