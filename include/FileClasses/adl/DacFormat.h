#pragma once

// How the chip's samples leave it: the public DacFormat (kestplay/DacFormat.hpp).

#include "kestplay/DacFormat.hpp"

#include <optional>
#include <string_view>

using kestplay::DacFormat;

// The names the listener gives (--dac): "opl2", "linear".
const char* dacName(DacFormat format);
std::optional<DacFormat> dacNamed(std::string_view name);
